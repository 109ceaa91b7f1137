// CFuncSet's life: construction, initialisation with its lists, the operator
// field, the opening and filling failures, cancelling and destruction.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"

#include <QLabel>

using namespace phonetest;

namespace {

// Runs the dialog against a small test database and checks its lists, operator field, record sets
// and result code at each stage of its life. A test fills or breaks the tables first, then builds
// the dialog, whose three record sets open during initialisation and not in the constructor. The
// callback given to RunModal inspects the live form and ends the dialog itself, usually with
// Escape. What must hold after closing is checked once RunModal returns, while the dialog object
// still exists. The parameterised suites derive from this fixture and so start from the same rows.
class FuncSetLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.AddStandardGrades();
        // Out of order and with 8101 twice, so that both the sorting and the keeping of duplicates
        // show in the list.
        for (const char* code : {"8102", "8101", "8201", "8101", "8003"})
            db.AddRoom(RoomRow(code));
    }

    // Reads the sets through the dialog's own pointers, so it works before, during and after a
    // run, but not once the dialog is destroyed. One open set is enough to make it false.
    bool AllClosed(const CFuncSet& dlg) const
    {
        return !dlg.m_pRoomSet->IsOpen() && !dlg.m_pCtlSet->IsOpen() && !dlg.m_pLevelSet->IsOpen();
    }

    // Outlives each dialog that uses it, because the dialogs are locals of the test bodies and the
    // fixture's members are destroyed later.
    PhoneTestDb db;
};

