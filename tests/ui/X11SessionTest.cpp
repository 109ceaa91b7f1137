// The dialog in a real X session: a virtual X server with a window manager
// (x11-session.sh starts both), keys sent through the X server with
// xdotool, so that activation and focus go through the window manager as on
// a desk.
#include "TestDialog.h"
#include "tests/support/Process.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include <QWidget>

namespace {

// Sends keys as the keyboard would, to the window that has the X focus.
void XKey(const char* pszKeys)
{
    EXPECT_EQ(tolvane::test::RunToEnd({"xdotool", "key", "--clearmodifiers", pszKeys}), 0) << pszKeys;
}

// The window that the window manager has made active.
WId XActiveWindow()
{
    int nExit = -1;
    const std::string out = tolvane::test::RunForOutput({"xdotool", "getactivewindow"}, {}, nExit);
    if (nExit != 0)
        return 0;
    return static_cast<WId>(std::strtoul(out.c_str(), nullptr, 10));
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

namespace {

// A property of a window as the X server holds it, in xprop's words.
std::string XProp(WId id, const char* pszProperty)
{
    int nExit = -1;
    return tolvane::test::RunForOutput({"xprop", "-id", std::to_string(id), pszProperty}, {}, nExit);
}

// The numbers of a property that xprop prints as "NAME(TYPE) = a, b, c".
std::vector<unsigned long> XPropNumbers(WId id, const char* pszProperty)
{
    std::vector<unsigned long> numbers;
    const std::string text = XProp(id, pszProperty);
    const size_t nEquals = text.find('=');
    if (nEquals == std::string::npos)
        return numbers;
    std::istringstream in(text.substr(nEquals + 1));
    std::string item;
    while (std::getline(in, item, ','))
        numbers.push_back(std::stoul(item, nullptr, 0));
    return numbers;
}

// What the window manager is told, and what it makes of it, for one window:
// a fixed size, and a frame that moves and closes and does nothing else.
void ExpectFixedModalFrame(QWidget& window)
{
    const WId id = window.winId();
    const std::string size = std::to_string(window.width()) + " by " + std::to_string(window.height());
    const std::string normalHints = XProp(id, "WM_NORMAL_HINTS");
    EXPECT_NE(normalHints.find("program specified minimum size: " + size), std::string::npos) << normalHints;
    EXPECT_NE(normalHints.find("program specified maximum size: " + size), std::string::npos) << normalHints;

    // Motif hints: functions move and close only; decorations border, title
    // and system menu, without a sizing handle or minimise and maximise boxes.
    const std::vector<unsigned long> motif = XPropNumbers(id, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u) << XProp(id, "_MOTIF_WM_HINTS");
    EXPECT_EQ(motif[0] & 3u, 3u);        // functions and decorations given
    EXPECT_EQ(motif[1], 0x04u | 0x20u);  // MWM_FUNC_MOVE | MWM_FUNC_CLOSE
    EXPECT_EQ(motif[2], 0x02u | 0x08u | 0x10u);  // MWM_DECOR_BORDER | TITLE | MENU

    // The window manager's own verdict. Openbox keeps minimising for every
    // window whatever the Motif hints say, so that is not asked here.
    const std::string actions = XProp(id, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
    for (const char* pszAction : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_EQ(actions.find(pszAction), std::string::npos) << pszAction << " in " << actions;
}

TEST(X11Session, TheDialogAndItsMessageBoxesHaveFixedModalFramesAndTheBoxIsCentredOnTheDialog)
{
    CTestDialog dlg;
    dlg.m_hooks["clicked IDOK"] = [&] {
        dlg.MessageBox("\xe5\x94\xa4\xe9\x86\x92\xe6\x97\xb6\xe9\x97\xb4\xe6\xa0\xbc\xe5\xbc\x8f\xe4\xb8\x8d\xe5\xaf\xb9\xef\xbc\x81",  // 唤醒时间格式不对！
                       "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf", MB_OK);  // 提示信息
    };
    bool bBoxChecked = false;
    uitest::RunModal(dlg, [&](QDialog& window) {
        ASSERT_TRUE(uitest::WaitFor([&] { return IsXActive(window); }, 5000));
        {
            SCOPED_TRACE("the dialog");
            ExpectFixedModalFrame(window);
        }
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            uitest::WaitFor([&] { return IsXActive(box); }, 5000);
            SCOPED_TRACE("the message box");
            ExpectFixedModalFrame(box);
            const QPoint offset = box.geometry().center() - window.geometry().center();
            EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
            EXPECT_LE(box.width(), window.width());
            bBoxChecked = true;
            XKey("Return");
        });
        uitest::Control<QPushButton>(dlg, IDOK)->click();
        dlg.EndDialog(IDOK);
    }, 30000);
    EXPECT_TRUE(bBoxChecked);
}

} // namespace
