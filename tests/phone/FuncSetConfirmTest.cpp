// Confirming CFuncSet: the operator's name and pass word are checked against
// phoneOperator, then every property that differs from the extension's
// stored row queues one phoneCtrl row, in the fixed order of the command
// codes; every confirmation closes the three sets and ends with IDOK.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"

#include <afx/core/CodePage.h>
#include <afx/core/PassHash.h>

#include <algorithm>
#include <cctype>
#include <schema/PhoneTables.h>

#include <functional>
#include <string>
#include <vector>

using namespace phonetest;
using tolvane::test::AllEngines;
using tolvane::test::EngineName;

namespace {

const char kMaincode[] = "8101";
const std::string kNotice = "提示信息";
const std::string kRefused = "操作员或口令不正确，未发送任何命令！";

// Command codes as the phone-switch controller reads them.
namespace schema = tolvane::schema;
constexpr int cmdCheck = schema::kCheck;
constexpr int cmdGrade = schema::kGrade;
constexpr int cmdDND = schema::kDnd;
constexpr int cmdLamp = schema::kMessageLamp;
constexpr int cmdWakeup = schema::kWakeup;
constexpr int cmdKeyword = schema::kKeyword;
constexpr int cmdNewRoom = schema::kChangeRoom;
constexpr int cmdInfo = schema::kInformation;
constexpr int cmdRoomStatus = schema::kRoomStatus;

// A row of this file's usual confirmation: extension 8101, signed by alice.
CtlRow Row(int nCommand, int nNewStatus, const std::string& comment = "")
{
    return Expected(kMaincode, kOperator, nCommand, nNewStatus, comment);
}

bool AllClosed(const CFuncSet& dlg)
{
    return !dlg.m_pRoomSet->IsOpen() && !dlg.m_pCtlSet->IsOpen() && !dlg.m_pLevelSet->IsOpen();
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

std::string Repeat(const std::string& piece, int nTimes)
{
    std::string text;
    for (int i = 0; i < nTimes; ++i)
        text += piece;
    return text;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Types the operator's name and pass word, then presses Enter in the
// pass-word field, the default button's key.
void SignAndConfirm(const CFuncSet& dlg, QDialog& window, const std::string& op = kOperator,
                    const std::string& password = kPassword)
{
    TypeInto(dlg, IDC_EDIT_OPERATOR, Q(op));
    TypeInto(dlg, IDC_EDIT_PASSWORD, Q(password));
    PressEnter(window);
}

// One edit of the form, made through the controls: pick the item at a
// position of a list, or type a text over what a field holds.
struct Edit {
    int nId;
    int nItem;         // >= 0: the list position to pick
    std::string text;  // otherwise: the text to type
};
Edit Pick(int nId, int nItem) { return {nId, nItem, ""}; }
Edit Type(int nId, const std::string& text) { return {nId, -1, text}; }

void Apply(const CFuncSet& dlg, const std::vector<Edit>& edits)
{
    for (const Edit& edit : edits) {
        if (edit.nItem >= 0)
            PickItem(dlg, edit.nId, edit.nItem);
        else
            TypeInto(dlg, edit.nId, Q(edit.text));
    }
}

// Extension 8101 as most cases store it: checked in, grade 2, message lamp
// and do-not-disturb off, room password 1234 and a wakeup call at 07:05 on
// 15 March 2027 both active, room status VCI.
RoomRow Stored(const std::function<void(RoomRow&)>& change = nullptr)
{
    RoomRow room(kMaincode);
    room.check = 1;
    room.grade = 2;
    room.keyStatus = 1;
    room.keyword = "1234";
    room.wakeupStatus = 1;
    room.wakeupTime = "2027-03-15 07:05:00";
    room.roomStatus = "VCI";
    if (change)
        change(room);
    return room;
}

// Notes, while a box is up, whether the dialog is still there under it.
std::function<std::string()> DialogUnder(const CWnd& dlg)
{
    return [&dlg] {
        QDialog* pDialog = uitest::DialogWidget(dlg);
        return std::string(pDialog != nullptr && pDialog->isVisible() ? "dialog up" : "dialog gone");
    };
}

class FuncSetConfirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Grade numbers that do not follow the text order of their names:
        // the list's position alone gives the grade written.
        db.AddGrade(9, "A 内线");
        db.AddGrade(5, "B 市话");
        db.AddGrade(8, "C 国内长途");
        db.AddGrade(6, "D 国际长途");
        db.AddOperator(kOperator, kPassword);
    }

    PhoneTestDb db;
};

// ---------------------------------------------------------------------------
// Which rows a confirmation queues.

struct QueueCase {
    const char* name;
    RoomRow room;             // extension 8101 as stored
    std::vector<Edit> edits;  // made after picking it, in this order
    std::vector<CtlRow> rows; // what phoneCtrl holds afterwards
};

class FuncSetQueue : public FuncSetConfirm, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(FuncSetQueue, WritesOneRowPerChangedPropertyInTheCodesOrder)
{
    const QueueCase& c = GetParam();
    db.AddRoom(c.room);
    db.AddRoom(Stored([](RoomRow& r) { r.maincode = "8102"; }));
    // The host's name is not the one that signs: the rows carry the typed one.
    CFuncSet dlg(&db.Database(), "frontdesk", 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        Apply(dlg, c.edits);
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    EXPECT_EQ(db.CtlRows(), c.rows);
}

const std::string kWakeup = "03/16/2027 06:30:00";

INSTANTIATE_TEST_SUITE_P(
    Cases, FuncSetQueue,
    ::testing::Values(
        QueueCase{"NothingChanged", Stored(), {}, {}},
        // Edited from the last code to the first; every text row after the
        // room-password row carries its newStatus 1, every list row an empty comment.
        QueueCase{"AllNineChanged",
                  Stored(),
                  {Type(IDC_EDIT_MESSAGE, "请送早餐"), Type(IDC_EDIT_NEWROOM, "8205"), Type(IDC_EDIT4, kWakeup),
                   Pick(IDC_COMBO_ROOMSTATUS, 5), Type(IDC_EDIT_KEYWORD, "4321"), Pick(IDC_COMBO_DND, 1),
                   Pick(IDC_COMBO_MESSAGE, 1), Pick(IDC_COMBO_GRADE, 3), Pick(IDC_COMBO_CHECK, 0)},
                  {Row(cmdCheck, 0), Row(cmdGrade, 4), Row(cmdLamp, 1), Row(cmdDND, 1), Row(cmdRoomStatus, 5),
                   Row(cmdKeyword, 1, "4321"), Row(cmdWakeup, 1, kWakeup), Row(cmdNewRoom, 1, "8205"),
                   Row(cmdInfo, 1, "请送早餐")}},
        // After list rows only, the text rows carry the last list row's value.
        QueueCase{"TextRowsAfterListRows",
                  Stored(),
                  {Type(IDC_EDIT_MESSAGE, "late checkout"), Pick(IDC_COMBO_ROOMSTATUS, 4), Type(IDC_EDIT4, kWakeup),
                   Pick(IDC_COMBO_CHECK, 0), Type(IDC_EDIT_NEWROOM, "8205")},
                  {Row(cmdCheck, 0), Row(cmdRoomStatus, 4), Row(cmdWakeup, 4, kWakeup), Row(cmdNewRoom, 4, "8205"),
                   Row(cmdInfo, 4, "late checkout")}},
        // As the first rows of a confirmation they carry 0.
        QueueCase{"TextRowsAlone",
                  Stored(),
                  {Type(IDC_EDIT_NEWROOM, "8205"), Type(IDC_EDIT4, kWakeup), Type(IDC_EDIT_MESSAGE, "late checkout")},
                  {Row(cmdWakeup, 0, kWakeup), Row(cmdNewRoom, 0, "8205"), Row(cmdInfo, 0, "late checkout")}},
        QueueCase{"RoomPasswordAlone", Stored(), {Type(IDC_EDIT_KEYWORD, "9876")}, {Row(cmdKeyword, 1, "9876")}},
        // Position p is grade p + 1, whatever number phoneGrade gives the name.
        QueueCase{"GradePosition2AgainstStored3", Stored([](RoomRow& r) { r.grade = 3; }),
                  {Pick(IDC_COMBO_GRADE, 2)}, {}},
        QueueCase{"GradePosition2AgainstStored2", Stored(), {Pick(IDC_COMBO_GRADE, 2)}, {Row(cmdGrade, 3)}},
        QueueCase{"FirstGradeAgainstStored4", Stored([](RoomRow& r) { r.grade = 4; }), {Pick(IDC_COMBO_GRADE, 0)},
                  {Row(cmdGrade, 1)}},
        QueueCase{"OciAgainstVci", Stored(), {Pick(IDC_COMBO_ROOMSTATUS, 5)}, {Row(cmdRoomStatus, 5)}},
        // Picking shows "OCI" for a stored "oci"; the case-sensitive
        // comparison then queues it although nothing was edited.
        QueueCase{"RoomStatusDifferingInCase", Stored([](RoomRow& r) { r.roomStatus = "oci"; }), {},
                  {Row(cmdRoomStatus, 5)}},
        // Stored values that name no item leave the lists without a
        // selection, and a list without a selection writes nothing.
        QueueCase{"ListsWithoutSelection", Stored([](RoomRow& r) {
                      r.check = 2;
                      r.grade = 0;
                      r.dnd = 5;
                      r.mw = 7;
                      r.roomStatus = "XYZ";
                  }),
                  {}, {}},
        // Inactive password and wakeup leave their fields empty; empty
        // fields never write, whatever is stored.
        QueueCase{"EmptyTextFields", Stored([](RoomRow& r) {
                      r.keyStatus = 0;
                      r.wakeupStatus = 0;
                  }),
                  {}, {}},
        QueueCase{"RoomPasswordCleared", Stored(), {Type(IDC_EDIT_KEYWORD, "")}, {}},
        // The room password is compared with the stored one even when inactive.
        QueueCase{"RoomPasswordEqualToAnInactiveOne", Stored([](RoomRow& r) { r.keyStatus = 0; }),
                  {Type(IDC_EDIT_KEYWORD, "1234")}, {}},
        QueueCase{"InformationOfBlanks", Stored(), {Type(IDC_EDIT_MESSAGE, "  ")}, {Row(cmdInfo, 0, "  ")}},
        QueueCase{"ChangeRoomToItself", Stored(), {Type(IDC_EDIT_NEWROOM, kMaincode)}, {}},
        // Texts are compared and written exactly, without trimming.
        QueueCase{"ChangeRoomWithALeadingBlank", Stored(), {Type(IDC_EDIT_NEWROOM, " 8101")},
                  {Row(cmdNewRoom, 0, " 8101")}},
        QueueCase{"WakeupRetypedAsStored", Stored(), {Type(IDC_EDIT4, "03-15-2027 07:05:00")}, {}},
        QueueCase{"WakeupEqualToAnInactiveStoredTime", Stored([](RoomRow& r) { r.wakeupStatus = 0; }),
                  {Type(IDC_EDIT4, "03-15-2027 07:05:00")}, {}},
        // The same moment in another written form is another text.
        QueueCase{"WakeupSameTimeOtherForm", Stored(), {Type(IDC_EDIT4, "03/15/2027 07:05:00")},
                  {Row(cmdWakeup, 0, "03/15/2027 07:05:00")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FuncSetConfirm, AnInformationTextIsWrittenOnEveryConfirmation)
{
    db.AddRoom(Stored());
    // Confirmed once with Enter, once with a click on OK.
    for (bool bClick : {false, true}) {
        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog&) {
                      PickItem(dlg, IDC_COMBO1, kMaincode);
                      TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
                      TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
                      TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
                      if (bClick)
                          QTest::mouseClick(uitest::Widget(dlg, IDOK), Qt::LeftButton);
                      else
                          QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_PASSWORD), Qt::Key_Return);
                  }),
                  IDOK);
    }
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdInfo, 0, "VIP"), Row(cmdInfo, 0, "VIP")}));
}

