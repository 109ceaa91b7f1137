// Picking an extension in CFuncSet: the form is cleared, the extension's row
// is read again and its stored state shown in the lists and fields. Failures
// of the query leave the cleared form behind.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhRoomSet.h"

#include <ostream>

using namespace phonetest;

namespace {

// The extension that the display cases pick, between two others in the list.
const char kPicked[] = "8101";

// A phoneRoom row, built up from the defaults of RoomRow (check-out, grade 1,
// nothing set, room status "VCI").
class CRoom {
public:
    explicit CRoom(const std::string& code = kPicked) : m_row(code) {}
    CRoom& Check(int n) { m_row.check = n; return *this; }
    CRoom& Grade(int n) { m_row.grade = n; return *this; }
    CRoom& Message(int n) { m_row.mw = n; return *this; }
    CRoom& DND(int n) { m_row.dnd = n; return *this; }
    CRoom& Keyword(int nStatus, const std::string& keyword)
    {
        m_row.keyStatus = nStatus;
        m_row.keyword = keyword;
        return *this;
    }
    // time: local "YYYY-MM-DD HH:MM:SS", empty for NULL.
    CRoom& Wakeup(int nStatus, const std::string& time)
    {
        m_row.wakeupStatus = nStatus;
        m_row.wakeupTime = time;
        return *this;
    }
    CRoom& RoomStatus(const std::string& status) { m_row.roomStatus = status; return *this; }
    const RoomRow& Row() const { return m_row; }

private:
    RoomRow m_row;
};

// What the form shows of a stored row: list positions and field texts.
struct CForm {
    int check = -1;
    int grade = -1;
    int message = -1;
    int dnd = -1;
    std::string keyword;
    std::string wakeup;
    int roomStatus = -1;

    bool operator==(const CForm& o) const
    {
        return check == o.check && grade == o.grade && message == o.message && dnd == o.dnd &&
               keyword == o.keyword && wakeup == o.wakeup && roomStatus == o.roomStatus;
    }
};

std::ostream& operator<<(std::ostream& os, const CForm& f)
{
    return os << "{check " << f.check << ", grade " << f.grade << ", message " << f.message << ", dnd " << f.dnd
              << ", keyword '" << f.keyword << "', wakeup '" << f.wakeup << "', room status " << f.roomStatus << "}";
}

CForm ReadForm(const CWnd& dlg)
{
    CForm f;
    f.check = Selection(dlg, IDC_COMBO_CHECK);
    f.grade = Selection(dlg, IDC_COMBO_GRADE);
    f.message = Selection(dlg, IDC_COMBO_MESSAGE);
    f.dnd = Selection(dlg, IDC_COMBO_DND);
    f.keyword = Text(dlg, IDC_EDIT_KEYWORD);
    f.wakeup = Text(dlg, IDC_EDIT4);
    f.roomStatus = Selection(dlg, IDC_COMBO_ROOMSTATUS);
    return f;
}

// The fields that no stored value reaches.
const int kOperatorFields[] = {IDC_EDIT_MESSAGE, IDC_EDIT_NEWROOM, IDC_EDIT_OPERATOR, IDC_EDIT_PASSWORD};

void ExpectOperatorFieldsEmpty(const CWnd& dlg)
{
    for (int nId : kOperatorFields)
        EXPECT_EQ(Text(dlg, nId), "") << "field " << nId;
}

// Types something into every field the operator fills, so that a later
// clearing is seen.
void FillOperatorFields(const CWnd& dlg)
{
    TypeInto(dlg, IDC_EDIT_MESSAGE, "请在八点叫醒");
    TypeInto(dlg, IDC_EDIT_NEWROOM, "8201");
    TypeInto(dlg, IDC_EDIT_OPERATOR, "bob");
    TypeInto(dlg, IDC_EDIT_PASSWORD, "secret");
}

// Every list without a selection (the extension list without text too), and
// every field empty.
void ExpectFormCleared(const CWnd& dlg)
{
    for (int nId : {IDC_COMBO1, IDC_COMBO_CHECK, IDC_COMBO_GRADE, IDC_COMBO_MESSAGE, IDC_COMBO_DND,
                    IDC_COMBO_ROOMSTATUS})
        EXPECT_EQ(Selection(dlg, nId), -1) << "list " << nId;
    EXPECT_EQ(Text(dlg, IDC_COMBO1), "");
    for (int nId : {IDC_EDIT_MESSAGE, IDC_EDIT_OPERATOR, IDC_EDIT_PASSWORD, IDC_EDIT_NEWROOM, IDC_EDIT_KEYWORD,
                    IDC_EDIT4})
        EXPECT_EQ(Text(dlg, nId), "") << "field " << nId;
}

class FuncSetSelection : public ::testing::Test {
protected:
    void SetUp() override { db.AddStandardGrades(); }
    PhoneTestDb db;
};

// ---------------------------------------------------------------------------
// What a selection shows, row by row of phoneRoom.

struct DisplayCase {
    const char* name;
    CRoom stored;
    CForm shown;
};

class FuncSetDisplay : public FuncSetSelection, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(FuncSetDisplay, ShowsTheStoredRowOfThePickedExtension)
{
    const DisplayCase& c = GetParam();
    db.AddRoom(CRoom("8003").Check(1).Grade(4).Message(1).DND(1).Keyword(1, "0000").RoomStatus("ODP").Row());
    db.AddRoom(c.stored.Row());
    db.AddRoom(CRoom("8201").Check(1).Grade(2).Keyword(1, "9999").Wakeup(1, "2030-01-01 01:01:01").Row());
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kPicked);
        // The picked item is selected again, at its own position.
        EXPECT_EQ(Selection(dlg, IDC_COMBO1), 1);
        EXPECT_EQ(Text(dlg, IDC_COMBO1), kPicked);
        EXPECT_EQ(ReadForm(dlg), c.shown);
        ExpectOperatorFieldsEmpty(dlg);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(boxes.Shown().empty());
}

