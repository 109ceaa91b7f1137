/*
 * Ties a CWnd object to a window handle and passes its calls on to the window behind it. The tie
 * has two ends, m_hWnd here and m_pPermanent in the window, which SubclassWindow sets together and
 * UnsubclassWindow or the destructor undoes. Calls guarded by HasWindow give FALSE, zero, null or
 * an empty string on an unattached object. UpdateData runs the virtual DoDataExchange, where
 * DDX_Control attaches a dialog's members to its controls.
 */
#include <afx/ui/CWnd.h>

#include <afx/core/MessageBox.h>
#include <afx/core/Trace.h>

#include "private/DialogHost.h"
#include "private/QtMessageBox.h"
#include "private/QtWindow.h"

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// A call on an object that is attached to no window does nothing; the
// trace names the call so that the missing DDX_Control is easy to find.
bool HasWindow(const CWnd* pWnd, const char* pszCall)
{
    if (pWnd->m_hWnd)
        return true;
    TRACE("CWnd::%s: the object is attached to no window\n", pszCall);
    return false;
}

} // namespace

CWnd::CWnd() : m_hWnd(nullptr) {}

CWnd::~CWnd()
{
    // The window outlives this object, so its back pointer must go, or FromHandlePermanent would
    // return a destroyed object.
    if (m_hWnd && m_hWnd->m_pPermanent == this)
        m_hWnd->m_pPermanent = nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return hWnd ? hWnd->Object() : nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? hWnd->m_pPermanent : nullptr;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // These three refusals keep the tie one to one: a second object for the same window, or a
    // second window for the same object, leaves both ends as they were.
    if (!hWnd || m_hWnd || hWnd->m_pPermanent) {
        TRACE("CWnd::SubclassWindow: %s\n", !hWnd ? "no window" : m_hWnd ? "the object is attached already"
                                                                        : "the window has an object already");
        return FALSE;
    }
    m_hWnd = hWnd;
    hWnd->m_pPermanent = this;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    // Only the handle of the object found is used. If another object is already attached to that
    // control, SubclassWindow refuses it.
    CWnd* pControl = pParent ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    if (!pControl) {
        TRACE("CWnd::SubclassDlgItem: no control %u\n", nID);
        return FALSE;
    }
    return SubclassWindow(pControl->m_hWnd);
}

HWND CWnd::UnsubclassWindow()
{
    // Saved first, because the caller gets the handle after m_hWnd has been cleared.
    HWND hWnd = m_hWnd;
    if (hWnd && hWnd->m_pPermanent == this)
        hWnd->m_pPermanent = nullptr;
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = HasWindow(this, "GetWindowText") ? m_hWnd->GetText() : CString();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    if (HasWindow(this, "SetWindowText"))
        m_hWnd->SetText(CString(lpszString));
}

void CWnd::SetWindowText(const CString& strString)
{
    if (HasWindow(this, "SetWindowText"))
        m_hWnd->SetText(strString);
}

int CWnd::GetWindowTextLength() const
{
    return HasWindow(this, "GetWindowTextLength") ? m_hWnd->GetText().GetLength() : 0;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // There is no HasWindow check here: a null m_hWnd is passed on as it is. An empty caption
    // stays empty; only a null one is replaced.
    const CString strCaption = lpszCaption ? CString(lpszCaption) : AfxGetAppName();
    return AfxShowWindowMessageBox(m_hWnd, CString(lpszText), strCaption, nType);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (!HasWindow(this, "GetDlgItem"))
        return nullptr;
    // Only a dialog has child windows.
    if (!m_hWnd->IsDialog())
        return nullptr;
    return FromHandle(m_hWnd->Host()->FindControl(nID));
}

int CWnd::GetDlgCtrlID() const
{
    return HasWindow(this, "GetDlgCtrlID") ? m_hWnd->Id() : 0;
}

CWnd* CWnd::GetParent() const
{
    if (!HasWindow(this, "GetParent"))
        return nullptr;
    // A control's parent is the dialog that hosts it; a dialog itself reports none.
    return m_hWnd->IsDialog() ? nullptr : FromHandle(m_hWnd->Host()->DialogWindow());
}

DWORD CWnd::GetStyle() const
{
    return HasWindow(this, "GetStyle") ? m_hWnd->CurrentStyle() : 0;
}

CWnd* CWnd::SetFocus()
{
    // Must be read before TakeFocus, or the result could be this window itself. It is returned
    // even when this object has no window.
    CWnd* pPrevious = GetFocus();
    if (HasWindow(this, "SetFocus"))
        m_hWnd->TakeFocus();
    return pPrevious;
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(AfxFocusWindow());
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!HasWindow(this, "EnableWindow"))
        return FALSE;
    return m_hWnd->Enable(bEnable != FALSE);
}

BOOL CWnd::IsWindowEnabled() const
{
    return HasWindow(this, "IsWindowEnabled") && m_hWnd->IsEnabled();
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!HasWindow(this, "ShowWindow") || !m_hWnd->Widget())
        return FALSE;
    // Read before Show changes it, since the result tells the earlier state.
    const BOOL bWasVisible = m_hWnd->IsShown();
    if (m_hWnd->IsDialog()) {
        // Hiding a modal dialog would end Qt's run of it; only EndDialog may.
        TRACE("CWnd::ShowWindow: a modal dialog stays shown until EndDialog\n");
        return bWasVisible;
    }
    // Every command but SW_HIDE shows the window; the differences between the showing commands are
    // not passed on.
    m_hWnd->Show(nCmdShow != SW_HIDE);
    return bWasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return HasWindow(this, "IsWindowVisible") && m_hWnd->IsVisible();
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // For example, a wParam of 0x000103E9 gives control id 1001 and code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        // Only a CException is turned into FALSE; others pass through to the caller. Controls
        // attached before the throw stay attached, and a later UpdateData skips them.
        DoDataExchange(&dx);
    } catch (const CException& e) {
        // As the class library does: the exchange failed, say why.
        TRACE("UpdateData failed: %s\n", e.GetMessageText().GetString());
        e.ReportError(MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // UpdateData may run many times over the same members. Without this return the second run
    // would fail in SubclassWindow, which refuses an attached object, and so raise the exception.
    if (rControl.m_hWnd)
        return;
    if (!rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd))
        throw CNotSupportedException(CString::FormatV("DDX_Control: the dialog has no free control %d", nIDC));
}