TEST_F(FuncSetConfirm, EnterInTheWakeupFieldQueuesItsTextUnchecked)
{
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
        TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
        TypeInto(dlg, IDC_EDIT4, "tomorrow 7");
        PressEnter(window);
    });
    EXPECT_EQ(nResult, IDOK);
    // The field never lost the focus, so its check did not run, and the
    // confirmation does not test the text again.
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdWakeup, 0, "tomorrow 7")}));
}

TEST_F(FuncSetConfirm, ComparesWithTheRowAsStoredAtConfirmationNotAsShown)
{
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        ASSERT_EQ(Selection(dlg, IDC_COMBO_DND), 0);
        // Another desk sets do-not-disturb while the form shows it off.
        db.Exec("UPDATE [dbo].[phoneRoom] SET [DNDStatus] = 1 WHERE [Maincode] = ?", {kMaincode});
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdDND, 0)}));
}

// ---------------------------------------------------------------------------
// The extension is the text of the list's edit part.

TEST_F(FuncSetConfirm, AnExtensionTypedInsteadOfPickedIsLookedUpTheSameWay)
{
    db.AddRoom(Stored());
    db.AddRoom(Stored([](RoomRow& r) { r.maincode = "8102"; }));
    // Not picked, so the form keeps the host's operator name and shows no
    // stored state: only the list the operator sets is compared.
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO_DND, 1);
        PickItem(dlg, IDC_COMBO_CHECK, 1);  // as stored: no row
        TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
        // Typed last and confirmed with Enter in the edit part itself.
        TypeInto(dlg, IDC_COMBO1, "8102");
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), kOperator);
        PressEnter(window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Expected("8102", kOperator, cmdDND, 1)}));
}

