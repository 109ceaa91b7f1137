// EDIT: a single-line edit field. EN_SETFOCUS and EN_KILLFOCUS follow the
// focus within the dialog.
#pragma once

#include <QLineEdit>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "QtWindow.h"

class CEditWindow : public CQtWindow<QLineEdit, CEdit> {
public:
    CEditWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    void SetText(const CString& str) override;
    void OnFocusGained() override { Notify(EN_SETFOCUS); }
    void OnFocusLost() override { Notify(EN_KILLFOCUS); }

    void SetSel(int nStartChar, int nEndChar);
    void GetSel(int& nStartChar, int& nEndChar) const;
    bool SetReadOnly(bool bReadOnly);
};