TEST_F(FuncSetLifecycle, InitialisationFillsTheListsSortedAndTheFixedItemsDecoded)
{
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle().toStdString(), "按主叫号设置");
        EXPECT_TRUE(dlg.m_pRoomSet->IsOpen() && dlg.m_pCtlSet->IsOpen() && dlg.m_pLevelSet->IsOpen());

        // Equal extension numbers are kept twice; the list is in text order.
        EXPECT_EQ(Items(dlg, IDC_COMBO1), (std::vector<std::string>{"8003", "8101", "8101", "8102", "8201"}));
        EXPECT_EQ(Items(dlg, IDC_COMBO_GRADE),
                  (std::vector<std::string>{"1 - 内线", "2 - 市话", "3 - 国内长途", "4 - 国际长途"}));
        EXPECT_EQ(Items(dlg, IDC_COMBO_CHECK), (std::vector<std::string>{"0 - Check Out", "1 - Check In"}));
        EXPECT_EQ(Items(dlg, IDC_COMBO_MESSAGE), (std::vector<std::string>{"0 - 取消", "1 - 设置"}));
        EXPECT_EQ(Items(dlg, IDC_COMBO_DND), (std::vector<std::string>{"0 - 取消", "1 - 设置"}));
        // Not sorted: the stored order, "A" last.
        EXPECT_EQ(Items(dlg, IDC_COMBO_ROOMSTATUS),
                  (std::vector<std::string>{"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A"}));

        // No list has a selection, and the extension list has the focus.
        for (int nId : {IDC_COMBO1, IDC_COMBO_CHECK, IDC_COMBO_GRADE, IDC_COMBO_MESSAGE, IDC_COMBO_DND,
                        IDC_COMBO_ROOMSTATUS})
            EXPECT_EQ(Selection(dlg, nId), -1) << nId;
        QWidget* pFocus = QApplication::focusWidget();
        QWidget* pMaincode = uitest::Widget(dlg, IDC_COMBO1);
        // The focus may rest on a child widget inside the combo box instead of on the box itself,
        // so both are accepted.
        EXPECT_TRUE(pFocus == pMaincode || (pFocus && pMaincode->isAncestorOf(pFocus)));

        std::vector<std::string> labels;
        for (QLabel* pLabel : window.findChildren<QLabel*>())
            labels.push_back(pLabel->text().toStdString());
        EXPECT_EQ(labels.size(), 12u);
        // The label is compared whole, including the spaces between its two characters.
        EXPECT_NE(std::find(labels.begin(), labels.end(), "等    级："), labels.end());

        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(FuncSetLifecycle, GradeDescriptionsAppearInTextOrderWhateverTheirNumbers)
{
    // A separate database keeps the fixture's standard grades out of the list. Numbers 1, 2, 3
    // carry c, a, b, so number order would give c, a, b where text order gives a, b, c.
    PhoneTestDb other;
    other.AddGrade(1, "c");
    other.AddGrade(2, "a");
    other.AddGrade(3, "b");
    CFuncSet dlg(&other.Database(), "", 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        EXPECT_EQ(Items(dlg, IDC_COMBO_GRADE), (std::vector<std::string>{"a", "b", "c"}));
        // An empty phoneRoom leaves the extension list empty.
        EXPECT_TRUE(Items(dlg, IDC_COMBO1).empty());
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

struct OperatorCase {
    const char* name;
    // Zero shows the given name; the cases 1 and -7 both leave the field empty, so the sign of a
    // nonzero flag makes no difference.
    int bAskOperator;
    const char* expected;
};

class FuncSetOperatorField : public FuncSetLifecycle, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(FuncSetOperatorField, ShowsTheHostsNameOnlyWhenTheFlagIsZero)
{
    const OperatorCase& c = GetParam();
    CFuncSet dlg(&db.Database(), c.name, c.bAskOperator, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), c.expected);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

// Cases are named by index, because GoogleTest names must be unique and made of ASCII letters and
// digits: "alice" occurs three times, one name is empty and one is Chinese.
INSTANTIATE_TEST_SUITE_P(Flags, FuncSetOperatorField,
                         ::testing::Values(OperatorCase{"alice", 0, "alice"}, OperatorCase{"", 0, ""},
                                           OperatorCase{"张三", 0, "张三"}, OperatorCase{"alice", 1, ""},
                                           OperatorCase{"alice", -7, ""}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

enum class EndBy { CancelButton, Escape, CloseBox };

// Supplies the test name suffix. The return after the switch is reached just for a value outside
// the enumerators, which the suite does not pass.
std::string EndByName(EndBy endBy)
{
    switch (endBy) {
    case EndBy::CancelButton: return "CancelButton";
    case EndBy::Escape: return "Escape";
    case EndBy::CloseBox: return "CloseBox";
    }
    return "?";
}

class FuncSetCancel : public FuncSetLifecycle, public ::testing::WithParamInterface<EndBy> {};

TEST_P(FuncSetCancel, ClosesTheSetsEndsWithIdCancelAndWritesNothing)
{
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8102");
        // Leaves an unconfirmed change on the form, since 8102 is stored with do-not-disturb off.
        // Without it, the empty phoneCtrl at the end would prove little.
        PickItem(dlg, IDC_COMBO_DND, 1);
        switch (GetParam()) {
        case EndBy::CancelButton:
            QTest::mouseClick(uitest::Widget(dlg, IDCANCEL), Qt::LeftButton);
            break;
        case EndBy::Escape:
            // Sent to the focused child, as a real key press would be, so Escape has to find its
            // way up to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case EndBy::CloseBox:
            window.close();
            break;
        }
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(AllClosed(dlg));
    EXPECT_TRUE(db.CtlRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, FuncSetCancel, ::testing::Values(EndBy::CancelButton, EndBy::Escape, EndBy::CloseBox),
                         [](const auto& info) { return EndByName(info.param); });

struct OpeningFailure {
    // Becomes the test's name, so it must hold letters, digits or underscores alone; the SQL
    // statement could not serve.
    const char* what;
    const char* breakIt;  // a statement that breaks one table
};

class FuncSetOpeningFails : public FuncSetLifecycle, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(FuncSetOpeningFails, ShowsOneMessageClosesTheSetsAndKeepsTheDialogUp)
{
    // Must come before RunModal, as the sets open while the dialog initialises.
    db.Exec(GetParam().breakIt);
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    // Created before the run, because the message appears during initialisation and would
    // otherwise be missed.
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        // The message came and went while the dialog initialised.
        ASSERT_TRUE(uitest::WaitFor([&] { return !boxes.Shown().empty(); }));
        EXPECT_TRUE(AllClosed(dlg));
        EXPECT_TRUE(Items(dlg, IDC_COMBO1).empty());
        EXPECT_TRUE(Items(dlg, IDC_COMBO_GRADE).empty());
        EXPECT_EQ(Items(dlg, IDC_COMBO_ROOMSTATUS).size(), 10u);  // the fixed items alone
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), "");             // not set after a failure
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(nResult, IDCANCEL);
    // Stops the test here unless there is exactly one message, which keeps the index below in
    // range.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_FALSE(boxes.Shown()[0].text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    AtEachSet, FuncSetOpeningFails,
    ::testing::Values(
        // The first set: phoneCtrl without its serialNo column, which the set sorts on.
        OpeningFailure{"control", "ALTER TABLE [dbo].[phoneCtrl] RENAME COLUMN [serialNo] TO [serialNumber]"},
        // The third set, after the control and room sets opened.
        OpeningFailure{"grade", "DROP TABLE [dbo].[phoneGrade]"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FuncSetLifecycle, AFailureWhileFillingKeepsTheSetsOpenAndTheEntriesSoFar)
{
    // A grade number out of the byte range, stored in a table without the
    // range check: reading that row fails after the extensions were listed.
    db.Exec("DROP TABLE [dbo].[phoneGrade]");
    db.Exec("CREATE TABLE [dbo].[phoneGrade] ([phoneGrade] INTEGER, [Description] VARCHAR(255))");
    // The row with 1 is read and listed, and 300 does not fit a byte, so reading fails there. The
    // 400 behind it would fail too: a loop that carried on past the first error would show a
    // second message.
    db.Exec("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (1, 'a'), (300, 'b'), (400, 'c')");
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher boxes;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return !boxes.Shown().empty(); }));
        EXPECT_TRUE(dlg.m_pRoomSet->IsOpen() && dlg.m_pCtlSet->IsOpen() && dlg.m_pLevelSet->IsOpen());
        // All five extensions are present because they are listed before the grades.
        EXPECT_EQ(Items(dlg, IDC_COMBO1).size(), 5u);
        EXPECT_EQ(Items(dlg, IDC_COMBO_GRADE), (std::vector<std::string>{"a"}));
        // The operator's name is filled in after the lists, so a failure in the grades leaves it
        // empty.
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), "");
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(boxes.Shown().size(), 1u);
    // Unlike a failed opening, a failed filling leaves the closing of the sets to the end of the
    // dialog.
    EXPECT_TRUE(AllClosed(dlg));
}

TEST_F(FuncSetLifecycle, DestructionWithoutARunDeletesTheNeverOpenedSets)
{
    // Held by pointer so that the destructor runs at a chosen point in the test.
    auto pDlg = std::make_unique<CFuncSet>(&db.Database(), "alice", 0, nullptr);
    EXPECT_TRUE(AllClosed(*pDlg));
    // Calls into the set object, which shows that the constructor already created it although it
    // was never opened.
    EXPECT_TRUE(pDlg->m_pRoomSet->IsKindOf(RUNTIME_CLASS(CRecordset)));
    pDlg.reset();  // the sanitizers see any leak or double delete
}

} // namespace
