// CDialog's life: template look-up, the window built from the template,
// list data, DDX_Control, OnInitDialog's focus rule, and the run's result.
#include "TestDialog.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

// Reads through the class library's own GetWindowText, so a comparison with it tests the wrapper,
// not only the Qt widget beneath.
std::string Text(const CWnd& wnd)
{
    CString str;
    wnd.GetWindowText(str);
    return str.str();
}

// QApplication::focusWidget() returns null when nothing has the focus. The placeholder turns that
// into a readable mismatch instead of a null dereference.
std::string ObjectName(const QWidget* pWidget)
{
    return pWidget ? pWidget->objectName().toStdString() : "(none)";
}

TEST(Dialog, DoModalReturnsMinusOneWhenNoModuleHoldsTheTemplate)
{
    CTraceRecorder trace;
    CDialog dlg(4711);
    EXPECT_EQ(dlg.DoModal(), -1);
    // Only the template number is looked for, so the wording of the trace message may change
    // freely.
    EXPECT_NE(trace.Joined().str().find("4711"), std::string::npos);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(Dialog, TheWindowFollowsTheTemplate)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle().toStdString(), "\xe6\xb5\x8b\xe8\xaf\x95");
        EXPECT_EQ(Text(dlg), "\xe6\xb5\x8b\xe8\xaf\x95");

        // "System" becomes a face that has the Chinese glyphs.
        const QFont font = window.font();
        // QFontInfo reports the face Qt really resolved, while the QFont itself only repeats what
        // was asked for. The check therefore needs this face to be installed on the machine
        // running the tests.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "WenQuanYi Micro Hei");
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x786E)));  // 确
        EXPECT_EQ(font.pointSize(), 10);

        // Dialog units scale by the system font's character cell, 8 by 16
        // pixels at the offscreen platform's 96 dots per inch.
        ASSERT_EQ(window.logicalDpiX(), 96);
        const int nBaseX = 8;
        const int nBaseY = 16;
        // A dialog unit is a quarter of the base width and an eighth of the base height, so with
        // an 8 by 16 cell it is 2 pixels both ways: 186 by 120 units give 372 by 240 pixels.
        EXPECT_EQ(window.size(), QSize(AfxDialogUnitsToPixelsX(186, nBaseX), AfxDialogUnitsToPixelsY(120, nBaseY)));
        QWidget* pEditB = uitest::Widget(dlg, IDC_EDIT_B);
        // By the same scale the field lies at (104, 42) and measures 120 by 24 pixels.
        EXPECT_EQ(pEditB->geometry(), QRect(AfxDialogUnitsToPixelsX(52, nBaseX), AfxDialogUnitsToPixelsY(21, nBaseY),
                                            AfxDialogUnitsToPixelsX(60, nBaseX), AfxDialogUnitsToPixelsY(12, nBaseY)));

        // Each control as its class and styles ask.
        EXPECT_EQ(uitest::Control<QLabel>(dlg, IDC_LABEL)->text().toStdString(), "\xe6\xa0\x87\xe7\xad\xbe\xef\xbc\x9a");
        auto* pPassword = uitest::Control<QLineEdit>(dlg, IDC_EDIT_PASSWORD);
        EXPECT_EQ(pPassword->echoMode(), QLineEdit::Password);
        // A QLineEdit stops at 32767 characters by default, so this holds only if the limit was
        // raised when the control was built.
        EXPECT_GE(pPassword->maxLength(), 1000000);
        EXPECT_TRUE(pPassword->hasFrame());
        EXPECT_FALSE(uitest::Control<QLineEdit>(dlg, IDC_EDIT_NOTAB)->hasFrame());
        EXPECT_TRUE(uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT)->isEditable());
        EXPECT_FALSE(uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST)->isEditable());
        // Qt gives an editable combo box a completer of its own, which would extend typed text to
        // a matching item. It has to be removed for the edit part to hold just what was typed.
        EXPECT_EQ(uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT)->completer(), nullptr);
        auto* pOK = uitest::Control<QPushButton>(dlg, IDOK);
        EXPECT_EQ(pOK->text().toStdString(), "\xe7\xa1\xae\xe5\xae\x9a");
        EXPECT_TRUE(pOK->isDefault());
        // An id that no control has gives null, which is why the helper's result can be compared
        // here but must not be dereferenced for an unknown id.
        EXPECT_EQ(uitest::Widget(dlg, 12345), nullptr);
        dlg.EndDialog(IDCANCEL);
    });
}

