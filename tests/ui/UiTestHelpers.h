// Helpers for tests that run dialogs of the layer with real Qt events.
//
// A modal run blocks in DoModal, and a handler that opens a message box
// blocks in the box's own loop, so a test acts from timers that fire inside
// those loops:
//
//   uitest::RunModal(dlg, [&](QDialog& window) {
//       uitest::WhenMessageBoxShows([&](QMessageBox& box) {
//           text = box.text();
//           uitest::DismissMessageBox(box);      // a real key click on the box
//       });
//       QTest::keyClick(uitest::Widget(dlg, IDC_EDIT4), Qt::Key_Tab);  // opens the box
//       ...
//       QTest::keyClick(&window, Qt::Key_Escape);
//   });
//
// Tests run on the offscreen platform (QT_QPA_PLATFORM=offscreen).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <afx/afxwin.h>
#include <afx/ui/QtBridge.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace uitest {

// What the program writes to standard error while fn runs.
inline std::string StandardErrorOf(const std::function<void()>& fn)
{
    std::fflush(stderr);
    char szPath[] = "/tmp/tolvane-stderr-XXXXXX";
    const int fd = mkstemp(szPath);
    const int saved = dup(2);
    dup2(fd, 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(szPath);
    return text;
}

// Calls fn every 10 ms from the running event loop (whichever loop runs)
// until it returns true, or gives up after timeoutMs with onTimeout().
inline void PollUntil(std::function<bool()> fn, int timeoutMs, std::function<void()> onTimeout)
{
    auto* pTimer = new QTimer(qApp);  // owned by the application; deletes itself when done
    auto nElapsed = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [=]() {
        *nElapsed += 10;
        bool bDone = false;
        if (*nElapsed > timeoutMs) {
            if (onTimeout)
                onTimeout();
            bDone = true;
        } else {
            bDone = fn();
        }
        if (bDone) {
            pTimer->stop();
            pTimer->deleteLater();
        }
    });
    pTimer->start(10);
}

// The Qt widget of the dialog's control nId (null when there is none).
inline QWidget* Widget(const CWnd& dlg, int nId)
{
    CWnd* pControl = dlg.GetDlgItem(nId);
    return pControl ? AfxWidgetFromHandle(pControl->GetSafeHwnd()) : nullptr;
}

template <class TWidget>
TWidget* Control(const CWnd& dlg, int nId)
{
    return qobject_cast<TWidget*>(Widget(dlg, nId));
}

inline QDialog* DialogWidget(const CWnd& dlg)
{
    return qobject_cast<QDialog*>(AfxWidgetFromHandle(dlg.GetSafeHwnd()));
}

// The message box that is the active modal window, if any.
inline QMessageBox* ActiveMessageBox()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Calls fn(box) once a message box has come up, from inside its own loop.
inline void WhenMessageBoxShows(std::function<void(QMessageBox&)> fn, int timeoutMs = 5000)
{
    PollUntil(
        [fn]() {
            QMessageBox* pBox = ActiveMessageBox();
            if (!pBox || !pBox->isVisible())
                return false;
            fn(*pBox);
            return true;
        },
        timeoutMs, [] { ADD_FAILURE() << "no message box came up"; });
}

// Dismisses the box with a real key press on the widget that has its focus
// (its default button): Return, or the key given.
inline void DismissMessageBox(QMessageBox& box, Qt::Key key = Qt::Key_Return)
{
    QWidget* pTarget = QApplication::focusWidget();
    if (!pTarget || pTarget->window() != &box)
        pTarget = box.defaultButton() ? static_cast<QWidget*>(box.defaultButton()) : &box;
    QTest::keyClick(pTarget, key);
}

// The texts of the box's buttons, in order.
inline std::vector<std::string> ButtonTexts(const QMessageBox& box)
{
    std::vector<std::string> texts;
    for (QAbstractButton* pButton : box.buttons())
        texts.push_back(pButton->text().toStdString());
    return texts;
}

