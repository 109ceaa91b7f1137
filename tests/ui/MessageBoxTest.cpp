// Message boxes: CWnd::MessageBox and AfxMessageBox as real Qt boxes with
// the desk's Chinese button texts.
#include "TestDialog.h"

#include <QPushButton>

namespace {

// The texts are spelled as UTF-8 bytes because toStdString returns UTF-8, so the comparisons do
// not depend on the encoding of the source file.
const char kOK[] = "\xe7\xa1\xae\xe5\xae\x9a";      // 确定
const char kCancel[] = "\xe5\x8f\x96\xe6\xb6\x88";  // 取消
const char kYes[] = "\xe6\x98\xaf";                 // 是
const char kNo[] = "\xe5\x90\xa6";                  // 否

// What a box looked like, copied while it was up, because the checks run after it has closed.
// pOwner is only compared, never dereferenced.
struct CShownBox {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
    QWidget* pOwner = nullptr;
};

CShownBox Describe(QMessageBox& box)
{
    CShownBox shown;
    shown.caption = box.windowTitle().toStdString();
    shown.text = box.text().toStdString();
    shown.buttons = uitest::ButtonTexts(box);
    shown.pOwner = box.parentWidget();
    return shown;
}

// Clicks the box's button with the given text.
void ClickButton(QMessageBox& box, const std::string& text)
{
    // Matches on the visible text, so the caller picks a button as the operator would. The return
    // after the click leaves the loop before it touches a box that has just been answered.
    for (QAbstractButton* pButton : box.buttons()) {
        if (pButton->text().toStdString() == text) {
            QTest::mouseClick(pButton, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << text;
    // Closes the box even though the test has failed; otherwise the MessageBox call waiting for an
    // answer would never return.
    box.reject();
}

TEST(MessageBox, CWndMessageBoxIsOwnedByTheDialogAndAnswersIdOk)
{
    CTestDialog dlg;
    CShownBox shown;
    int nResult = 0;
    QDialog* pWindow = nullptr;
    uitest::RunModal(dlg, [&](QDialog& window) {
        pWindow = &window;
        // Registered before the call to MessageBox, which does not return until the box is
        // answered; the callback runs while that call is waiting.
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            shown = Describe(box);
            uitest::DismissMessageBox(box);
        });
        nResult = dlg.MessageBox("\xe8\xbe\x93\xe5\x85\xa5\xe7\x9a\x84\xe6\x97\xb6\xe9\x97\xb4",  // 输入的时间
                                 "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf", MB_OK);       // 提示信息
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(shown.caption, "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf");
    EXPECT_EQ(shown.text, "\xe8\xbe\x93\xe5\x85\xa5\xe7\x9a\x84\xe6\x97\xb6\xe9\x97\xb4");
    EXPECT_EQ(shown.buttons, std::vector<std::string>{kOK});
    // The owner must be the dialog's own window, whose address was noted inside the run. The
    // window is gone by now, so only the addresses are compared.
    EXPECT_EQ(shown.pOwner, pWindow);
}

TEST(MessageBox, ButtonSetsAndAnswers)
{
    struct CBoxCase {
        UINT nType;
        std::vector<std::string> buttons;
        std::string click;  // empty: Escape
        int nExpected;
    };
    // The row with MB_ICONQUESTION checks that the icon bits do not disturb the choice of buttons:
    // 1 | 32 = 33 must still give OK and Cancel.
    const std::vector<CBoxCase> kCases = {
        {MB_OK, {kOK}, kOK, IDOK},
        {MB_OK, {kOK}, "", IDOK},  // Escape on a lone OK is OK
        {MB_OKCANCEL, {kOK, kCancel}, kCancel, IDCANCEL},
        {MB_OKCANCEL, {kOK, kCancel}, "", IDCANCEL},
        {MB_OKCANCEL | MB_ICONQUESTION, {kOK, kCancel}, kOK, IDOK},
        {MB_YESNO, {kYes, kNo}, kNo, IDNO},
        {MB_YESNO, {kYes, kNo}, kYes, IDYES},
    };
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        // All cases share one dialog run, so each box must also leave the dialog fit to open the
        // next.
        for (const CBoxCase& c : kCases) {
            SCOPED_TRACE(std::to_string(c.nType) + " " + c.click);
            // Starts empty for each case, so a box that never appeared fails the comparison below
            // and cannot pass on the previous case's buttons.
            std::vector<std::string> buttons;
            uitest::WhenMessageBoxShows([&](QMessageBox& box) {
                buttons = uitest::ButtonTexts(box);
                if (c.click.empty())
                    uitest::DismissMessageBox(box, Qt::Key_Escape);
                else
                    ClickButton(box, c.click);
            });
            EXPECT_EQ(dlg.MessageBox("?", "caption", c.nType), c.nExpected);
            EXPECT_EQ(buttons, c.buttons);
        }
        dlg.EndDialog(IDOK);
    });
}

TEST(MessageBox, ANullCaptionIsTheApplicationsName)
{
    CTestDialog dlg;
    CShownBox shown;
    uitest::RunModal(dlg, [&](QDialog&) {
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            shown = Describe(box);
            uitest::DismissMessageBox(box);
        });
        // Called on a control and without a caption, so the title has to come from the default,
        // the application's name.
        dlg.m_editA.MessageBox("from a control");
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(shown.caption, AfxGetAppName().str());
    EXPECT_EQ(shown.text, "from a control");
}

TEST(MessageBox, AfxMessageBoxShowsARealBoxOwnedByTheRunningDialog)
{
    CTestDialog dlg;
    CShownBox shown;
    int nResult = 0;
    QDialog* pWindow = nullptr;
    uitest::RunModal(dlg, [&](QDialog& window) {
        pWindow = &window;
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            shown = Describe(box);
            uitest::DismissMessageBox(box);
        });
        // What a failed database call shows through ReportError.
        nResult = CNotSupportedException("[unixODBC] no such table: phoneRoom").ReportError();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(shown.caption, AfxGetAppName().str());
    EXPECT_EQ(shown.text, "[unixODBC] no such table: phoneRoom");
    EXPECT_EQ(shown.buttons, std::vector<std::string>{kOK});
    // The exception object knows of no window, so the owner must have been found from the dialog
    // that is running.
    EXPECT_EQ(shown.pOwner, pWindow);
}

TEST(MessageBox, AfxMessageBoxWithoutADialogHasNoOwner)
{
    CShownBox shown;
    // A non-null marker that is never dereferenced. The check for nullptr below passes only if the
    // callback ran and overwrote it.
    shown.pOwner = reinterpret_cast<QWidget*>(1);
    uitest::WhenMessageBoxShows([&](QMessageBox& box) {
        shown = Describe(box);
        uitest::DismissMessageBox(box);
    });
    // No dialog is running here, so the box must manage its own wait. Dismissing it without naming
    // a key answers IDOK even with a Cancel button present.
    EXPECT_EQ(AfxMessageBox("<b>not markup</b>", MB_OKCANCEL), IDOK);
    EXPECT_EQ(shown.pOwner, nullptr);
    // The tags must arrive as plain characters, neither stripped nor escaped.
    EXPECT_EQ(shown.text, "<b>not markup</b>");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{kOK, kCancel}));
}

TEST(MessageBox, AReplacedHandlerSeesTheBoxesAndIsRemovedAgain)
{
    {
        // IDCANCEL is the answer the recorder gives to each box. The inner block sets its
        // lifetime: the real handler returns when it is destroyed at the closing brace.
        uitest::CMessageBoxRecorder recorder(IDCANCEL);
        EXPECT_EQ(AfxMessageBox("recorded", MB_OKCANCEL), IDCANCEL);
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].text, "recorded");
        EXPECT_EQ(recorder.Shown()[0].caption, AfxGetAppName().str());
        // The recorder sees the type exactly as the caller passed it.
        EXPECT_EQ(recorder.Shown()[0].nType, MB_OKCANCEL);
    }
    // The real box is back.
    bool bShown = false;
    uitest::WhenMessageBoxShows([&](QMessageBox& box) {
        bShown = true;
        uitest::DismissMessageBox(box);
    });
    EXPECT_EQ(AfxMessageBox("real"), IDOK);
    // IDOK alone would not prove that a real box appeared, since a handler can answer without one;
    // the flag set in the callback does.
    EXPECT_TRUE(bShown);
}

} // namespace