TEST_F(FuncSetConfirm, TheTextTypedOverAPickedExtensionCountsAgainstTheControlsAsTheyAre)
{
    db.AddRoom(Stored());
    db.AddRoom(Stored([](RoomRow& r) {
        r.maincode = "8102";
        r.dnd = 1;
    }));
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);  // shows 8101: do-not-disturb off
        TypeInto(dlg, IDC_COMBO1, "8102");     // whose stored do-not-disturb is on
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Expected("8102", kOperator, cmdDND, 0)}));
}

struct TypedCase {
    const char* name;
    const char* typed;
    bool bFound;
};

const std::vector<const char*> kQuotedExtensions = {"8101", "81'01", "81\"02", "81\\03"};

const std::vector<TypedCase> kTypedCases = {
    {"SingleQuote", "81'01", true},
    {"DoubleQuote", "81\"02", true},
    {"Backslash", "81\\03", true},
    {"AlwaysTrue", "x' OR '1'='1", false},
    {"CommentedOut", "8101' --", false},
    {"Empty", "", false},
};

// Types the extension into the list's edit part, sets do-not-disturb and
// confirms; the rooms of kQuotedExtensions are stored.
void ConfirmTypedExtension(PhoneTestDb& db, const TypedCase& c)
{
    const std::vector<CtlRow> before = db.CtlRows();
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        TypeInto(dlg, IDC_COMBO1, c.typed);
        PickItem(dlg, IDC_COMBO_DND, 1);
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    // A text that matches nothing is no error: no message, no row.
    EXPECT_TRUE(boxes.Shown().empty());
    std::vector<CtlRow> expected = before;
    if (c.bFound)
        expected.push_back(Expected(c.typed, kOperator, cmdDND, 1));
    EXPECT_EQ(db.CtlRows(), expected);
}

