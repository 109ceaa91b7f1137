// The layer's windows over Qt Widgets. Private to libafx: the public
// headers name a window only by its opaque HWND.
//
// Every control has the same shape: a window object (HWND__ and one class
// per kind) that owns the control's state as the class library sees it, and
// a Qt widget CQtControl<QtWidget> that links back to it. The window object
// turns what its widget does into notifications; all of them leave through
// HWND__::Notify, the one place where the dialog's message map is reached.
#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFont>
#include <QPointer>
#include <QString>

#include <afx/ui/CWnd.h>
#include <afx/ui/DialogTemplate.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDialog;
class CDialogHost;

inline QString AfxToQString(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetByteLength());
}
inline QString AfxToQString(LPCTSTR psz)
{
    return QString::fromUtf8(psz ? psz : "");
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
    // Called when the window gains or loses the focus within its dialog.
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}

    CDialogHost* Host() const { return m_pHost; }
    int Id() const { return m_nId; }
    DWORD Style() const { return m_dwStyle; }

    // The object attached to this window, if any, else a temporary one.
    CWnd* Object();
    CWnd* m_pPermanent = nullptr;

    // Sends nCode from this control to the dialog as a WM_COMMAND.
    void Notify(UINT nCode);
    // Reports a focus event of the widget to the dialog's focus tracking.
    void WidgetFocusEvent(bool bIn, Qt::FocusReason reason);
    // Unlinks the widget and the objects; the widget is about to go.
    virtual void Release();

protected:
    // A temporary object of the class that matches the control's kind.
    virtual std::unique_ptr<CWnd> NewTemporary() const;

private:
    CDialogHost* m_pHost;
    int m_nId;
    DWORD m_dwStyle;
    std::unique_ptr<CWnd> m_pTemporary;
};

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

// The adapter shape of every control.
template <class TWidget>
class CQtControl : public TWidget, public CWidgetLink {
public:
    CQtControl(HWND__* pWindow, QWidget* pParent) : TWidget(pParent), CWidgetLink(pWindow) {}

protected:
    bool event(QEvent* e) override
    {
        if (m_pWindow)
            m_pWindow->BeforeWidgetEvent();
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

// ---------------------------------------------------------------------------
// Combo boxes.

// The items that Qt shows: a copy of the window's list, handed over in one
// piece after a batch of changes.
class CComboItemModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Publish(std::vector<QString> items);

private:
    std::vector<QString> m_rows;
};

class CComboWindow;

class CQtComboBox : public CQtControl<QComboBox> {
public:
    CQtComboBox(CComboWindow* pWindow, QWidget* pParent);
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CComboWindow* ComboWindow() const;
};

// A combo box. The list lives here, sorted when the style asks for it; Qt's
// model receives it after each batch of changes (at the next event of the
// widget, the next call that needs Qt's state, or the next turn of the event
// loop), so that filling a list one AddString at a time costs one model
// reset instead of one insertion per item.
class CComboWindow : public HWND__ {
public:
    CComboWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    QWidget* Widget() const override { return m_pCombo; }
    CString GetText() const override;
    void SetText(const CString& str) override;
    void BeforeWidgetEvent() override { Flush(); }
    void Release() override;

    int AddString(const QString& str);
    int InsertString(int nIndex, const QString& str);
    int DeleteString(int nIndex);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_order.size()); }
    int GetCurSel();
    int SetCurSel(int nSelect);
    const QString* Item(int nIndex) const;
    int Find(int nStartAfter, const QString& str, bool bExact) const;

    bool IsEditable() const { return m_bEditable; }
    // Hands the batched changes to Qt's model, keeping the selection and the
    // editable text.
    void Flush();

    // Qt selects an item whose text equals the typed text when the edit part
    // finishes editing (Enter, leaving the box). That is no choice of the
    // user's: while it runs, no selection notice is sent and the selection
    // is put back.
    void WhileFinishingEdit(const std::function<void()>& fn);

