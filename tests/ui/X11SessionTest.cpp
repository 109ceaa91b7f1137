// The dialog in a real X session: a virtual X server with a window manager
// (x11-session.sh starts both), keys sent through the X server with
// xdotool, so that activation and focus go through the window manager as on
// a desk.
#include "TestDialog.h"

#include <QProcess>
#include <QWidget>

namespace {

// Sends keys as the keyboard would, to the window that has the X focus.
void XKey(const char* pszKeys)
{
    EXPECT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", pszKeys}), 0) << pszKeys;
}

// The window that the window manager has made active.
WId XActiveWindow()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"getactivewindow"});
    if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0)
        return 0;
    return static_cast<WId>(xdotool.readAllStandardOutput().trimmed().toULongLong());
}

bool IsXActive(QWidget& window)
{
    return window.isActiveWindow() && XActiveWindow() == window.winId();
}

std::string FocusName()
{
    QWidget* pFocus = QApplication::focusWidget();
    return pFocus ? pFocus->objectName().toStdString() : "(none)";
}

TEST(X11Session, TheQtPlatformIsXcb)
{
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
}

TEST(X11Session, AfterAKillFocusBoxTheFocusIsWhereTabSentItAndTheDialogIsActive)
{
    CTestDialog dlg;
    int nRuns = 0;
    dlg.m_hooks["killfocus 201"] = [&] {
        ++nRuns;
        dlg.MessageBox("bad time", "notice", MB_OK);
    };
    bool bBoxWasActive = false;
    bool bActiveAfter = false;
    std::string focusAfter;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return IsXActive(window); }, 5000));
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            bBoxWasActive = uitest::WaitFor([&] { return IsXActive(box); }, 5000);
            XKey("Return");
        });
        XKey("Tab");
        uitest::WaitFor([&] { return nRuns == 1 && !uitest::ActiveMessageBox() && IsXActive(window); }, 5000);
        bActiveAfter = IsXActive(window);
        focusAfter = FocusName();
        dlg.EndDialog(IDOK);
    }, 30000);
    EXPECT_EQ(nRuns, 1);
    EXPECT_TRUE(bBoxWasActive);
    EXPECT_TRUE(bActiveAfter);
    EXPECT_EQ(focusAfter, "202");
    EXPECT_EQ(dlg.Count("killfocus 201"), 1);
    EXPECT_EQ(dlg.Count("setfocus 202"), 1);
}

TEST(X11Session, AfterABoxFromEnterTheFocusIsBackInTheField)
{
    CTestDialog dlg;
    dlg.m_hooks["clicked IDOK"] = [&] { dlg.MessageBox("refused"); };
    bool bActiveAfter = false;
    std::string focusAfter;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return IsXActive(window); }, 5000));
        XKey("Tab");
        ASSERT_TRUE(uitest::WaitFor([&] { return FocusName() == "202"; }, 5000));
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            uitest::WaitFor([&] { return IsXActive(box); }, 5000);
            XKey("Return");
        });
        XKey("Return");
        uitest::WaitFor([&] { return dlg.Count("clicked IDOK") == 1 && !uitest::ActiveMessageBox() && IsXActive(window); },
                        5000);
        bActiveAfter = IsXActive(window);
        focusAfter = FocusName();
        dlg.EndDialog(IDOK);
    }, 30000);
    EXPECT_EQ(dlg.Count("clicked IDOK"), 1);
    EXPECT_TRUE(bActiveAfter);
    EXPECT_EQ(focusAfter, "202");
    // The box changed the activation, not the focus within the dialog.
    EXPECT_EQ(dlg.Count("killfocus 202"), 0);
}

TEST(X11Session, TheWindowManagersCloseAndEscapeEndTheRunWithIdCancel)
{
    for (const char* pszKeys : {"alt+F4", "Escape"}) {
        SCOPED_TRACE(pszKeys);
        CPlainDialog dlg;
        const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
            ASSERT_TRUE(uitest::WaitFor([&] { return IsXActive(window); }, 5000));
            XKey(pszKeys);
        }, 30000);
        EXPECT_EQ(nResult, IDCANCEL);
    }
}

} // namespace
