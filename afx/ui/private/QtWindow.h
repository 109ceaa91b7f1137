// The layer's windows over Qt Widgets: the window object that every control
// and the dialog have, and the adapter templates that tie it to its widget.
// Private to libafx: the public headers name a window only by its opaque HWND.
//
// Every window has two halves, as in other class-library ports to Qt:
// - the window object (HWND__, through CQtWindow<TWidget, ...>) owns the
//   control's state as the class library sees it, makes the temporary C*
//   object of its kind, and turns what its widget does into notifications,
//   all of which leave through HWND__::Notify;
// - the widget (CQtControl<TWidget>) links back to its window, lets it see
//   each event first, reports focus changes and routes wheel input.
#pragma once

#include <QFocusEvent>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWheelEvent>
#include <QWidget>

#include <afx/core/CodePage.h>
#include <afx/ui/CWnd.h>

#include <memory>
#include <utility>

class CDialogHost;
class QFontMetrics;

// A text of the program as Qt shows it. Text that is not UTF-8, or holds a
// zero byte, is shown readably (AfxReadableText: GB2312 decoded, else bytes
// as \xHH), never as replacement characters nor cut at the zero.
inline QString AfxToQString(const CString& s)
{
    if (!AfxIsPlainText(s.str())) {
        const CString readable = AfxReadableText(s.str());
        return QString::fromUtf8(readable.GetString(), readable.GetByteLength());
    }
    return QString::fromUtf8(s.GetString(), s.GetByteLength());
}
inline QString AfxToQString(LPCTSTR psz)
{
    return AfxToQString(CString(psz));
}
inline CString AfxFromQString(const QString& s)
{
    return CString(s.toStdString());
}

// A window of the layer: the dialog or one of its controls.
struct HWND__ {
public:
    HWND__(CDialogHost* pHost, int nId, DWORD dwStyle) : m_pHost(pHost), m_nId(nId), m_dwStyle(dwStyle) {}
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    // The window's widget; null once the dialog has been taken down.
    virtual QWidget* Widget() const = 0;
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& str) = 0;
    // Called before the widget handles any event, so that the widget always
    // works on current data (a combo box hands over its batched items).
    virtual void BeforeWidgetEvent() {}
    // Hands the state that a handler set, and the widget does not show yet,
    // to the widget (see DeferredUpdates.h).
    virtual void ApplyDeferred() {}
    // Called when the window gains or loses the focus within its dialog.
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    // Puts the widget on its rectangle of the dialog, in pixels; fm measures
    // the dialog font. A combo box's rectangle includes its dropped list.
    virtual void Place(const QRect& rect, const QFontMetrics& fm);
    // The push button that Enter presses when no other button has the focus.
    virtual bool IsDefaultButton() const { return false; }
    // Unlinks the widget and the objects; the widget is about to go.
    virtual void Release();

    CDialogHost* Host() const { return m_pHost; }
    int Id() const { return m_nId; }
    // The style the template gave the window.
    DWORD Style() const { return m_dwStyle; }
    // The style as it is now: WS_VISIBLE and WS_DISABLED follow the widget.
    DWORD CurrentStyle() const;
    bool IsDialog() const;

    // The object attached to this window, if any, else a temporary one.
    CWnd* Object();
    CWnd* m_pPermanent = nullptr;

    bool IsEnabled() const;
    // Returns whether the window was disabled before.
    bool Enable(bool bEnable);
    // Shown by its own state (WS_VISIBLE), whether or not its dialog is.
    bool IsShown() const;
    // Shown and inside a shown dialog.
    bool IsVisible() const;
    void Show(bool bShow);
    void TakeFocus();

    // Sends nCode from this control to the dialog as a WM_COMMAND.
    void Notify(UINT nCode);
    // Reports a focus event of the widget to the dialog's focus tracking.
    void WidgetFocusEvent(bool bIn, Qt::FocusReason reason);
    // Wheel input goes to the control that has the focus, wherever the
    // pointer is, as the platform sends it. True when the event was routed
    // away from this window (or dropped), false when this window takes it.
    bool RouteWheel(QWheelEvent* e);

protected:
    // A temporary object of the class that matches the control's kind.
    virtual std::unique_ptr<CWnd> NewTemporary() const;

private:
    CDialogHost* m_pHost;
    int m_nId;
    DWORD m_dwStyle;
    std::unique_ptr<CWnd> m_pTemporary;
};

// The window of the layer that has the keyboard focus; null when none has.
HWND__* AfxFocusWindow();

// The link from a widget back to its window; null once released.
class CWidgetLink {
public:
    explicit CWidgetLink(HWND__* pWindow) : m_pWindow(pWindow) {}
    virtual ~CWidgetLink() = default;
    HWND__* Window() const { return m_pWindow; }
    void Unlink() { m_pWindow = nullptr; }

protected:
    HWND__* m_pWindow;
};

// The window that a widget (or the nearest of its ancestors inside the same
// top-level window) belongs to; null for widgets outside the layer.
HWND__* AfxWindowOfWidget(const QWidget* pWidget);

// The widget half: a Qt widget class whose events its window sees first.
template <class TWidget>
class CQtControl : public TWidget, public CWidgetLink {
public:
    template <class... TArgs>
    explicit CQtControl(HWND__* pWindow, TArgs&&... args)
        : TWidget(std::forward<TArgs>(args)...), CWidgetLink(pWindow)
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (m_pWindow) {
            m_pWindow->BeforeWidgetEvent();
            if (e->type() == QEvent::Wheel && m_pWindow->RouteWheel(static_cast<QWheelEvent*>(e)))
                return true;
        }
        return TWidget::event(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        TWidget::focusInEvent(e);
        if (m_pWindow)
            m_pWindow->WidgetFocusEvent(true, e->reason());
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        TWidget::focusOutEvent(e);
        if (m_pWindow)
            m_pWindow->WidgetFocusEvent(false, e->reason());
    }
};

// The window half of one kind of window: its widget of class TWidget, the
// C* class (TObject) of its temporary objects, and its text, which the
// widget keeps and pfnGet and pfnSet read and write.
template <class TWidget, class TObject, auto pfnGet = &TWidget::text, auto pfnSet = &TWidget::setText>
class CQtWindow : public HWND__ {
public:
    QWidget* Widget() const override { return m_pWidget; }
    CString GetText() const override { return m_pWidget ? AfxFromQString((m_pWidget.data()->*pfnGet)()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pWidget)
            (m_pWidget.data()->*pfnSet)(AfxToQString(str));
    }

protected:
    CQtWindow(CDialogHost* pHost, int nId, DWORD dwStyle) : HWND__(pHost, nId, dwStyle) {}

    // Makes the widget: the adapter TAdapter (CQtControl of TWidget or of a
    // class derived from it), constructed with args after the link.
    template <class TAdapter = CQtControl<TWidget>, class... TArgs>
    TAdapter* CreateWidget(TArgs&&... args)
    {
        auto* pWidget = new TAdapter(this, std::forward<TArgs>(args)...);
        m_pWidget = pWidget;
        return pWidget;
    }
    TWidget* QtWidget() const { return m_pWidget.data(); }
    std::unique_ptr<CWnd> NewTemporary() const override { return std::make_unique<TObject>(); }

private:
    QPointer<TWidget> m_pWidget;
};
