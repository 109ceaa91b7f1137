/*
 * Gives a window handle its behaviour on top of the Qt widget behind it and the CWnd object that
 * stands for it. Shown, enabled and style state is read from the widget at each call, and calls
 * that can move the focus apply the deferred updates first. Notices, focus events and wheel events
 * go up to the dialog host. The free functions at the end map widgets to handles and back.
 */
#include "private/QtWindow.h"

#include <QApplication>
#include <QFontMetrics>

#include <afx/ui/QtBridge.h>
#include <afx/ui/WindowStyles.h>

#include "private/DeferredUpdates.h"
#include "private/DialogHost.h"

HWND__::~HWND__()
{
    CDeferredUpdates::Remove(this);
}

CWnd* HWND__::Object()
{
    if (m_pPermanent)
        return m_pPermanent;
    // The temporary object is made at the first request and reused after that.
    if (!m_pTemporary) {
        m_pTemporary = NewTemporary();
        m_pTemporary->m_hWnd = this;
    }
    return m_pTemporary.get();
}

std::unique_ptr<CWnd> HWND__::NewTemporary() const
{
    return std::make_unique<CWnd>();
}

void HWND__::Place(const QRect& rect, const QFontMetrics&)
{
    if (QWidget* pWidget = Widget())
        pWidget->setGeometry(rect);
}

bool HWND__::IsDialog() const
{
    return m_pHost->DialogWindow() == this;
}

DWORD HWND__::CurrentStyle() const
{
    // The stored visible and disabled bits are masked out and taken from the widget, so a control
    // disabled after its creation reports WS_DISABLED. Without a widget neither bit is set.
    DWORD dwStyle = m_dwStyle & ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED);
    if (QWidget* pWidget = Widget()) {
        if (!pWidget->isHidden())
            dwStyle |= WS_VISIBLE;
        if (!pWidget->isEnabled())
            dwStyle |= WS_DISABLED;
    }
    return dwStyle;
}

bool HWND__::IsEnabled() const
{
    QWidget* pWidget = Widget();
    return pWidget && pWidget->isEnabled();
}

bool HWND__::Enable(bool bEnable)
{
    QWidget* pWidget = Widget();
    if (!pWidget)
        return false;
    const bool bWasDisabled = !pWidget->isEnabled();
    // Disabling the focus control moves the focus; the caret of each field
    // is placed as it would have been with the focus where it was.
    CDeferredUpdates::ApplyAll();
    pWidget->setEnabled(bEnable);
    return bWasDisabled;
}

bool HWND__::IsShown() const
{
    QWidget* pWidget = Widget();
    // isHidden is the widget's own flag: a control in a dialog that is not on screen yet counts as
    // shown here, but not in IsVisible.
    return pWidget && !pWidget->isHidden();
}

bool HWND__::IsVisible() const
{
    QWidget* pWidget = Widget();
    return pWidget && pWidget->isVisible();
}

void HWND__::Show(bool bShow)
{
    if (QWidget* pWidget = Widget()) {
        CDeferredUpdates::ApplyAll();
        pWidget->setVisible(bShow);
    }
}

void HWND__::TakeFocus()
{
    if (QWidget* pWidget = Widget()) {
        // What the handler set so far is shown with the focus where it was.
        CDeferredUpdates::ApplyAll();
        pWidget->setFocus(Qt::OtherFocusReason);
    }
}

void HWND__::Notify(UINT nCode)
{
    m_pHost->SendCommand(m_nId, nCode, this);
}

void HWND__::WidgetFocusEvent(bool bIn, Qt::FocusReason reason)
{
    m_pHost->FocusEvent(this, bIn, reason);
}

bool HWND__::RouteWheel(QWheelEvent* e)
{
    return m_pHost->RouteWheel(this, e);
}

void HWND__::Release()
{
    CDeferredUpdates::Remove(this);
    if (auto* pLink = dynamic_cast<CWidgetLink*>(Widget()))
        pLink->Unlink();
    if (m_pPermanent) {
        m_pPermanent->m_hWnd = nullptr;
        m_pPermanent = nullptr;
    }
    if (m_pTemporary)
        m_pTemporary->m_hWnd = nullptr;
}

HWND__* AfxWindowOfWidget(const QWidget* pWidget)
{
    for (const QWidget* p = pWidget; p; p = p->parentWidget()) {
        // The nearest linked ancestor wins, so the line edit inside a combo box maps to the combo
        // box. A top-level widget is still tested before the walk stops.
        if (const auto* pLink = dynamic_cast<const CWidgetLink*>(p))
            return pLink->Window();
        if (p->isWindow())
            break;
    }
    return nullptr;
}

HWND__* AfxFocusWindow()
{
    return AfxWindowOfWidget(QApplication::focusWidget());
}

QWidget* AfxWidgetFromHandle(HWND hWnd)
{
    return hWnd ? hWnd->Widget() : nullptr;
}

HWND AfxHandleFromWidget(const QWidget* pWidget)
{
    return AfxWindowOfWidget(pWidget);
}
