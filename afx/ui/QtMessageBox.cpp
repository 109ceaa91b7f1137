// Message boxes drawn with Qt: CWnd::MessageBox, and AfxMessageBox whenever
// a Qt application exists.
#include "private/QtMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <afx/core/MessageBox.h>
#include <afx/core/Trace.h>

#include "private/DeferredUpdates.h"
#include "private/QtWindow.h"
#include "private/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include <cstdio>
#include <vector>

namespace {

const UINT kDefButtonMask = 0x00000F00u;  // MB_DEFBUTTON1 0, MB_DEFBUTTON2 0x100, MB_DEFBUTTON3 0x200
const UINT kAbortRetryIgnore = 2;
const UINT kYesNoCancel = 3;
const UINT kRetryCancel = 5;

struct CBoxButton {
    const char* pszText;  // the desk's Chinese button texts
    int nId;
    QMessageBox::ButtonRole role;
};

std::vector<CBoxButton> ButtonsFor(UINT nType)
{
    static const CBoxButton ok = {"\xe7\xa1\xae\xe5\xae\x9a", IDOK, QMessageBox::AcceptRole};          // 确定
    static const CBoxButton cancel = {"\xe5\x8f\x96\xe6\xb6\x88", IDCANCEL, QMessageBox::RejectRole};  // 取消
    static const CBoxButton yes = {"\xe6\x98\xaf", IDYES, QMessageBox::YesRole};                      // 是
    static const CBoxButton no = {"\xe5\x90\xa6", IDNO, QMessageBox::NoRole};                         // 否
    static const CBoxButton abort = {"\xe4\xb8\xad\xe6\xad\xa2", IDABORT, QMessageBox::RejectRole};   // 中止
    static const CBoxButton retry = {"\xe9\x87\x8d\xe8\xaf\x95", IDRETRY, QMessageBox::AcceptRole};   // 重试
    static const CBoxButton ignore = {"\xe5\xbf\xbd\xe7\x95\xa5", IDIGNORE, QMessageBox::AcceptRole}; // 忽略
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case kAbortRetryIgnore: return {abort, retry, ignore};
    case kYesNoCancel: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case kRetryCancel: return {retry, cancel};
    default: return {ok};
    }
}

QMessageBox::Icon IconFor(UINT nType)
{
    switch (nType & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Gives the activation back to pWindow and the focus to pFocus. The window
// manager of a real X session takes its time, so wait for it a little,
// without taking user input meanwhile.
void Reactivate(QWidget* pWindow, QWidget* pFocus)
{
    if (!pWindow || !pWindow->isVisible())
        return;
    pWindow->activateWindow();
    pWindow->raise();
    QPointer<QWidget> pGuard(pWindow);
    QElapsedTimer timer;
    timer.start();
    while (pGuard && !pGuard->isActiveWindow() && timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!pGuard->isActiveWindow())
            QThread::msleep(5);
    }
    if (!pGuard)
        return;
    if (pFocus && pFocus->window() == pGuard && pFocus->isVisible() && pFocus->isEnabled() &&
        QApplication::focusWidget() != pFocus)
        pFocus->setFocus(Qt::ActiveWindowFocusReason);
}

// A message box as the platform frames it: fixed in size, with only the
// close of its system menu, centred on the window that owns it (or on the
// screen) and kept on the screen.
class CQtMessageBox : public QMessageBox {
public:
    CQtMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* pOwner)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton, pOwner)
    {
        setWindowFlags(AfxModalFrameFlags(true));
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        // QMessageBox settles its size when it is shown; place it after that.
        QMessageBox::showEvent(e);
        const QWidget* pOwner = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen* pScreen = pOwner ? pOwner->screen() : QGuiApplication::primaryScreen();
        const QRect area = pScreen ? pScreen->availableGeometry() : QRect();
        QRect box(QPoint(), size());
        box.moveCenter(pOwner ? pOwner->geometry().center() : area.center());
        if (area.isValid()) {
            box.moveRight(std::min(box.right(), area.right()));
            box.moveBottom(std::min(box.bottom(), area.bottom()));
            box.moveLeft(std::max(box.left(), area.left()));
            box.moveTop(std::max(box.top(), area.top()));
        }
        move(box.topLeft());
        AfxDeclareModalFrame(this, true);
    }
};

// AfxMessageBox's handler while a Qt application exists: a real box owned by
// the dialog that runs now.
int UiMessageBox(const CString& strText, const CString& strCaption, UINT nType)
{
    auto* pApp = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!pApp || QThread::currentThread() != pApp->thread()) {
        std::fprintf(stderr, "%s: %s\n", strCaption.GetString(), strText.GetString());
        return IDOK;
    }
    QWidget* pOwner = QApplication::activeModalWidget();
    if (!pOwner)
        pOwner = QApplication::activeWindow();
    return AfxShowQtMessageBox(pOwner, strText, strCaption, nType);
}

// Installed when the application object is constructed, unless a handler of
// the program's own (a test's) is in place already.
void InstallUiMessageBox()
{
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler(UiMessageBox);
    if (previous)
        AfxSetMessageBoxHandler(std::move(previous));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallUiMessageBox)

int AfxShowQtMessageBox(QWidget* pOwner, const CString& strText, const CString& strCaption, UINT nType)
{
    // The form behind the box shows what the handler has set so far.
    const CDeferredUpdates::CModalLoop loop;
    QPointer<QWidget> pActive = QApplication::activeWindow();
    QPointer<QWidget> pFocus = QApplication::focusWidget();
    QWidget* pOwnerWindow = pOwner ? pOwner->window() : nullptr;
    if (!pActive)
        pActive = pOwnerWindow;

    CQtMessageBox box(IconFor(nType), AfxToQString(strCaption), AfxToQString(strText), pOwnerWindow);
    box.setTextFormat(Qt::PlainText);  // a driver's message is shown as it is, never as markup
    if (pOwnerWindow)
        box.setFont(pOwnerWindow->font());

    const std::vector<CBoxButton> buttons = ButtonsFor(nType);
    std::vector<QPushButton*> qtButtons;
    for (const CBoxButton& button : buttons)
        qtButtons.push_back(box.addButton(QString::fromUtf8(button.pszText), button.role));
    const size_t nDefault = std::min<size_t>((nType & kDefButtonMask) >> 8, qtButtons.size() - 1);
    box.setDefaultButton(qtButtons[nDefault]);
    // Escape and the close box choose Cancel, or OK when OK is the only
    // button; a Yes/No box must be answered.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].nId == IDCANCEL || (buttons.size() == 1 && buttons[i].nId == IDOK))
            box.setEscapeButton(qtButtons[i]);
    }

    {
        // Under a wait cursor the box still has the usual one, as on the platform.
        const bool bWaiting = QApplication::overrideCursor() != nullptr;
        if (bWaiting)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        box.exec();
        if (bWaiting)
            QApplication::restoreOverrideCursor();
    }
    int nResult = buttons.front().nId;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == qtButtons[i])
            nResult = buttons[i].nId;
    }
    Reactivate(pActive, pFocus);
    return nResult;
}

int AfxShowWindowMessageBox(HWND__* hOwner, const CString& strText, const CString& strCaption, UINT nType)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TRACE("CWnd::MessageBox without a user interface\n");
        return AfxMessageBox(strText.GetString(), nType);
    }
    return AfxShowQtMessageBox(hOwner ? hOwner->Widget() : nullptr, strText, strCaption, nType);
}
