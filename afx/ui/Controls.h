// The dialog controls: labels, buttons, edit fields and combo boxes.
//
// A control object does nothing until it is attached to a dialog's control
// (DDX_Control or SubclassDlgItem); then every call acts on that control.
// Positions in a combo box count from 0; CB_ERR (-1) means none.
#pragma once

#include <afx/ui/CWnd.h>

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    ~CStatic() override;
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    ~CButton() override;

    // A check box's or radio button's state: 0 clear, 1 checked.
    int GetCheck() const;
    void SetCheck(int nCheck);
};

// A single-line edit field.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    ~CEdit() override;

    // Selects the characters nStartChar to nEndChar (exclusive); -1 as the
    // start removes the selection, -1 as the end selects to the end.
    void SetSel(int nStartChar, int nEndChar);
    void GetSel(int& nStartChar, int& nEndChar) const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
};

// A combo box: a drop-down list, with an editable text (CBS_DROPDOWN) or
// without (CBS_DROPDOWNLIST), sorted (CBS_SORT) or in the order of adding.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    ~CComboBox() override;

    // Appends the text, or in a sorted list inserts it where its text
    // belongs by the user's locale collation (letter case ignored; after
    // texts that compare equal). Returns its position.
    int AddString(LPCTSTR lpszString);
    // The same for a text's every byte, a zero byte included: a stored key
    // such as "80\0 1" stays itself, shown as "80\x00 1", and GetLBText
    // gives its bytes back, never another item's "80".
    int AddString(const CString& strString);
    // Inserts at nIndex (-1: at the end), also in a sorted list.
    int InsertString(int nIndex, LPCTSTR lpszString);
    int InsertString(int nIndex, const CString& strString);
    // Removes the item; returns the number of items left.
    int DeleteString(UINT nIndex);
    // Removes every item and empties the editable text.
    void ResetContent();
    int GetCount() const;

    // The selected position, CB_ERR when nothing is selected.
    int GetCurSel() const;
    // Selects nSelect. -1, or a position that names no item, leaves the list
    // without a selection and empties the editable text; returns CB_ERR then.
    // Sends no CBN_SELCHANGE.
    int SetCurSel(int nSelect);

    // The text of the item at nIndex; empty for a position that names none.
    void GetLBText(int nIndex, CString& rString) const;
    // Its length in characters; CB_ERR for a position that names none.
    int GetLBTextLen(int nIndex) const;

    // The first item after nStartAfter (-1: from the first item), going round
    // to the start, whose text begins with lpszString, letter case ignored.
    int FindString(int nStartAfter, LPCTSTR lpszString) const;
    int FindString(int nStartAfter, const CString& strString) const;
    // The same for an item whose whole text equals lpszString, case ignored.
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int FindStringExact(int nIndexStart, const CString& strFind) const;
};