class FuncSetTypedExtension : public FuncSetConfirm, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(FuncSetTypedExtension, IsMatchedAsPlainText)
{
    for (const char* code : kQuotedExtensions)
        db.AddRoom(Stored([code](RoomRow& r) { r.maincode = code; }));
    ConfirmTypedExtension(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, FuncSetTypedExtension, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The operator's name and pass word.

struct RefusalCase {
    const char* name;
    const char* op;
    const char* password;
};

const std::vector<RefusalCase> kRefusalCases = {
    {"WrongPassWord", kOperator, "s3cret-pass"},
    {"UnknownOperator", "mallory", kPassword},
    {"EmptyPassWord", kOperator, ""},
    {"EmptyOperator", "", kPassword},
    {"AnotherOperatorsPassWord", kOperator, "b0b-Pass"},
    {"NameInOtherCase", "Alice", kPassword},
    {"NameWithTrailingBlank", "alice ", kPassword},
    // carol's stored hash asks for 100,000 passes: refused, never computed.
    {"HashCostingMoreThanTheCap", "carol", "carol's word"},
};

// A well-formed argon2id hash whose 100,000 passes would take minutes.
const char kHashOfEnormousCost[] =
    "$argon2id$v=19$m=65536,t=100000,p=1$lPYaeotLxK8RWDJ2YUhGrQ$Mi1UlaGlGBqMCiPTN6vvs83uQG/8A+h59nIpvx22tL8";

// Edits extension 8101's form and signs it as the case says; operator bob
// with pass word "b0b-Pass" is stored besides alice.
void ConfirmRefused(PhoneTestDb& db, const RefusalCase& c)
{
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes(DialogUnder(dlg));
    unsigned long nVerifications = 0;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
        const unsigned long nBefore = AfxPasswordVerifications();
        SignAndConfirm(dlg, window, c.op, c.password);
        nVerifications = AfxPasswordVerifications() - nBefore;
    });
    EXPECT_EQ(nResult, IDOK);
    // Every refusal costs one verification, an unknown name's too (against a
    // stand-in), so that names cannot be told apart by the time it takes.
    EXPECT_EQ(nVerifications, 1u);
    EXPECT_TRUE(AllClosed(dlg));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, kNotice);
    EXPECT_EQ(boxes.Shown()[0].text, kRefused);
    EXPECT_EQ(boxes.Shown()[0].whileUp, "dialog up");
    EXPECT_TRUE(db.CtlRows().empty());
}