// The units of a template: the system font's cell when the template names
// the system font (or none), else the named face's average Latin letter and
// height, measured as the platform measures a scalable font.
TEST(Dialog, DialogUnitsComeFromTheTemplatesFont)
{
    QFont wqy;
    wqy.setFamilies({QStringLiteral("WenQuanYi Micro Hei")});
    wqy.setPointSize(12);
    const QFontMetrics fm(wqy);
    // Averages the 52 letters and rounds to the nearest pixel in whole numbers: an advance of 400
    // gives 400 / 26 = 15, then (15 + 1) / 2 = 8, where the exact average is about 7.7.
    const int nMeasuredX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    // Each row pairs a template font with the base cell it must lead to. The two System rows
    // differ in points but not in cell, while the scalable face is expected to give the measured
    // one.
    const struct {
        const char* pszName;
        bool bSetFont;
        const char* pszFace;
        WORD wPoints;
        QSize base;
    } cases[] = {
        {"System, 10 points", true, "System", 10, QSize(8, 16)},
        {"System, 12 points: the same raster font", true, "System", 12, QSize(8, 16)},
        {"no font named", false, "", 0, QSize(8, 16)},
        {"a scalable face, 12 points", true, "WenQuanYi Micro Hei", 12, QSize(nMeasuredX, fm.height())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CDialogTemplate tmpl = uitest::Template("units", 100, 80, {});
        // Without DS_SETFONT the template names no font at all, which is a different case from
        // naming System, though both must end at the same cell.
        if (!c.bSetFont)
            tmpl.dwStyle &= ~static_cast<DWORD>(DS_SETFONT);
        tmpl.strFaceName = c.pszFace;
        tmpl.wPointSize = c.wPoints;
        CDialog dlg;
        dlg.InitModalIndirect(tmpl);
        // The size is taken while the window exists and compared after the run. For an 8 by 16
        // base, 100 by 80 units must come out as 200 by 160 pixels.
        QSize shown;
        uitest::RunModal(dlg, [&](QDialog& window) {
            shown = window.size();
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(shown, QSize(AfxDialogUnitsToPixelsX(100, c.base.width()), AfxDialogUnitsToPixelsY(80, c.base.height())));
    }
}

TEST(Dialog, TabVisitsTheControlsInTemplateOrderSkippingThoseWithoutTabStop)
{
    CTestDialog dlg;
    std::vector<std::string> visited;
    uitest::RunModal(dlg, [&](QDialog&) {
        // Eight controls take part in the tab order, so the ninth pass records the wrap back to
        // the first. The name is noted before Tab is pressed, and the key goes to whichever widget
        // has the focus at that moment.
        for (int i = 0; i < 9; ++i) {
            visited.push_back(ObjectName(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        dlg.EndDialog(IDOK);
    });
    // The label has no tab stop, nor has field 206.
    EXPECT_EQ(visited, (std::vector<std::string>{"201", "202", "203", "204", "205", "207", "1", "2", "201"}));
}

TEST(Dialog, ListDataIsAddedToItsListsBeforeTheDerivedInitialisation)
{
    using uitest::ComboItem;
    // The entries hold GB2312 bytes while the expectations below are UTF-8, so the test also
    // covers the conversion on loading. Both lists are given out of alphabetical order to tell a
    // sorted list from an unsorted one.
    const std::vector<CDlgInitEntry> init = {
        ComboItem(IDC_COMBO_LIST, AfxUtf8ToGB2312("1 - \xe8\xae\xbe\xe7\xbd\xae")),  // 1 - 设置
        ComboItem(IDC_COMBO_LIST, AfxUtf8ToGB2312("0 - \xe5\x8f\x96\xe6\xb6\x88")),  // 0 - 取消
        ComboItem(IDC_COMBO_PLAIN, "VCI"),
        ComboItem(IDC_COMBO_PLAIN, "OOO"),
        ComboItem(IDC_COMBO_PLAIN, "A"),
    };
    CTestDialog dlg(init);
    std::vector<std::string> list;
    std::vector<std::string> plain;
    // The hook only collects the texts; they are compared after the run, so the vectors have to
    // outlive it.
    dlg.m_onInit = [&]() {
        // The members are attached and the items are there when the derived
        // OnInitDialog runs.
        for (int i = 0; i < dlg.m_comboList.GetCount(); ++i) {
            CString str;
            dlg.m_comboList.GetLBText(i, str);
            list.push_back(str.str());
        }
        for (int i = 0; i < dlg.m_comboPlain.GetCount(); ++i) {
            CString str;
            dlg.m_comboPlain.GetLBText(i, str);
            plain.push_back(str.str());
        }
        return TRUE;
    };
    uitest::RunModal(dlg, [&](QDialog&) { dlg.EndDialog(IDOK); });
    // The sorted list turns "1", "0" into "0", "1", while the plain list keeps the order of the
    // entries.
    EXPECT_EQ(list, (std::vector<std::string>{"0 - \xe5\x8f\x96\xe6\xb6\x88", "1 - \xe8\xae\xbe\xe7\xbd\xae"}));
    EXPECT_EQ(plain, (std::vector<std::string>{"VCI", "OOO", "A"}));
}

TEST(Dialog, ListDataForAControlThatIsNoComboBoxEndsTheRun)
{
    CTestDialog dlg({uitest::ComboItem(IDC_EDIT_A, "x")});
    CTraceRecorder trace;
    // DoModal is called directly, since the run must fail before any test body could get its turn.
    // The trace has to name the offending control, 201.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_NE(trace.Joined().str().find("201"), std::string::npos);
}

TEST(Dialog, DdxControlAttachesEachMemberToItsControlForTheRun)
{
    CTestDialog dlg;
    EXPECT_EQ(dlg.m_editA.GetSafeHwnd(), nullptr);
    uitest::RunModal(dlg, [&](QDialog&) {
        ASSERT_NE(dlg.m_editA.GetSafeHwnd(), nullptr);
        EXPECT_EQ(dlg.m_editA.GetDlgCtrlID(), IDC_EDIT_A);
        // The address itself is compared: once a member is attached, GetDlgItem must hand out that
        // very object and not a second wrapper for the same window.
        EXPECT_EQ(dlg.GetDlgItem(IDC_EDIT_A), &dlg.m_editA);
        EXPECT_EQ(dlg.GetDlgItem(IDC_COMBO_LIST), &dlg.m_comboList);
        EXPECT_EQ(dlg.m_editA.GetParent(), &dlg);
        EXPECT_TRUE(dlg.m_comboList.IsKindOf(RUNTIME_CLASS(CComboBox)));
        // A control without a member is reached through an object of its class.
        CWnd* pNoTab = dlg.GetDlgItem(IDC_EDIT_NOTAB);
        ASSERT_NE(pNoTab, nullptr);
        EXPECT_TRUE(pNoTab->IsKindOf(RUNTIME_CLASS(CEdit)));
        // Asking again must return the same object, so a pointer obtained earlier in the run still
        // matches.
        EXPECT_EQ(dlg.GetDlgItem(IDC_EDIT_NOTAB), pNoTab);

        dlg.m_editA.SetWindowText("8101");
        EXPECT_EQ(uitest::Control<QLineEdit>(dlg, IDC_EDIT_A)->text().toStdString(), "8101");
        // A second exchange keeps the attachment.
        const HWND hEdit = dlg.m_editA.GetSafeHwnd();
        // UpdateData goes through DoDataExchange again, so DDX_Control meets members that are
        // already attached and must leave them with the same window.
        EXPECT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(dlg.m_editA.GetSafeHwnd(), hEdit);
        dlg.EndDialog(IDOK);
    });
    // The run's end detaches them, so the object may run again.
    EXPECT_EQ(dlg.m_editA.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    CString str;
    // With no window attached, GetWindowText yields an empty text instead of failing.
    dlg.m_editA.GetWindowText(str);
    EXPECT_TRUE(str.IsEmpty());
    // The second run ends with 7, unlike the first run's IDOK, so a result left over from the
    // first run would show up.
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog&) {
                  EXPECT_NE(dlg.m_editA.GetSafeHwnd(), nullptr);
                  dlg.EndDialog(7);
              }),
              7);
}

TEST(Dialog, DdxControlForAMissingControlFailsTheInitialisation)
{
    class CMissingControlDialog : public CTestDialog {
    protected:
        void DoDataExchange(CDataExchange* pDX) override
        {
            // The base exchange comes first, so the ordinary members are attached and only the
            // additional DDX_Control can fail.
            CTestDialog::DoDataExchange(pDX);
            DDX_Control(pDX, IDC_MISSING, m_wndMissing);
        }
        CEdit m_wndMissing;
    };
    // This failure is reported in a message box rather than only in the trace, so the recorder has
    // to be in place before DoModal starts.
    uitest::CMessageBoxRecorder boxes;
    CMissingControlDialog dlg;
    EXPECT_EQ(dlg.DoModal(), -1);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("999"), std::string::npos);
}

TEST(Dialog, OnInitDialogTrueFocusesTheFirstTabStopAndFalseLeavesTheFocusAlone)
{
    struct CFocusCase {
        BOOL bResult;
        const char* pszExpected;
    };
    // The hook puts the focus on field 202 in both cases. TRUE lets the dialog move it to the
    // first tab stop, 201; FALSE keeps the handler's choice, 202.
    for (const CFocusCase& c : {CFocusCase{TRUE, "201"}, CFocusCase{FALSE, "202"}}) {
        SCOPED_TRACE(c.bResult);
        CTestDialog dlg;
        dlg.m_onInit = [&]() {
            dlg.m_editB.SetFocus();
            return c.bResult;
        };
        std::string focus;
        uitest::RunModal(dlg, [&](QDialog&) {
            focus = ObjectName(QApplication::focusWidget());
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(focus, c.pszExpected);
    }
}

TEST(Dialog, EndDialogDuringInitialisationReturnsWithoutRunning)
{
    struct CShowSpy : QObject {
        bool bShown = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The flag stays set once a Show event has been seen, and returning false lets each
            // event continue to the window, so watching changes nothing.
            bShown = bShown || e->type() == QEvent::Show;
            return false;
        }
    } spy;
    CTestDialog dlg;
    dlg.m_onInit = [&]() {
        // During OnInitDialog the widget already exists but has not been shown, so a filter
        // installed here would catch its first Show event.
        uitest::DialogWidget(dlg)->installEventFilter(&spy);
        dlg.EndDialog(42);
        return TRUE;
    };
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_FALSE(spy.bShown);
}

TEST(Dialog, AnExceptionFromAHandlerEndsTheRunAndLeavesDoModal)
{
    CTestDialog dlg;
    dlg.m_hooks["clicked IDOK"] = [] { throw std::runtime_error("handler failed"); };
    // The body never calls EndDialog: the exception from the click has to end the run by itself
    // and come out of RunModal with its type intact.
    EXPECT_THROW(uitest::RunModal(dlg, [&](QDialog&) { uitest::Control<QPushButton>(dlg, IDOK)->click(); }),
                 std::runtime_error);
    // Leaving by an exception must detach the dialog and its members just as a normal end does.
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.m_editA.GetSafeHwnd(), nullptr);
}

TEST(Dialog, AClassLibraryExceptionFromAHandlerIsReportedAndTheRunGoesOn)
{
    CTestDialog dlg;
    // Unlike the std::runtime_error in the previous test, a class library exception must stop at
    // the handler: its text goes to a message box and the dialog stays open.
    dlg.m_hooks["clicked IDOK"] = [] { throw CNotSupportedException("not here"); };
    uitest::CMessageBoxRecorder boxes;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        uitest::Control<QPushButton>(dlg, IDOK)->click();
        EXPECT_TRUE(window.isVisible());
        dlg.EndDialog(IDCANCEL);
    });
    // The result comes from the explicit EndDialog(IDCANCEL), which shows that the failed IDOK
    // handler did not end the run first.
    EXPECT_EQ(nResult, IDCANCEL);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "not here");
}

