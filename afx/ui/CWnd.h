// CWnd: a window of the dialog layer (a dialog or one of its controls), and
// the data exchange that attaches control members to a dialog's controls.
#pragma once

#include <afx/ui/CCmdTarget.h>

#include <utility>

// A window's handle. Opaque to every caller; the layer owns what it names.
struct HWND__;
typedef HWND__* HWND;

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8

// The two halves of a WM_COMMAND's wParam: the control id and the code.
#ifndef LOWORD
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFFu))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFFu))
#define MAKEWPARAM(lo, hi) \
    (static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(lo))) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#endif

class CDataExchange;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    // Releases the window if this object is still attached to one; the
    // window itself belongs to its dialog.
    ~CWnd() override;

    HWND m_hWnd;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to the window, or a temporary one of the control's
    // class that lives as long as the window; null for a null handle.
    static CWnd* FromHandle(HWND hWnd);
    // The object attached to the window; null when none is.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Attaches this object to a window that has no object attached yet.
    BOOL SubclassWindow(HWND hWnd);
    // Attaches this object to the control nID of pParent's window.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Detaches this object from its window and returns the window.
    HWND UnsubclassWindow();

    // An edit field's text, the text of a combo box's edit part (or the
    // selected item of one without), a button's or label's text, a dialog's
    // caption.
    void GetWindowText(CString& rString) const;
    void SetWindowText(LPCTSTR lpszString);
    // The same for a text's every byte: a stored text with a zero byte inside
    // is shown whole (the zero as \x00) and reads back as it was set.
    void SetWindowText(const CString& strString);
    // The length of that text in characters.
    int GetWindowTextLength() const;

    // A modal box owned by this window's dialog; returns the button chosen
    // (IDOK for MB_OK). Afterwards the dialog is active again with the focus
    // where it was. A null caption gives the application's name.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // The control nID of this window; null when there is none.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    DWORD GetStyle() const;

    // Gives this window the keyboard focus; returns the window that had it.
    CWnd* SetFocus();
    // The window of the layer that has the keyboard focus; null when none has.
    static CWnd* GetFocus();

    // Returns TRUE when the window was disabled before the call.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    // Returns TRUE when the window was visible before the call.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;

    // Called for each WM_COMMAND that reaches this window: a control's
    // notification (LOWORD id, HIWORD code, lParam the control's handle).
    // Dispatches it through the message map; TRUE when a handler took it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // FALSE: controls from members (dialog initialisation); TRUE: members
    // from controls. Runs DoDataExchange; FALSE when the exchange failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    // Called by UpdateData; binds control members with DDX_Control.
    virtual void DoDataExchange(CDataExchange* pDX);

    DECLARE_MESSAGE_MAP()

private:
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
};

// The context of one data exchange.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {
    }

    BOOL m_bSaveAndValidate;  // TRUE: members from controls
    CWnd* m_pDlgWnd;          // the dialog whose controls are exchanged
};

// Attaches rControl to the dialog's control nIDC, unless it is attached
// already. Raises CNotSupportedException when the dialog has no such control.
void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Raised for a request that the window or the control cannot carry out.
class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(CString strMessage) : m_strMessage(std::move(strMessage)) {}
    CString GetMessageText() const override { return m_strMessage; }

private:
    CString m_strMessage;
};