protected:
    std::unique_ptr<CWnd> NewTemporary() const override;

private:
    void MarkChanged();
    void OnActivated();
    void OnTextEdited();
    void ClearSelectionKeepText();

    QPointer<CQtComboBox> m_pCombo;
    CComboItemModel* m_pModel = nullptr;  // owned by the widget
    bool m_bSorted;
    bool m_bEditable;
    const QString& At(int nIndex) const { return m_texts[static_cast<size_t>(m_order[static_cast<size_t>(nIndex)])]; }

    // The list: m_order[position] indexes the item's text in m_texts. Moving
    // small indices keeps an insertion cheap in a long list.
    std::vector<QString> m_texts;
    std::vector<int> m_order;
    size_t m_nDeleted = 0;     // texts in m_texts that no position uses
    bool m_bChanged = false;   // the list differs from what Qt shows
    int m_nPendingSel = -1;    // the selection while changes are pending
    int m_nFinishingEdit = 0;
};

// ---------------------------------------------------------------------------
// The dialog.

class CQtDialog : public CQtControl<QDialog> {
public:
    CQtDialog(HWND__* pWindow, QWidget* pOwner, Qt::WindowFlags flags);
    // Ends exec(); the only way the dialog closes.
    void EndModal(int nResult);

    void accept() override;
    void reject() override;
    void done(int nResult) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_bEnding = false;
};

// One modal run of a CDialog: the Qt dialog, its controls and their windows,
// the focus within the dialog, and the notifications under way.
class CDialogHost {
public:
    CDialogHost(CDialog& rDialog, const CDialogTemplate& tmpl, QWidget* pOwner);
    // Detaches every object from its window, then destroys the widgets.
    ~CDialogHost();
    CDialogHost(const CDialogHost&) = delete;
    CDialogHost& operator=(const CDialogHost&) = delete;

    HWND__* DialogWindow() const { return m_windows.front().get(); }
    HWND__* FindControl(int nId) const;
    CQtDialog* QtDialog() const { return m_pQtDialog.get(); }
    const QFont& Font() const { return m_font; }

    void FocusFirstTabStop();
    // Runs the dialog until EndModal; returns its result.
    int Exec();
    void EndModal(int nResult);
    bool IsEnded() const { return m_bEnded; }
    int Result() const { return m_nResult; }
    // An exception that escaped a handler during the run; it ends the run
    // and DoModal raises it again.
    std::exception_ptr TakeException() { return std::exchange(m_pException, nullptr); }

    // The one way into the dialog's message map for every notification.
    void SendCommand(int nId, UINT nCode, HWND__* pFrom);
    void FocusEvent(HWND__* pWindow, bool bIn, Qt::FocusReason reason);

    // Keys and the close box, as the dialog manager routes them.
    void OnEnterKey();
    void OnEscapeKey();
    void OnCloseBox();

private:
    void CreateControls(const CDialogTemplate& tmpl);

    CDialog& m_rDialog;
    QFont m_font;
    int m_nBaseX = 0;
    int m_nBaseY = 0;
    std::unique_ptr<CQtDialog> m_pQtDialog;
    std::vector<std::unique_ptr<HWND__>> m_windows;  // the dialog first, then the controls in template order
    int m_nDefaultButtonId = 0;
    HWND__* m_pFocus = nullptr;                      // the control that has the focus within the dialog
    std::vector<std::pair<int, UINT>> m_inFlight;    // notifications whose handlers are running
    bool m_bEnded = false;
    bool m_bReleased = false;
    int m_nResult = -1;
    std::exception_ptr m_pException;
};

// Shows a modal message box owned by pOwner's window (or no window) and
// returns the id of the button chosen. Afterwards the window that was
// active is active again, with the focus where it was.
int AfxShowQtMessageBox(QWidget* pOwner, const CString& strText, const CString& strCaption, UINT nType);