class FuncSetRefusal : public FuncSetConfirm, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FuncSetRefusal, IsAnnouncedOnceAndWritesNothing)
{
    db.AddOperator("bob", "b0b-Pass");
    db.Database().ExecuteSQL("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)",
                             CStringArray{"carol", kHashOfEnormousCost});
    db.AddRoom(Stored());
    ConfirmRefused(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signatures, FuncSetRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FuncSetConfirm, AcceptsAChineseOperatorNameAndPassWord)
{
    db.AddOperator("张三", "芝麻开门");
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        SignAndConfirm(dlg, window, "张三", "芝麻开门");
    });
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Expected(kMaincode, "张三", cmdDND, 1)}));
}

// Picks the stored extension, sets DND and an information text, drops a table
// the confirmation reads and confirms: the driver's own message once, naming
// the table, no refusal after it, no row, and the run still ends with IDOK.
void ConfirmAfterDropping(PhoneTestDb& db, const std::string& table)
{
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
        db.Exec("DROP TABLE [dbo].[" + table + "]");
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(Lower(boxes.Shown()[0].text).find(Lower(table)), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_TRUE(db.CtlRows().empty());
}

TEST_F(FuncSetConfirm, AFailedPassWordLookUpIsShownAndWritesNothing)
{
    db.AddRoom(Stored());
    // The driver's own message, not the refusal: nothing says the pass word was wrong.
    ConfirmAfterDropping(db, "phoneOperator");
}

// ---------------------------------------------------------------------------
// Texts longer than a column holds.

struct LongTextCase {
    const char* name;
    int nId;           // the field that gets the long text
    std::string text;
    std::vector<CtlRow> rows;
};

class FuncSetLongText : public FuncSetConfirm, public ::testing::WithParamInterface<LongTextCase> {};

TEST_P(FuncSetLongText, IsRefusedWithAMessageAndTheOtherRowsAreWritten)
{
    const LongTextCase& c = GetParam();
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        TypeInto(dlg, c.nId, Q(c.text));
        TypeInto(dlg, IDC_EDIT4, Q(kWakeup));
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The message names the column and the length.
    const std::string& shown = boxes.Shown()[0].text;
    EXPECT_NE(shown.find("comment"), std::string::npos) << shown;
    EXPECT_NE(shown.find("256"), std::string::npos) << shown;
    EXPECT_EQ(db.CtlRows(), c.rows);
}

// The wakeup row after a refused room-password row carries the 1 that row
// left in the buffer: one buffer serves all rows of a confirmation.
INSTANTIATE_TEST_SUITE_P(
    Fields, FuncSetLongText,
    ::testing::Values(
        LongTextCase{"LatinInformation", IDC_EDIT_MESSAGE, std::string(256, 'x'),
                     {Row(cmdDND, 1), Row(cmdWakeup, 1, kWakeup)}},
        LongTextCase{"ChineseInformation", IDC_EDIT_MESSAGE, Repeat("信", 256),
                     {Row(cmdDND, 1), Row(cmdWakeup, 1, kWakeup)}},
        LongTextCase{"RoomPassword", IDC_EDIT_KEYWORD, Repeat("9", 256),
                     {Row(cmdDND, 1), Row(cmdWakeup, 1, kWakeup)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Database failures.

TEST_F(FuncSetConfirm, ARefusedInsertIsShownAndTheNextPropertyFollows)
{
    // The controller takes no room-status commands for now; the rows
    // around the refused one are written.
    db.Exec("CREATE TRIGGER status_paused BEFORE INSERT ON [dbo].[phoneCtrl] WHEN NEW.[command] = 12 "
            "BEGIN SELECT RAISE(ABORT, 'room status commands are paused'); END");
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        Apply(dlg, {Pick(IDC_COMBO_CHECK, 0), Pick(IDC_COMBO_ROOMSTATUS, 5), Type(IDC_EDIT4, kWakeup)});
        SignAndConfirm(dlg, window);
    });
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("room status commands are paused"), std::string::npos);
    // The wakeup row carries the 5 that the refused row left in the buffer.
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdCheck, 0), Row(cmdWakeup, 5, kWakeup)}));
}

TEST_F(FuncSetConfirm, AnExtensionRemovedSinceItWasPickedWritesNothingAndChecksNoPassWord)
{
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        db.Exec("DELETE FROM [dbo].[phoneRoom] WHERE [Maincode] = ?", {kMaincode});
        // A wrong pass word, which is never looked at: no refusal either.
        SignAndConfirm(dlg, window, kOperator, "wrong");
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    EXPECT_TRUE(db.CtlRows().empty());
}

TEST_F(FuncSetConfirm, AFailedSelectionLeavesTheRoomSetReadyForConfirming)
{
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        // phoneRoom is away for a moment: picking shows the driver's message.
        db.Exec("ALTER TABLE [dbo].[phoneRoom] RENAME TO [phoneRoomAway]");
        PickItem(dlg, IDC_COMBO1, kMaincode);
        ASSERT_TRUE(uitest::WaitFor([&] { return boxes.Shown().size() == 1; }));
        db.Exec("ALTER TABLE [dbo].[phoneRoomAway] RENAME TO [phoneRoom]");
        TypeInto(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdDND, 1)}));
}

