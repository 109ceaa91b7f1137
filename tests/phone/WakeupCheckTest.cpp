// The wakeup field's check in CFuncSet: leaving the field with a text that is
// no date and time of the years 1971 to 2037 shows one notice and puts back
// the text the field had when it gained the focus. Driven by real key and
// mouse events; the notice is dismissed with a real key press.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"

using namespace phonetest;

namespace {

const char kNoticeCaption[] = "提示信息";
const char kNoticeText[] = "输入的时间不合理！请按‘月/日/年 时：分：秒’的格式输入时间！";

// Extensions of the fixture: one with a wakeup time the check accepts, one
// without a wakeup call, one whose stored time lies after the accepted years.
const char kWithWakeup[] = "8101";
const char kShownTime[] = "03-15-2026 07:05:00";
const char kNoWakeup[] = "8102";
const char kLateWakeup[] = "8103";
const char kLateTime[] = "01-01-2040 07:00:00";

// Notes the wakeup field's text while a box is up.
std::function<std::string()> WakeupText(const CWnd& dlg)
{
    return [&dlg] {
        QLineEdit* pWakeup = uitest::Control<QLineEdit>(dlg, IDC_EDIT4);
        return pWakeup ? pWakeup->text().toStdString() : std::string("?");
    };
}

bool HasFocus(const CWnd& dlg, int nId)
{
    QWidget* pFocus = QApplication::focusWidget();
    QWidget* pControl = uitest::Widget(dlg, nId);
    return pFocus && pControl && (pFocus == pControl || pControl->isAncestorOf(pFocus));
}

class WakeupCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.AddStandardGrades();
        RoomRow withWakeup(kWithWakeup);
        withWakeup.wakeupStatus = 1;
        withWakeup.wakeupTime = "2026-03-15 07:05:00";
        db.AddRoom(withWakeup);
        db.AddRoom(RoomRow(kNoWakeup));
        RoomRow late(kLateWakeup);
        late.wakeupStatus = 1;
        late.wakeupTime = "2040-01-01 07:00:00";
        db.AddRoom(late);
    }

    // Leaves the wakeup field with Tab; returns once any notice is dismissed.
    static void TabOut(const CWnd& dlg) { QTest::keyClick(Edit(dlg, IDC_EDIT4), Qt::Key_Tab); }

    // After leaving the wakeup field the dialog is active again, with the
    // focus in the next field in tab order, the message-lamp list.
    static void ExpectFocusMovedOn(const CWnd& dlg, QDialog& window)
    {
        EXPECT_TRUE(uitest::WaitFor([&] { return window.isActiveWindow() && HasFocus(dlg, IDC_COMBO_MESSAGE); }))
            << "active " << window.isActiveWindow() << ", focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }

    PhoneTestDb db;
};

// ---------------------------------------------------------------------------
// Refused texts.

struct RefusedCase {
    const char* name;
    const char* extension;  // picked first: it decides the text the field starts with
    const char* typed;
};

