#include "private/DialogHost.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <afx/core/Trace.h>
#include <afx/ui/CDialog.h>
#include <afx/ui/WindowStyles.h>

#include "private/ButtonWindow.h"
#include "private/DeferredUpdates.h"
#include "private/StaticWindow.h"
#include "private/WindowClasses.h"
#include "private/WindowFrame.h"

#include <algorithm>

CDialogHost::CDialogHost(CDialog& rDialog, const CDialogTemplate& tmpl, QWidget* pOwner)
    : m_rDialog(rDialog), m_metrics(AfxDialogMetrics(tmpl))
{

    // A modal-frame dialog: its size is the template's, and its frame offers
    // only the system menu's close.
    const bool bCloseBox = (tmpl.dwStyle & WS_SYSMENU) != 0;
    const Qt::WindowFlags flags = AfxModalFrameFlags(bCloseBox);
    auto pWindow = std::make_unique<CDialogWindow>(this, tmpl.dwStyle);
    m_pQtDialog = pWindow->CreateDialog(pOwner ? pOwner->window() : nullptr, flags);
    m_windows.push_back(std::move(pWindow));

    m_pQtDialog->setObjectName(QStringLiteral("dialog"));
    m_pQtDialog->setFont(m_metrics.font);
    m_pQtDialog->setWindowTitle(AfxToQString(tmpl.strCaption));
    m_pQtDialog->setFixedSize(m_metrics.ToPixelsX(tmpl.cx), m_metrics.ToPixelsY(tmpl.cy));
    if (!tmpl.strMenu.IsEmpty())
        TRACE("dialog \"%s\": menus are not drawn by the dialog layer\n", tmpl.strCaption.GetString());

    // The position is in dialog units from the owner's client area (or the
    // screen); DS_CENTER centres the dialog instead.
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    if (pOwner && !(tmpl.dwStyle & DS_ABSALIGN))
        area = pOwner->window()->geometry();
    if (tmpl.dwStyle & (DS_CENTER | DS_CENTERMOUSE)) {
        QRect frame(QPoint(), m_pQtDialog->size());
        frame.moveCenter(area.center());
        m_pQtDialog->move(frame.topLeft());
    } else {
        m_pQtDialog->move(area.topLeft() + QPoint(m_metrics.ToPixelsX(tmpl.x), m_metrics.ToPixelsY(tmpl.y)));
    }

    CreateControls(tmpl);
}