TEST(Dialog, ChineseTextTypedThroughAnInputMethodReadsBackAsUtf8)
{
    CTestDialog dlg;
    std::string text;
    uitest::RunModal(dlg, [&](QDialog&) {
        uitest::CommitText(uitest::Widget(dlg, IDC_EDIT_A), QString::fromUtf8("\xe5\x8f\xab\xe9\x86\x92"));  // 叫醒
        // Read during the run, because afterwards the member is detached and would give an empty
        // text.
        text = Text(dlg.m_editA);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(text, "\xe5\x8f\xab\xe9\x86\x92");
}

TEST(Dialog, ControlsCanBeDisabledAndHidden)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        // EnableWindow returns whether the window was disabled before the call, not whether the
        // call succeeded: FALSE at first, then TRUE because the line before disabled it.
        EXPECT_FALSE(dlg.m_editB.EnableWindow(FALSE));
        EXPECT_TRUE(dlg.m_editB.EnableWindow(TRUE));
        // ShowWindow likewise returns the earlier visibility, so hiding a visible box gives TRUE
        // and showing the hidden one gives FALSE.
        EXPECT_TRUE(dlg.m_comboPlain.ShowWindow(SW_HIDE));
        EXPECT_FALSE(dlg.m_comboPlain.IsWindowVisible());
        // The style bits must follow the current state, not keep the WS_VISIBLE that the control
        // was created with.
        EXPECT_EQ(dlg.m_comboPlain.GetStyle() & WS_VISIBLE, 0u);
        EXPECT_FALSE(dlg.m_comboPlain.ShowWindow(SW_SHOW));
        EXPECT_TRUE(dlg.m_comboPlain.IsWindowVisible());
        dlg.EndDialog(IDOK);
    });
}

} // namespace