struct OpeningFailure {
    const char* what;
    const char* breakIt;  // breaks one table before the dialog opens
    const char* mendIt;   // mends it afterwards, to read phoneCtrl back
};

class FuncSetAfterOpeningFailed : public FuncSetConfirm, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(FuncSetAfterOpeningFailed, EndsWithIdOkWithoutQueryingOrWriting)
{
    db.AddRoom(Stored());
    db.Exec(GetParam().breakIt);
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    CString strRoomSql;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return !boxes.Shown().empty(); }));
        ASSERT_TRUE(AllClosed(dlg));
        strRoomSql = dlg.m_pRoomSet->GetSQL();
        // The list was never filled: the operator types the extension.
        TypeInto(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_EQ(boxes.Shown().size(), 1u);  // the opening's message, nothing more
    EXPECT_EQ(dlg.m_pRoomSet->GetSQL(), strRoomSql);
    if (*GetParam().mendIt)
        db.Exec(GetParam().mendIt);
    EXPECT_TRUE(db.CtlRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    AtEachSet, FuncSetAfterOpeningFailed,
    ::testing::Values(
        // The control set, opened first, sorts on the missing column.
        OpeningFailure{"control", "ALTER TABLE [dbo].[phoneCtrl] RENAME COLUMN [serialNo] TO [serialNumber]",
                       "ALTER TABLE [dbo].[phoneCtrl] RENAME COLUMN [serialNumber] TO [serialNo]"},
        // The grade set, opened last, after the room and control sets.
        OpeningFailure{"grade", "DROP TABLE [dbo].[phoneGrade]", ""}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// On every engine: the typical run and the failure paths.

class FuncSetOnEngine : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        db.AddStandardGrades();
        db.AddOperator(kOperator, kPassword);
    }

    PhoneTestDb db{GetParam()};
};

TEST_P(FuncSetOnEngine, TheTypicalRunQueuesDndThenWakeup)
{
    RoomRow room(kMaincode);
    room.check = 1;
    room.grade = 2;
    db.AddRoom(room);
    db.AddRoom(RoomRow("8102"));
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kMaincode);
        EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), 1);
        EXPECT_EQ(Text(dlg, IDC_COMBO_GRADE), "2 - 市话");
        EXPECT_EQ(Text(dlg, IDC_EDIT4), "");
        // Picking cleared the operator's name and pass word.
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), "");
        EXPECT_EQ(Text(dlg, IDC_EDIT_PASSWORD), "");

        PickItem(dlg, IDC_COMBO_DND, QString("1 - 设置"));
        TypeInto(dlg, IDC_EDIT4, Q(kWakeup));
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdDND, 1), Row(cmdWakeup, 1, kWakeup)}));
}

TEST_P(FuncSetOnEngine, AFailedRequeryShowsOneMessageAndWritesNothing)
{
    db.AddRoom(Stored());
    ConfirmAfterDropping(db, "phoneRoom");
}

// Ways a database refuses every insert into phoneCtrl, made after the dialog
// opened; expect is a text every message holds.
struct InsertRefusal {
    const char* name;
    std::vector<std::string> refuse;
    std::vector<std::string> mend;  // undoes refuse
    const char* expect;
};