class WakeupRefused : public WakeupCheck, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WakeupRefused, ShowsTheNoticeOnceAndPutsBackTheTextTheFieldHadOnGainingTheFocus)
{
    const RefusedCase& c = GetParam();
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher notices(WakeupText(dlg));
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, c.extension);
        const std::string before = Text(dlg, IDC_EDIT4);
        ASSERT_EQ(before, c.extension == std::string(kWithWakeup) ? kShownTime : "");

        TypeInto(dlg, IDC_EDIT4, c.typed);
        ASSERT_EQ(Text(dlg, IDC_EDIT4), c.typed);
        TabOut(dlg);

        ASSERT_EQ(notices.Shown().size(), 1u);
        const CBoxWatcher::CShown& shown = notices.Shown()[0];
        EXPECT_EQ(shown.caption, kNoticeCaption);
        EXPECT_EQ(shown.text, kNoticeText);
        EXPECT_EQ(shown.buttons, std::vector<std::string>{"确定"});
        EXPECT_EQ(shown.whileUp, c.typed);  // the refused text stays until the notice is gone
        EXPECT_EQ(Text(dlg, IDC_EDIT4), before);
        ExpectFocusMovedOn(dlg, window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(notices.Shown().size(), 1u);
    EXPECT_TRUE(db.CtlRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WakeupRefused,
    ::testing::Values(RefusedCase{"NotATimeInAnEmptyField", kNoWakeup, "not a time"},
                      RefusedCase{"NotATimeOverAShownTime", kWithWakeup, "not a time"},
                      RefusedCase{"EmptyFieldLeftEmpty", kNoWakeup, ""},
                      RefusedCase{"ShownTimeDeleted", kWithWakeup, ""},
                      // A time alone lies on 30 December 1899.
                      RefusedCase{"TimeWithoutADate", kNoWakeup, "07:05:00"},
                      RefusedCase{"YearBeforeTheRange", kNoWakeup, "12/31/1970 23:59:59"},
                      RefusedCase{"YearAfterTheRange", kWithWakeup, "01/01/2038 00:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Accepted texts.

class WakeupAccepted : public WakeupCheck, public ::testing::WithParamInterface<const char*> {};

TEST_P(WakeupAccepted, ShowNoNoticeAndStayAsTyped)
{
    const std::string typed = GetParam();
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher notices(WakeupText(dlg));
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, kNoWakeup);
        TypeInto(dlg, IDC_EDIT4, QString::fromStdString(typed));
        TabOut(dlg);
        EXPECT_EQ(Text(dlg, IDC_EDIT4), typed);  // never rewritten, not even trimmed
        ExpectFocusMovedOn(dlg, window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_TRUE(notices.Shown().empty());
}

// The notice's own form, the display form, a date alone (midnight), and a
// text with blanks around it.
INSTANTIATE_TEST_SUITE_P(Texts, WakeupAccepted,
                         ::testing::Values("03/15/2026 07:05:00", "03-15-2026 07:05:00", "3/15/2026",
                                           "  3/15/2026 7:05  ", "01/01/1971 00:00:00", "12/31/2037 23:59:59"));

// ---------------------------------------------------------------------------
// Texts from the database, and texts set by the program.

TEST_F(WakeupCheck, AShownTimeLeftUnchangedIsCheckedAllTheSame)
{
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher notices(WakeupText(dlg));
    uitest::RunModal(dlg, [&](QDialog& window) {
        // An accepted shown time passes.
        PickItem(dlg, IDC_COMBO1, kWithWakeup);
        QTest::mouseClick(Edit(dlg, IDC_EDIT4), Qt::LeftButton);
        TabOut(dlg);
        EXPECT_TRUE(notices.Shown().empty());
        EXPECT_EQ(Text(dlg, IDC_EDIT4), kShownTime);

        // A stored time after the accepted years is refused when the field is
        // left, and put back although it is refused itself.
        PickItem(dlg, IDC_COMBO1, kLateWakeup);
        ASSERT_EQ(Text(dlg, IDC_EDIT4), kLateTime);
        EXPECT_TRUE(notices.Shown().empty());  // showing it ran no check
        QTest::mouseClick(Edit(dlg, IDC_EDIT4), Qt::LeftButton);
        TabOut(dlg);
        ASSERT_EQ(notices.Shown().size(), 1u);
        EXPECT_EQ(notices.Shown()[0].whileUp, kLateTime);
        EXPECT_EQ(Text(dlg, IDC_EDIT4), kLateTime);
        ExpectFocusMovedOn(dlg, window);
        EXPECT_EQ(notices.Shown().size(), 1u);  // no second notice for the put-back text

        // The next check comes at the field's next loss of focus.
        QTest::mouseClick(Edit(dlg, IDC_EDIT4), Qt::LeftButton);
        TabOut(dlg);
        EXPECT_EQ(notices.Shown().size(), 2u);
        EXPECT_EQ(Text(dlg, IDC_EDIT4), kLateTime);
        ExpectFocusMovedOn(dlg, window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(notices.Shown().size(), 2u);
}

TEST_F(WakeupCheck, TextsSetByTheProgramRunNoCheck)
{
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher notices(WakeupText(dlg));
    uitest::RunModal(dlg, [&](QDialog& window) {
        // Each of these texts would be refused by the check.
        PickItem(dlg, IDC_COMBO1, kLateWakeup);
        EXPECT_EQ(Text(dlg, IDC_EDIT4), kLateTime);
        PickItem(dlg, IDC_COMBO1, kNoWakeup);
        EXPECT_EQ(Text(dlg, IDC_EDIT4), "");
        PickItem(dlg, IDC_COMBO1, kLateWakeup);
        dlg.Refresh();
        EXPECT_EQ(Text(dlg, IDC_EDIT4), "");
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_TRUE(notices.Shown().empty());
}

// ---------------------------------------------------------------------------
// Enter confirms from inside the field: the field has not lost the focus.

struct EnterCase {
    const char* name;
    const char* extension;  // empty: none picked
    size_t nBoxes;          // the confirmation's own notices
};

class WakeupEnter : public WakeupCheck, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(WakeupEnter, ConfirmsWithoutTheCheck)
{
    const EnterCase& c = GetParam();
    CFuncSet dlg(&db.Database(), "alice", 0, nullptr);
    CBoxWatcher notices(WakeupText(dlg));
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        if (*c.extension)
            PickItem(dlg, IDC_COMBO1, c.extension);
        TypeInto(dlg, IDC_EDIT4, "not a time");
        ASSERT_TRUE(HasFocus(dlg, IDC_EDIT4));
        PressEnter(window);
    });
    EXPECT_EQ(nResult, IDOK);
    // Without a pass word nothing is queued; for a found extension the
    // confirmation says so, and that is the only box.
    EXPECT_TRUE(db.CtlRows().empty());
    ASSERT_EQ(notices.Shown().size(), c.nBoxes);
    for (const CBoxWatcher::CShown& shown : notices.Shown())
        EXPECT_NE(shown.text, kNoticeText);
}

INSTANTIATE_TEST_SUITE_P(Forms, WakeupEnter,
                         ::testing::Values(EnterCase{"ExtensionPicked", kWithWakeup, 1},
                                           EnterCase{"NoExtension", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
