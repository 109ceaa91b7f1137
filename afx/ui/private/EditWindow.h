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
    // Inside a handler the text reaches the field when the handler returns
    // (DeferredUpdates.h); GetText reads it at once.
    void SetText(const CString& str) override;
    void BeforeWidgetEvent() override { ApplyDeferred(); }
    void ApplyDeferred() override;
    void OnFocusGained() override { Notify(EN_SETFOCUS); }
    void OnFocusLost() override { Notify(EN_KILLFOCUS); }

    void SetSel(int nStartChar, int nEndChar);
    void GetSel(int& nStartChar, int& nEndChar);
    bool SetReadOnly(bool bReadOnly);

private:
    void OnTextEdited();
    // Shows m_shown in the field.
    void ShowText();

    CShownText m_shown;           // what the program set, and how it shows
    bool m_bTextPending = false;  // m_shown is not in the field yet
};