void CDialogHost::CreateControls(const CDialogTemplate& tmpl)
{
    const QFontMetrics fm(m_metrics.font);
    QWidget* pPrevTab = nullptr;
    for (const CDialogItemTemplate& item : tmpl.items) {
        std::unique_ptr<HWND__> pWindow = AfxFindWindowClass(item.strClass)(this, item, m_pQtDialog.get());
        if (pWindow->IsDefaultButton() && m_nDefaultButtonId == 0)
            m_nDefaultButtonId = item.wId;

        QWidget* pWidget = pWindow->Widget();
        pWidget->setObjectName(QString::number(item.wId));
        pWindow->Place(m_metrics.ToPixels(item.x, item.y, item.cx, item.cy), fm);
        pWidget->setEnabled(!(item.dwStyle & WS_DISABLED));
        pWidget->setVisible((item.dwStyle & WS_VISIBLE) != 0);

        // Template order is tab order; WS_TABSTOP decides whether Tab stops.
        if (pWidget->focusPolicy() != Qt::NoFocus) {
            pWidget->setFocusPolicy((item.dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            if (pPrevTab)
                QWidget::setTabOrder(pPrevTab, pWidget);
            pPrevTab = pWidget;
        }
        m_windows.push_back(std::move(pWindow));
    }

    // A label's mnemonic moves the focus to the next control with a tab stop.
    for (size_t i = 1; i < m_windows.size(); ++i) {
        auto* pStatic = dynamic_cast<CStaticWindow*>(m_windows[i].get());
        if (!pStatic || !pStatic->HasMnemonic())
            continue;
        for (size_t j = i + 1; j < m_windows.size(); ++j) {
            if (m_windows[j]->Style() & WS_TABSTOP) {
                pStatic->SetBuddy(m_windows[j]->Widget());
                break;
            }
        }
    }
}

CDialogHost::~CDialogHost()
{
    m_bReleased = true;
    for (auto& pWindow : m_windows)
        pWindow->Release();
    m_pQtDialog.reset();
    m_windows.clear();
}

HWND__* CDialogHost::FindControl(int nId) const
{
    for (size_t i = 1; i < m_windows.size(); ++i) {
        if (m_windows[i]->Id() == nId)
            return m_windows[i].get();
    }
    return nullptr;
}

void CDialogHost::FocusFirstTabStop()
{
    for (size_t i = 1; i < m_windows.size(); ++i) {
        QWidget* pWidget = m_windows[i]->Widget();
        if ((m_windows[i]->Style() & WS_TABSTOP) && !pWidget->isHidden() && pWidget->isEnabled()) {
            pWidget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

int CDialogHost::Exec()
{
    if (!m_bEnded) {
        const CDeferredUpdates::CModalLoop loop;
        m_pQtDialog->exec();
    }
    return m_nResult;
}

void CDialogHost::EndModal(int nResult)
{
    m_nResult = nResult;
    if (m_bEnded)
        return;
    m_bEnded = true;
    if (m_pQtDialog->isVisible())
        m_pQtDialog->EndModal(nResult);
}

void CDialogHost::SendCommand(int nId, UINT nCode, HWND__* pFrom)
{
    if (m_bEnded || m_bReleased)
        return;
    // A handler that opens a modal box lets events through while the box is
    // up; the same notice from the same control must not run it again.
    const std::pair<int, UINT> key(nId, nCode);
    if (std::find(m_inFlight.begin(), m_inFlight.end(), key) != m_inFlight.end()) {
        TRACE("notification %#x from control %d dropped: its handler is still running\n", nCode, nId);
        return;
    }
    m_inFlight.push_back(key);
    struct CInFlight {
        std::vector<std::pair<int, UINT>>& list;
        std::pair<int, UINT> key;
        ~CInFlight() { list.erase(std::find(list.begin(), list.end(), key)); }
    } inFlight{m_inFlight, key};

    const CString strWhere = CString::FormatV("notification %#x from control %d", nCode, nId);
    RunHandler(strWhere.GetString(), [&] { m_rDialog.OnCommand(MAKEWPARAM(nId, nCode), reinterpret_cast<LPARAM>(pFrom)); });
}

bool CDialogHost::RunHandler(const char* pszWhere, const std::function<void()>& fn)
{
    try {
        const CDeferredUpdates::CHandlerScope scope;
        fn();
        return true;
    } catch (const CException& e) {
        TRACE("%s: %s: %s\n", pszWhere, e.GetRuntimeClass()->m_lpszClassName, e.GetMessageText().GetString());
        e.ReportError();
    } catch (...) {
        TRACE("%s: an exception that is no CException ends the dialog\n", pszWhere);
        if (!m_pException)
            m_pException = std::current_exception();
        EndModal(-1);
    }
    return false;
}

void CDialogHost::FocusEvent(HWND__* pWindow, bool bIn, Qt::FocusReason reason)
{
    if (m_bReleased)
        return;
    // A popup (a menu, a combo box's list) takes Qt's focus for a moment; an
    // inactive dialog keeps its focus control. Neither moves the focus
    // within the dialog.
    if (reason == Qt::PopupFocusReason)
        return;
    if (bIn) {
        if (m_pFocus == pWindow)
            return;
        HWND__* pOld = std::exchange(m_pFocus, pWindow);
        if (pOld)
            pOld->OnFocusLost();
        pWindow->OnFocusGained();
        return;
    }
    if (reason == Qt::ActiveWindowFocusReason || m_pFocus != pWindow)
        return;
    m_pFocus = nullptr;
    pWindow->OnFocusLost();
}

void CDialogHost::OnEnterKey()
{
    if (m_bEnded)
        return;
    // A focused push button is the one Enter presses.
    if (auto* pFocusButton = qobject_cast<QPushButton*>(QApplication::focusWidget())) {
        if (pFocusButton->window() == m_pQtDialog.get() && AfxWindowOfWidget(pFocusButton)) {
            pFocusButton->click();
            return;
        }
    }
    const int nId = m_nDefaultButtonId != 0 ? m_nDefaultButtonId : IDOK;
    HWND__* pButton = FindControl(nId);
    if (auto* pButtonWindow = dynamic_cast<CButtonWindow*>(pButton)) {
        if (!pButtonWindow->Press())
            QApplication::beep();
        return;
    }
    SendCommand(nId, BN_CLICKED, pButton);
}

void CDialogHost::OnEscapeKey()
{
    SendCommand(IDCANCEL, BN_CLICKED, FindControl(IDCANCEL));
}

void CDialogHost::OnCloseBox()
{
    HWND__* pCancel = FindControl(IDCANCEL);
    if (pCancel && pCancel->Widget() && !pCancel->IsEnabled()) {
        QApplication::beep();
        return;
    }
    SendCommand(IDCANCEL, BN_CLICKED, pCancel);
}

bool CDialogHost::RouteWheel(HWND__* pWindow, QWheelEvent* e)
{
    // Wheel input goes to the control that has the focus, wherever the
    // pointer is: a notch over a list that the operator is not working in
    // must not change it. A control without use for the wheel (an edit
    // field) lets it go, and it reaches the dialog, which drops it.
    if (pWindow == m_pFocus)
        return false;
    e->accept();
    if (m_bRoutingWheel || m_bReleased || !m_pFocus || !m_pFocus->Widget())
        return true;
    QWidget* pTarget = m_pFocus->Widget();
    QWheelEvent routed(pTarget->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                       e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source(),
                       e->pointingDevice());
    m_bRoutingWheel = true;
    QApplication::sendEvent(pTarget, &routed);
    m_bRoutingWheel = false;
    return true;
}