std::vector<InsertRefusal> RefusalsOf(Engine engine)
{
    switch (engine) {
    case Engine::SQLite:
        return {
            {"Trigger",
             {"CREATE TRIGGER commands_paused BEFORE INSERT ON [dbo].[phoneCtrl] "
              "BEGIN SELECT RAISE(ABORT, 'commands_paused'); END"},
             {"DROP TRIGGER commands_paused"},
             "commands_paused"},
            // The trigger drops the row without an error; the layer sees
            // that no row was inserted.
            {"SilentTrigger",
             {"CREATE TRIGGER commands_dropped BEFORE INSERT ON [dbo].[phoneCtrl] BEGIN SELECT RAISE(IGNORE); END"},
             {"DROP TRIGGER commands_dropped"},
             "not inserted"},
        };
    case Engine::PostgreSQL:
        return {
            {"Check",
             {"ALTER TABLE [dbo].[phoneCtrl] ADD CONSTRAINT commands_paused CHECK ([process] <> 1)"},
             {"ALTER TABLE [dbo].[phoneCtrl] DROP CONSTRAINT commands_paused"},
             "commands_paused"},
            // A rule that turns every insert into nothing, without an error.
            {"Rule",
             {"CREATE RULE commands_dropped AS ON INSERT TO [dbo].[phoneCtrl] DO INSTEAD NOTHING"},
             {"DROP RULE commands_dropped ON [dbo].[phoneCtrl]"},
             "not inserted"},
        };
    case Engine::MariaDB:
        return {
            {"Check",
             {"ALTER TABLE [dbo].[phoneCtrl] ADD CONSTRAINT commands_paused CHECK ([process] <> 1)"},
             {"ALTER TABLE [dbo].[phoneCtrl] DROP CONSTRAINT commands_paused"},
             "commands_paused"},
            // phoneCtrl replaced by a view that admits no row.
            {"View",
             {"RENAME TABLE [dbo].[phoneCtrl] TO [dbo].[phoneCtrlHeld]",
              "CREATE VIEW [dbo].[phoneCtrl] AS SELECT * FROM [dbo].[phoneCtrlHeld] WHERE [command] = 255 "
              "WITH CHECK OPTION"},
             {"DROP VIEW [dbo].[phoneCtrl]", "RENAME TABLE [dbo].[phoneCtrlHeld] TO [dbo].[phoneCtrl]"},
             "check option"},
        };
    }
    return {};
}

TEST_P(FuncSetOnEngine, RefusedInsertsShowOneMessagePerChangedPropertyAndEndWithIdOk)
{
    db.AddRoom(Stored());
    for (const InsertRefusal& refusal : RefusalsOf(GetParam())) {
        SCOPED_TRACE(refusal.name);
        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        CBoxWatcher boxes;
        const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
            PickItem(dlg, IDC_COMBO1, kMaincode);
            Apply(dlg, {Pick(IDC_COMBO_DND, 1), Type(IDC_EDIT_KEYWORD, "4321"), Type(IDC_EDIT_MESSAGE, "VIP")});
            for (const std::string& sql : refusal.refuse)
                db.Exec(sql);
            SignAndConfirm(dlg, window);
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_TRUE(AllClosed(dlg));
        ASSERT_EQ(boxes.Shown().size(), 3u);
        for (const auto& shown : boxes.Shown())
            EXPECT_NE(Lower(shown.text).find(refusal.expect), std::string::npos) << shown.text;
        for (const std::string& sql : refusal.mend)
            db.Exec(sql);
        EXPECT_TRUE(db.CtlRows().empty());
    }
}

TEST_P(FuncSetOnEngine, AnInformationTextHoldsAtMost255Characters)
{
    db.AddRoom(Stored());
    for (int nLength : {255, 256}) {
        SCOPED_TRACE(nLength);
        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        CBoxWatcher boxes;
        uitest::RunModal(dlg, [&](QDialog& window) {
            PickItem(dlg, IDC_COMBO1, kMaincode);
            PickItem(dlg, IDC_COMBO_DND, 1);
            TypeInto(dlg, IDC_EDIT_MESSAGE, Q(Repeat("信", nLength)));
            SignAndConfirm(dlg, window);
        });
        EXPECT_EQ(boxes.Shown().size(), nLength > 255 ? 1u : 0u);
    }
    // The second confirmation's do-not-disturb row still went in.
    EXPECT_EQ(db.CtlRows(),
              (std::vector<CtlRow>{Row(cmdDND, 1), Row(cmdInfo, 1, Repeat("信", 255)), Row(cmdDND, 1)}));
}

// Extension numbers and operators' names are compared as exact text on every
// engine, whatever its collation and its escapes in literals.
TEST_P(FuncSetOnEngine, TypedExtensionsAreMatchedAsPlainText)
{
    for (const char* code : kQuotedExtensions)
        db.AddRoom(Stored([code](RoomRow& r) { r.maincode = code; }));
    for (const TypedCase& c : kTypedCases) {
        SCOPED_TRACE(c.name);
        ConfirmTypedExtension(db, c);
    }
}

TEST_P(FuncSetOnEngine, RefusedSignaturesWriteNothing)
{
    db.AddOperator("bob", "b0b-Pass");
    db.AddRoom(Stored());
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        ConfirmRefused(db, c);
    }
}

TEST_P(FuncSetOnEngine, AFailureWhileFillingLeavesTheSetsOpenForConfirming)
{
    // A grade out of the byte range, in a table without the range check:
    // reading it fails after the extensions were listed.
    db.Exec("DROP TABLE [dbo].[phoneGrade]");
    db.Exec("CREATE TABLE [dbo].[phoneGrade] ([phoneGrade] INTEGER, [Description] VARCHAR(255))");
    db.Exec("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (1, 'a'), (300, 'b')");
    db.AddRoom(Stored());
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return !boxes.Shown().empty(); }));
        PickItem(dlg, IDC_COMBO1, kMaincode);
        PickItem(dlg, IDC_COMBO_DND, 1);
        SignAndConfirm(dlg, window);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{Row(cmdDND, 1)}));
}

