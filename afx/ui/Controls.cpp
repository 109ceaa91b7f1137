#include <afx/ui/QtWindows.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include <afx/core/Trace.h>
#include <afx/ui/Controls.h>

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

CStatic::~CStatic() = default;
CButton::~CButton() = default;
CEdit::~CEdit() = default;
CComboBox::~CComboBox() = default;

namespace {

// The Qt widget of the expected class behind a control object, or null
// (with a trace line) when the object is attached to no such control.
template <class TWidget>
TWidget* ControlWidget(HWND hWnd, const char* pszCall)
{
    TWidget* pWidget = hWnd ? qobject_cast<TWidget*>(hWnd->Widget()) : nullptr;
    if (!pWidget)
        TRACE("%s: the object is attached to no such control\n", pszCall);
    return pWidget;
}

CComboWindow* ComboWindow(HWND hWnd, const char* pszCall)
{
    auto* pCombo = dynamic_cast<CComboWindow*>(hWnd);
    if (!pCombo || !pCombo->Widget()) {
        TRACE("CComboBox::%s: the object is attached to no combo box\n", pszCall);
        return nullptr;
    }
    return pCombo;
}

} // namespace

// ---------------------------------------------------------------------------
// CButton

int CButton::GetCheck() const
{
    auto* pButton = ControlWidget<QAbstractButton>(m_hWnd, "CButton::GetCheck");
    if (!pButton)
        return 0;
    if (auto* pCheck = qobject_cast<QCheckBox*>(pButton))
        return pCheck->checkState() == Qt::PartiallyChecked ? 2 : pCheck->isChecked() ? 1 : 0;
    return pButton->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int nCheck)
{
    auto* pButton = ControlWidget<QAbstractButton>(m_hWnd, "CButton::SetCheck");
    if (!pButton || !pButton->isCheckable())
        return;
    if (auto* pCheck = qobject_cast<QCheckBox*>(pButton); pCheck && nCheck == 2 && pCheck->isTristate())
        pCheck->setCheckState(Qt::PartiallyChecked);
    else
        pButton->setChecked(nCheck != 0);
}

// ---------------------------------------------------------------------------
// CEdit

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    auto* pEdit = ControlWidget<QLineEdit>(m_hWnd, "CEdit::SetSel");
    if (!pEdit)
        return;
    if (nStartChar == -1) {
        pEdit->deselect();
        return;
    }
    const int nLength = static_cast<int>(pEdit->text().size());
    const int nEnd = nEndChar < 0 || nEndChar > nLength ? nLength : nEndChar;
    const int nStart = std::min(std::max(nStartChar, 0), nLength);
    pEdit->setSelection(nStart, nEnd - nStart);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    nStartChar = nEndChar = 0;
    auto* pEdit = ControlWidget<QLineEdit>(m_hWnd, "CEdit::GetSel");
    if (!pEdit)
        return;
    if (pEdit->hasSelectedText()) {
        nStartChar = pEdit->selectionStart();
        nEndChar = pEdit->selectionEnd();
    } else {
        nStartChar = nEndChar = pEdit->cursorPosition();
    }
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    auto* pEdit = ControlWidget<QLineEdit>(m_hWnd, "CEdit::SetReadOnly");
    if (!pEdit)
        return FALSE;
    pEdit->setReadOnly(bReadOnly != FALSE);
    return TRUE;
}

// ---------------------------------------------------------------------------
// CComboBox

int CComboBox::AddString(LPCTSTR lpszString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "AddString");
    if (!pCombo || !lpszString)
        return CB_ERR;
    return pCombo->AddString(AfxToQString(lpszString));
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "InsertString");
    if (!pCombo || !lpszString)
        return CB_ERR;
    return pCombo->InsertString(nIndex, AfxToQString(lpszString));
}

int CComboBox::DeleteString(UINT nIndex)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "DeleteString");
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
    return pCombo ? pCombo->GetCount() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetCurSel");
    return pCombo ? pCombo->GetCurSel() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect)
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "SetCurSel");
    return pCombo ? pCombo->SetCurSel(nSelect) : CB_ERR;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetLBText");
    const QString* pItem = pCombo ? pCombo->Item(nIndex) : nullptr;
    rString = pItem ? AfxFromQString(*pItem) : CString();
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "GetLBTextLen");
    const QString* pItem = pCombo ? pCombo->Item(nIndex) : nullptr;
    return pItem ? AfxFromQString(*pItem).GetLength() : CB_ERR;
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindString");
    if (!pCombo || !lpszString)
        return CB_ERR;
    return pCombo->Find(nStartAfter, AfxToQString(lpszString), false);
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    CComboWindow* pCombo = ComboWindow(m_hWnd, "FindStringExact");
    if (!pCombo || !lpszFind)
        return CB_ERR;
    return pCombo->Find(nIndexStart, AfxToQString(lpszFind), true);
}
