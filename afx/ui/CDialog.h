// CDialog: a modal dialog on a dialog template.
//
// DoModal finds the template (RT_DIALOG) and its list data (RT_DLGINIT) under
// the dialog's id in the registered modules, creates the window with its
// controls, calls OnInitDialog and runs until EndDialog. The OK button and
// the Enter key arrive as BN_CLICKED from IDOK; the Cancel button, Escape and
// the close box as BN_CLICKED from IDCANCEL. Nothing else ends the run.
//
// An exception that escapes OnInitDialog or a notification's handler: a
// CException (CDBException, CCodePageError, CResourceFormatError,
// CNotSupportedException, ...) is shown with its message in a box and the
// dialog goes on (after OnInitDialog, without placing the focus). Any other
// exception ends the run at once, and DoModal raises it again after the
// window is gone.
#pragma once

#include <afx/ui/CWnd.h>
#include <afx/module/DialogTemplate.h>

#include <memory>
#include <vector>

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog from a template held in memory instead of the
    // resources: DoModal then uses tmpl and init.
    BOOL InitModalIndirect(const CDialogTemplate& tmpl, const std::vector<CDlgInitEntry>& init = {},
                           CWnd* pParentWnd = nullptr);

    // Shows the dialog and returns the value given to EndDialog; -1 when the
    // template is not found or the window cannot be created.
    virtual INT_PTR DoModal();
    // Ends the modal run with nResult once the current handler returns.
    void EndDialog(int nResult);

    UINT m_nIDHelp;           // the template id
    CWnd* m_pParentWnd;

protected:
    // Called when the window and its controls exist, before it is shown.
    // Adds the template's list data and attaches the control members. TRUE
    // puts the focus on the first control with a tab stop; FALSE leaves it.
    virtual BOOL OnInitDialog();
    // Called for BN_CLICKED from IDOK when no handler of the derived class
    // takes it: UpdateData(TRUE), then EndDialog(IDOK).
    virtual void OnOK();
    // Called for BN_CLICKED from IDCANCEL likewise: EndDialog(IDCANCEL).
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