// Lists: check-in and the two lamps are at the stored position, the grade
// one before it (the standard grades: four, in number order by text); the
// room status is found by its whole text, ignoring case (OOO 0 ... OCI 5 ... A 9).
INSTANTIATE_TEST_SUITE_P(
    Rows, FuncSetDisplay,
    ::testing::Values(
        DisplayCase{"EverythingSet",
                    CRoom().Check(1).Grade(3).Message(1).DND(1).Keyword(1, "4321").Wakeup(1, "2026-03-15 07:05:00")
                        .RoomStatus("OCI"),
                    CForm{1, 2, 1, 1, "4321", "03-15-2026 07:05:00", 5}},
        DisplayCase{"NothingSet", CRoom(), CForm{0, 0, 0, 0, "", "", 1}},
        // The message lamp and do-not-disturb each reach their own list.
        DisplayCase{"MessageLampOnly", CRoom().Message(1), CForm{0, 0, 1, 0, "", "", 1}},
        DisplayCase{"DoNotDisturbOnly", CRoom().DND(1), CForm{0, 0, 0, 1, "", "", 1}},
        DisplayCase{"LastGrade", CRoom().Grade(4), CForm{0, 3, 0, 0, "", "", 1}},
        DisplayCase{"GradeZeroSelectsNoGrade", CRoom().Grade(0), CForm{0, -1, 0, 0, "", "", 1}},
        DisplayCase{"GradeAboveTheCountSelectsNoGrade", CRoom().Grade(5), CForm{0, -1, 0, 0, "", "", 1}},
        DisplayCase{"Grade255SelectsNoGrade", CRoom().Grade(255), CForm{0, -1, 0, 0, "", "", 1}},
        DisplayCase{"CheckInTwoSelectsNothing", CRoom().Check(2), CForm{-1, 0, 0, 0, "", "", 1}},
        DisplayCase{"LampValuesAboveOneSelectNothing", CRoom().Message(2).DND(255), CForm{0, 0, -1, -1, "", "", 1}},
        // The room phone's password only when KeyStatus is not 0, any such value.
        DisplayCase{"KeywordHiddenWhenKeyStatusIsZero", CRoom().Keyword(0, "4321"), CForm{0, 0, 0, 0, "", "", 1}},
        DisplayCase{"AnyNonzeroKeyStatusShowsTheKeyword", CRoom().Keyword(7, "房间 密码"),
                    CForm{0, 0, 0, 0, "房间 密码", "", 1}},
        // The wakeup time only when WakeupStatus is not 0, month first,
        // 24-hour clock, 19 characters.
        DisplayCase{"WakeupHiddenWhenWakeupStatusIsZero", CRoom().Wakeup(0, "2026-03-15 07:05:00"),
                    CForm{0, 0, 0, 0, "", "", 1}},
        DisplayCase{"WakeupStatusSetWithoutATimeShowsNothing", CRoom().Wakeup(1, ""), CForm{0, 0, 0, 0, "", "", 1}},
        DisplayCase{"WakeupLateInTheDay", CRoom().Wakeup(3, "2037-12-31 23:59:59"),
                    CForm{0, 0, 0, 0, "", "12-31-2037 23:59:59", 1}},
        DisplayCase{"WakeupAtMidnight", CRoom().Wakeup(1, "2026-01-01 00:00:00"),
                    CForm{0, 0, 0, 0, "", "01-01-2026 00:00:00", 1}},
        DisplayCase{"RoomStatusInLowerCase", CRoom().RoomStatus("oci"), CForm{0, 0, 0, 0, "", "", 5}},
        DisplayCase{"RoomStatusInMixedCase", CRoom().RoomStatus("vCp"), CForm{0, 0, 0, 0, "", "", 2}},
        DisplayCase{"RoomStatusFirstCode", CRoom().RoomStatus("OOO"), CForm{0, 0, 0, 0, "", "", 0}},
        DisplayCase{"RoomStatusLastCode", CRoom().RoomStatus("a"), CForm{0, 0, 0, 0, "", "", 9}},
        // Only a whole code is found: the beginning of one selects nothing.
        DisplayCase{"RoomStatusSingleLetterO", CRoom().RoomStatus("O"), CForm{0, 0, 0, 0, "", "", -1}},
        DisplayCase{"RoomStatusBeginningOfTwoCodes", CRoom().RoomStatus("oc"), CForm{0, 0, 0, 0, "", "", -1}},
        DisplayCase{"RoomStatusNoCode", CRoom().RoomStatus("XYZ"), CForm{0, 0, 0, 0, "", "", -1}},
        DisplayCase{"RoomStatusLongerThanACode", CRoom().RoomStatus("OCIX"), CForm{0, 0, 0, 0, "", "", -1}},
        DisplayCase{"RoomStatusEmpty", CRoom().RoomStatus(""), CForm{0, 0, 0, 0, "", "", -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FuncSetSelection, TheGradeIsAPositionInTheListsTextOrderNotAGradeNumber)
{
    PhoneTestDb other;
    other.AddGrade(1, "c - 国际长途");
    other.AddGrade(2, "a - 内线");
    other.AddGrade(3, "b - 市话");
    other.AddRoom(CRoom().Grade(2).Row());
    CFuncSet dlg(&other.Database(), "alice", 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kPicked);
        // Grade 2 is the second description in text order, whatever number
        // phoneGrade gives "a - 内线".
        EXPECT_EQ(Selection(dlg, IDC_COMBO_GRADE), 1);
        EXPECT_EQ(Text(dlg, IDC_COMBO_GRADE), "b - 市话");
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

// ---------------------------------------------------------------------------
// Clearing.

TEST_F(FuncSetSelection, EverySelectionEmptiesTheFieldsTheOperatorFills)
{
    db.AddRoom(CRoom("8101").Check(1).Grade(3).Message(1).DND(1).Keyword(1, "4321")
                   .Wakeup(1, "2026-03-15 07:05:00").RoomStatus("OCI").Row());
    db.AddRoom(CRoom("8102").Row());
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_EQ(Text(dlg, IDC_EDIT_OPERATOR), "alice");  // put there by initialisation

        // The first selection empties the host's operator name too.
        TypeInto(dlg, IDC_EDIT_MESSAGE, "请在八点叫醒");
        TypeInto(dlg, IDC_EDIT_NEWROOM, "8201");
        TypeInto(dlg, IDC_EDIT_PASSWORD, "secret");
        PickItem(dlg, IDC_COMBO1, "8101");
        ExpectOperatorFieldsEmpty(dlg);
        EXPECT_EQ(ReadForm(dlg), (CForm{1, 2, 1, 1, "4321", "03-15-2026 07:05:00", 5}));

        // The next selection leaves nothing of the first row or of what was
        // typed: 8102 has no password and no wakeup time to put in their place.
        FillOperatorFields(dlg);
        PickItem(dlg, IDC_COMBO_DND, 1);
        TypeInto(dlg, IDC_EDIT4, "04/16/2026 08:00:00");
        QTest::keyClick(Edit(dlg, IDC_EDIT4), Qt::Key_Tab);  // leaves the field with an accepted time
        PickItem(dlg, IDC_COMBO1, "8102");
        ExpectOperatorFieldsEmpty(dlg);
        EXPECT_EQ(ReadForm(dlg), (CForm{0, 0, 0, 0, "", "", 1}));
        EXPECT_EQ(Text(dlg, IDC_COMBO1), "8102");

        // Refresh, called by the host, clears the whole form.
        FillOperatorFields(dlg);
        dlg.Refresh();
        ExpectFormCleared(dlg);
        EXPECT_EQ(Items(dlg, IDC_COMBO1), (std::vector<std::string>{"8101", "8102"}));  // items stay
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(FuncSetSelection, OfTwoRowsWithTheSameExtensionTheFirstOfTheResultIsShown)
{
    db.AddRoom(CRoom("8003").Row());
    db.AddRoom(CRoom("8101").Keyword(1, "1111").Wakeup(1, "2026-03-15 07:05:00").Row());
    db.AddRoom(CRoom("8101").Check(1).Grade(3).Message(1).DND(1).Keyword(1, "2222")
                   .Wakeup(1, "2026-04-16 08:06:00").RoomStatus("OCI").Row());

    // The first row of the query the dialog runs: sorted on maincode, so the
    // order of the two equal numbers is the engine's.
    CPhRoomSet first(&db.Database());
    first.m_strSort = "maincode";
    first.m_strFilter = "maincode = ?";
    first.m_strFilterValues.Add("8101");
    first.Open(CRecordset::snapshot);
    ASSERT_FALSE(first.IsEOF());
    const CForm expected = first.m_Keyword == "1111" ? CForm{0, 0, 0, 0, "1111", "03-15-2026 07:05:00", 1}
                                                     : CForm{1, 2, 1, 1, "2222", "04-16-2026 08:06:00", 5};
    first.Close();

    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_EQ(Items(dlg, IDC_COMBO1), (std::vector<std::string>{"8003", "8101", "8101"}));
        // Either entry shows the same whole row, and stays the one picked.
        for (int nEntry : {2, 1}) {
            PickItem(dlg, IDC_COMBO1, nEntry);
            EXPECT_EQ(Selection(dlg, IDC_COMBO1), nEntry);
            EXPECT_EQ(ReadForm(dlg), expected) << "entry " << nEntry;
        }
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

// ---------------------------------------------------------------------------
// Failures.

TEST_F(FuncSetSelection, AFailedQueryShowsOneMessageAndLeavesTheFormCleared)
{
    db.AddRoom(CRoom("8101").Row());
    db.AddRoom(CRoom("8102").Check(1).Keyword(1, "4321").Wakeup(1, "2026-03-15 07:05:00").Row());
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8102");
        FillOperatorFields(dlg);
        ASSERT_EQ(Text(dlg, IDC_EDIT_KEYWORD), "4321");

        // Another program drops the table while the dialog is up.
        CDatabase other;
        other.OpenEx(db.Info().connect.c_str());
        other.ExecuteSQL("DROP TABLE [dbo].[phoneRoom]");
        other.Close();

        PickItem(dlg, IDC_COMBO1, "8101");
        ExpectFormCleared(dlg);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("phoneRoom"), std::string::npos) << boxes.Shown()[0].text;
}

TEST_F(FuncSetSelection, AStoredValueOutsideTheByteRangeIsReportedOnceAndClearsTheForm)
{
    // phoneRoom as a table without the range checks, which stores 300.
    db.Exec("DROP TABLE [dbo].[phoneRoom]");
    db.Exec("CREATE TABLE [dbo].[phoneRoom] ([Maincode] VARCHAR(255), [Room] VARCHAR(255), [CheckStatus] INTEGER,"
            " [GradeStatus] INTEGER, [KeyStatus] INTEGER, [Keyword] VARCHAR(255), [DNDStatus] INTEGER,"
            " [MWStatus] INTEGER, [WakeupStatus] INTEGER, [WakeupTime] TIMESTAMP, [RoomStatus] VARCHAR(255),"
            " [InRoom] INTEGER, [DateTime] TIMESTAMP)");
    db.AddRoom(CRoom("8101").Row());
    db.AddRoom(CRoom("8102").Check(1).Keyword(1, "4321").Row());
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8102");
        FillOperatorFields(dlg);
        // After the list was filled, another program stores a value no byte holds.
        db.Exec("UPDATE [dbo].[phoneRoom] SET [CheckStatus] = 300 WHERE [Maincode] = ?", {"8101"});

        PickItem(dlg, IDC_COMBO1, "8101");
        ExpectFormCleared(dlg);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("300"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_NE(boxes.Shown()[0].text.find("CheckStatus"), std::string::npos) << boxes.Shown()[0].text;
}

TEST_F(FuncSetSelection, AnExtensionRemovedSinceTheListWasFilledClearsTheFormWithoutAMessage)
{
    db.AddRoom(CRoom("8101").Row());
    db.AddRoom(CRoom("8102").Check(1).Grade(2).Keyword(1, "4321").Wakeup(1, "2026-03-15 07:05:00").Row());
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8102");
        FillOperatorFields(dlg);
        db.Exec("DELETE FROM [dbo].[phoneRoom] WHERE [Maincode] = ?", {"8101"});

        PickItem(dlg, IDC_COMBO1, "8101");
        ExpectFormCleared(dlg);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(FuncSetSelection, AfterAFailedOpeningASelectionQueriesNothingAndShowsNothing)
{
    db.AddRoom(CRoom("8101").Check(1).Keyword(1, "4321").Row());
    db.Exec("DROP TABLE [dbo].[phoneGrade]");  // the third set fails to open
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return boxes.Shown().size() == 1; }));
        ASSERT_FALSE(dlg.m_pRoomSet->IsOpen());
        // The failed opening listed no extension: give the operator one to pick.
        ASSERT_TRUE(Items(dlg, IDC_COMBO1).empty());
        dlg.m_comboMaincode.AddString("8101");

        TypeInto(dlg, IDC_EDIT_MESSAGE, "请在八点叫醒");
        PickItem(dlg, IDC_COMBO1, "8101");
        ExpectFormCleared(dlg);
        EXPECT_FALSE(dlg.m_pRoomSet->IsOpen());
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    // The opening's message alone: a re-query of the closed set would add one.
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

// ---------------------------------------------------------------------------
// The server engines: the filter value is bound, so no character of it
// changes what the query finds.

class FuncSetSelectionOnServer : public ::testing::TestWithParam<Engine> {};

TEST_P(FuncSetSelectionOnServer, AnExtensionWithOddCharactersSelectsExactlyItsOwnRow)
{
    PhoneTestDb db(GetParam());
    db.AddStandardGrades();
    // A quote, a backslash, a percent sign and Chinese characters.
    const std::string target = "8'1\\0%房间";
    db.AddRoom(CRoom(target).Check(1).Grade(2).Message(1).Keyword(1, "房间密码").Wakeup(1, "2026-03-15 07:05:00")
                   .RoomStatus("oci").Row());
    // Rows that a pattern, a lost backslash, a doubled quote or a prefix
    // would find instead; each told apart by its password.
    const std::vector<std::string> decoys = {"8'1\\0!房间", "8'10%房间", "8''1\\0%房间", "8'1\\0%房", "8'1\\\\0%房间"};
    for (size_t i = 0; i < decoys.size(); ++i)
        db.AddRoom(CRoom(decoys[i]).Keyword(1, "decoy " + std::to_string(i)).Row());

    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_EQ(Items(dlg, IDC_COMBO1).size(), decoys.size() + 1);
        PickItem(dlg, IDC_COMBO1, QString::fromStdString(target));
        EXPECT_EQ(Text(dlg, IDC_COMBO1), target);
        EXPECT_EQ(ReadForm(dlg), (CForm{1, 1, 1, 0, "房间密码", "03-15-2026 07:05:00", 5}));
        ExpectOperatorFieldsEmpty(dlg);
        for (size_t i = 0; i < decoys.size(); ++i) {
            PickItem(dlg, IDC_COMBO1, QString::fromStdString(decoys[i]));
            EXPECT_EQ(Text(dlg, IDC_EDIT_KEYWORD), "decoy " + std::to_string(i)) << decoys[i];
        }
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(boxes.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, FuncSetSelectionOnServer, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(tolvane::test::EngineName(info.param)); });

} // namespace