// An extension another program stored as bytes the dialog's own typing never
// makes: not UTF-8 (C3 28, GB2312 bytes, a stray FF), which only the SQLite
// file holds, or with a zero byte inside ("80\0 1"), which SQLite and MariaDB
// hold and PostgreSQL refuses, beside the real "80" and "80 1". Each is its own
// item, shown readably, picked with its own row's values shown, and confirmed
// with its stored bytes, which the filter and the queued row carry exactly;
// "80" is never picked or queued in its place.
TEST_P(FuncSetOnEngine, AnExtensionStoredAsAnyBytesIsPickedAndQueuedAsStored)
{
    const Engine engine = GetParam();
    const std::vector<Engine> kFileOnly{Engine::SQLite};
    const std::vector<Engine> kNotPostgreSQL{Engine::SQLite, Engine::MariaDB};
    const struct {
        std::string maincode;
        const char* hex;  // its bytes as the server writes them
        std::vector<Engine> heldBy;
    } cases[] = {
        {"7\xC3\x28", "37C328", kFileOnly},
        {"\xB7\xBF\xBC\xE4"
         "01",
         "B7BFBCE43031", kFileOnly},
        {"81\xFF", "3831FF", kFileOnly},
        {std::string("80\0 1", 5), "3830002031", kNotPostgreSQL},
        {std::string("80\0", 3), "383000", kNotPostgreSQL},
    };
    // The neighbours: checked out, where every stored case is checked in.
    db.AddRoom(RoomRow("80"));
    db.AddRoom(RoomRow("80 1"));
    std::vector<std::string> held;
    std::vector<std::string> heldHex;
    for (const auto& c : cases) {
        SCOPED_TRACE(AfxReadableText(c.maincode).str());
        RoomRow room = Stored();
        room.maincode = c.maincode;
        if (std::find(c.heldBy.begin(), c.heldBy.end(), engine) == c.heldBy.end()) {
            EXPECT_THROW(db.AddRoom(room), CDBException) << "the server refuses to store it";
            continue;
        }
        db.AddRoom(room);
        held.push_back(c.maincode);
        heldHex.push_back(c.hex);
    }

    std::vector<std::string> expectedItems{"80", "80 1"};
    for (const std::string& maincode : held)
        expectedItems.push_back(AfxReadableText(maincode).str());
    std::sort(expectedItems.begin(), expectedItems.end());
    std::vector<CtlRow> expected;
    for (const std::string& maincode : held) {
        SCOPED_TRACE(AfxReadableText(maincode).str());
        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        EXPECT_EQ(uitest::RunModal(dlg,
                                   [&](QDialog& window) {
                                       std::vector<std::string> items = Items(dlg, IDC_COMBO1);
                                       std::sort(items.begin(), items.end());
                                       EXPECT_EQ(items, expectedItems) << "each stored extension is its own item";
                                       PickItem(dlg, IDC_COMBO1, Q(AfxReadableText(maincode).str()));
                                       ASSERT_EQ(dlg.m_pRoomSet->m_strFilterValues.GetSize(), 1);
                                       EXPECT_EQ(dlg.m_pRoomSet->m_strFilterValues[0].str(), maincode);
                                       EXPECT_EQ(dlg.m_pRoomSet->m_Maincode.str(), maincode);
                                       EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), 1) << "its own row is shown";
                                       TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
                                       SignAndConfirm(dlg, window);
                                   }),
                  IDOK);
        expected.push_back(Expected(maincode, kOperator, cmdInfo, 0, "VIP"));
    }
    EXPECT_EQ(db.CtlRows(), expected);
    if (engine != Engine::PostgreSQL) {
        EXPECT_EQ(db.CtlMaincodesInHex(), heldHex) << "the queued bytes as the server holds them";
    }

    // "80" itself still finds its own row, checked out.
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    EXPECT_EQ(uitest::RunModal(dlg,
                               [&](QDialog& window) {
                                   PickItem(dlg, IDC_COMBO1, Q("80"));
                                   EXPECT_EQ(dlg.m_pRoomSet->m_Maincode.str(), "80");
                                   EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), 0);
                                   QTest::keyClick(&window, Qt::Key_Escape);
                               }),
              IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Engines, FuncSetOnEngine, ::testing::ValuesIn(AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
