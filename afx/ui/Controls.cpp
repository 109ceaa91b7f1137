/*
 * Passes the calls of the control classes on to the windows behind them. Each call first turns
 * m_hWnd into the kind of window it needs, and when there is none it does nothing or gives 0,
 * FALSE, CB_ERR or an empty text. The combo box calls only check and convert their arguments;
 * sorting, searching and delayed updates happen in CComboWindow. Where a call takes either a
 * pointer or a CString, the pointer form ends at the first zero byte and refuses null.
 */
#include <afx/ui/Controls.h>

#include <afx/core/Trace.h>

#include "private/ButtonWindow.h"
#include "private/ComboWindow.h"
#include "private/EditWindow.h"

#include <climits>
#include <string>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

CStatic::~CStatic() = default;
CButton::~CButton() = default;
CEdit::~CEdit() = default;
CComboBox::~CComboBox() = default;

namespace {

// The window of the expected kind behind a control object, or null (with a
// trace line) when the object is attached to no such control, or to one
// whose dialog has been taken down.
template <class TWindow>
TWindow* WindowOf(HWND hWnd, const char* pszCall)
{
    // The cast of a null handle gives null, so an object never attached takes the same way out as
    // one attached to another kind of control.
    auto* pWindow = dynamic_cast<TWindow*>(hWnd);
    if (!pWindow || !pWindow->Widget()) {
        TRACE("%s: the object is attached to no such control\n", pszCall);
        return nullptr;
    }
    return pWindow;
}

CComboWindow* ComboWindow(HWND hWnd, const char* pszCall)
{
    // Tested here first so that a call that succeeds builds no string. On failure WindowOf repeats
    // the test, writes the trace and returns null; the temporary name lives until it has returned.
    auto* pWindow = dynamic_cast<CComboWindow*>(hWnd);
    if (pWindow && pWindow->Widget())
        return pWindow;
    // The call's full name is written only for the trace line.
    return WindowOf<CComboWindow>(hWnd, (std::string("CComboBox::") + pszCall).c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// CButton

int CButton::GetCheck() const
{
    auto* pButton = WindowOf<CButtonWindow>(m_hWnd, "CButton::GetCheck");
    // A missing button reads the same as a state of 0.
    return pButton ? pButton->GetCheck() : 0;
}

void CButton::SetCheck(int nCheck)
{
    if (auto* pButton = WindowOf<CButtonWindow>(m_hWnd, "CButton::SetCheck"))
        pButton->SetCheck(nCheck);
}

// ---------------------------------------------------------------------------
// CEdit

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    if (auto* pEdit = WindowOf<CEditWindow>(m_hWnd, "CEdit::SetSel"))
        pEdit->SetSel(nStartChar, nEndChar);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    // Set first, so the caller's variables hold a defined value even when there is no edit window.
    nStartChar = nEndChar = 0;
    if (auto* pEdit = WindowOf<CEditWindow>(m_hWnd, "CEdit::GetSel"))
        pEdit->GetSel(nStartChar, nEndChar);
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    auto* pEdit = WindowOf<CEditWindow>(m_hWnd, "CEdit::SetReadOnly");
    // FALSE means either that there is no edit window or that the window's own SetReadOnly
    // returned false.
    return pEdit && pEdit->SetReadOnly(bReadOnly != FALSE);
}

// ---------------------------------------------------------------------------
// CComboBox

int CComboBox::AddString(LPCTSTR lpszString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "AddString");
    // The window is looked up before the null test, so an unattached object is traced even when
    // the string is null too.
    if (!pCombo || !lpszString)
        return CB_ERR;
    return pCombo->AddString(CString(lpszString));
}

int CComboBox::AddString(const CString& strString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "AddString");
    // The result is where the item landed: its place in the order for a sorted list, otherwise the
    // end.
    return pCombo ? pCombo->AddString(strString) : CB_ERR;
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "InsertString");
    if (!pCombo || !lpszString)
        return CB_ERR;
    // The index is kept even in a sorted list, and -1 appends. With 3 items, 3 also appends and 4
    // gives CB_ERR.
    return pCombo->InsertString(nIndex, CString(lpszString));
}

int CComboBox::InsertString(int nIndex, const CString& strString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "InsertString");
    return pCombo ? pCombo->InsertString(nIndex, strString) : CB_ERR;
}

int CComboBox::DeleteString(UINT nIndex)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "DeleteString");
    // A larger value would turn negative in the cast below; -1 passed as UINT is caught here. On
    // success the result is the count left, so deleting one of 3 items gives 2.
    if (!pCombo || nIndex > static_cast<UINT>(INT_MAX))
        return CB_ERR;
    return pCombo->DeleteString(static_cast<int>(nIndex));
}

void CComboBox::ResetContent()
{
    if (CComboWindow* pCombo = ComboWindow(m_hWnd, "ResetContent"))
        pCombo->ResetContent();
}

int CComboBox::GetCount() const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetCount");
    // An empty list gives 0, which keeps it apart from CB_ERR for no combo box.
    return pCombo ? pCombo->GetCount() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetCurSel");
    // Although this method is const, the call may publish waiting items to the Qt widget. A
    // selection still waiting to be shown is returned as if it were made.
    return pCombo ? pCombo->GetCurSel() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "SetCurSel");
    // CB_ERR is also the normal result of taking the selection away with -1, and an index past the
    // end does the same.
    return pCombo ? pCombo->SetCurSel(nSelect) : CB_ERR;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetLBText");
    // A bad index gives an empty text, just as an empty item does; GetLBTextLen tells them apart.
    rString = pCombo ? pCombo->ItemText(nIndex) : CString();
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetLBTextLen");
    // Used only to learn whether the item exists. The length comes from the stored text, because a
    // zero byte is shown as the four characters \x00: a stored text of 3 bytes with one zero
    // inside is shown as 6 characters.
    const QString* pItem = pCombo ? pCombo->Item(nIndex) : nullptr;
    return pItem ? pCombo->ItemText(nIndex).GetLength() : CB_ERR;
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindString");
    if (!pCombo || !lpszString)
        return CB_ERR;
    // Finds an item that begins with the text, letter case ignored. The search starts behind
    // nStartAfter and wraps round: with 4 items and a start of 2 it tries 3, 0, 1, 2.
    return pCombo->Find(nStartAfter, AfxToQString(lpszString), false);
}

int CComboBox::FindString(int nStartAfter, const CString& strString) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindString");
    return pCombo ? pCombo->Find(nStartAfter, AfxToQString(strString), false) : CB_ERR;
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindStringExact");
    if (!pCombo || !lpszFind)
        return CB_ERR;
    // The last argument asks for the whole text to match; letter case is still ignored.
    return pCombo->Find(nIndexStart, AfxToQString(lpszFind), true);
}

int CComboBox::FindStringExact(int nIndexStart, const CString& strFind) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindStringExact");
    // A start of -1 or one outside the list begins the search at item 0.
    return pCombo ? pCombo->Find(nIndexStart, AfxToQString(strFind), true) : CB_ERR;
}
