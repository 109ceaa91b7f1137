// EDIT: a single-line edit field. EN_SETFOCUS and EN_KILLFOCUS follow the
// focus within the dialog. A text the program set reads back byte for byte
// while it is shown unchanged (CShownText); a zero character typed or pasted
// is removed, as the platform's fields hold none.
#pragma once

#include <QLineEdit>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "QtWindow.h"
#include "ShownText.h"

class CEditWindow : public CQtWindow<QLineEdit, CEdit> {
public:
    CEditWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    CString GetText() const override;
    void SetText(const CString& str) override;
    void OnFocusGained() override { Notify(EN_SETFOCUS); }
    void OnFocusLost() override { Notify(EN_KILLFOCUS); }

    void SetSel(int nStartChar, int nEndChar);
    void GetSel(int& nStartChar, int& nEndChar) const;
    bool SetReadOnly(bool bReadOnly);

private:
    void OnTextEdited();

    CShownText m_shown;  // what the program set, and how it shows
};