// Runs the dialog modally; script(window) runs once the dialog is shown and
// active. If the dialog is still up timeoutMs later, the test fails and the
// run is ended with -2 (closing any box that is up).
inline INT_PTR RunModal(CDialog& dlg, std::function<void(QDialog&)> script, int timeoutMs = 10000)
{
    auto pState = std::make_shared<std::pair<bool, bool>>(false, false);  // script ran, run over
    PollUntil(
        [&dlg, script, pState]() {
            if (pState->second)
                return true;
            QDialog* pWindow = DialogWidget(dlg);
            if (!pWindow || !pWindow->isVisible() || !pWindow->isActiveWindow())
                return false;
            pState->first = true;
            script(*pWindow);
            return true;
        },
        timeoutMs, [] { ADD_FAILURE() << "the dialog did not come up active"; });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&dlg]() {
        ADD_FAILURE() << "the dialog was still up after the script";
        while (QMessageBox* pBox = ActiveMessageBox())
            pBox->reject();
        dlg.EndDialog(-2);
    });
    watchdog.start(timeoutMs);
    // Marks the run over also when DoModal raises, so that the script never
    // runs in a later dialog.
    struct CRunOver {
        std::shared_ptr<std::pair<bool, bool>> pState;
        ~CRunOver() { pState->second = true; }
    } runOver{pState};
    const INT_PTR nResult = dlg.DoModal();
    if (!pState->first)
        ADD_FAILURE() << "the dialog ended before the script ran";
    return nResult;
}

// Processes events until pred() holds or timeoutMs passes; returns pred().
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 2000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

// Types text that QTest::keyClicks cannot send (it sends Latin-1 only): a
// committed input-method string, as a Chinese input method delivers it.
inline void CommitText(QWidget* pWidget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(pWidget, &event);
}

// ---------------------------------------------------------------------------
// Dialog templates in memory.

inline CDialogItemTemplate Item(const char* pszClass, WORD wId, DWORD dwStyle, short x, short y, short cx, short cy,
                                const char* pszText = "")
{
    CDialogItemTemplate item;
    item.strClass = pszClass;
    item.wId = wId;
    item.dwStyle = dwStyle | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.strText = pszText;
    return item;
}

// A modal dialog template with its own font, "System" 10 points.
inline CDialogTemplate Template(const char* pszCaption, short cx, short cy, std::vector<CDialogItemTemplate> items)
{
    CDialogTemplate tmpl;
    tmpl.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    tmpl.cx = cx;
    tmpl.cy = cy;
    tmpl.strCaption = pszCaption;
    tmpl.wPointSize = 10;
    tmpl.strFaceName = "System";
    tmpl.items = std::move(items);
    return tmpl;
}

// A list-data record that adds a GB2312 text to combo box wId.
inline CDlgInitEntry ComboItem(WORD wId, const std::string& gb2312)
{
    CDlgInitEntry entry;
    entry.wControlId = wId;
    entry.wMessage = CB_ADDSTRING_DLGINIT;
    entry.data = gb2312 + std::string(1, '\0');
    return entry;
}

// Replaces AfxMessageBox's handler for the life of the object and records
// what would have been shown.
class CMessageBoxRecorder {
public:
    struct CShown {
        std::string text;
        std::string caption;
        UINT nType;
    };
    explicit CMessageBoxRecorder(int nResult = IDOK)
    {
        m_previous = AfxSetMessageBoxHandler([this, nResult](const CString& text, const CString& caption, UINT nType) {
            m_shown.push_back({text.str(), caption.str(), nType});
            return nResult;
        });
    }
    ~CMessageBoxRecorder() { AfxSetMessageBoxHandler(std::move(m_previous)); }
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;
    const std::vector<CShown>& Shown() const { return m_shown; }

private:
    AfxMessageBoxHandler m_previous;
    std::vector<CShown> m_shown;
};

} // namespace uitest

namespace uitest {

// One notch of the mouse wheel over the middle of pWidget, delivered as the
// platform delivers it: to the widget under the pointer. notches < 0 turns
// the wheel towards the user (down a list).
inline void WheelOver(QWidget* pWidget, int notches = -1)
{
    const QPointF local(pWidget->width() / 2.0, pWidget->height() / 2.0);
    QWheelEvent event(local, pWidget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWidget, &event);
}

} // namespace uitest
