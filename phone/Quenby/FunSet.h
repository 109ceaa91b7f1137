// CFuncSet: the front desk's dialog for the telephone services of one guest
// extension. The operator picks an extension, sees its stored phone state,
// edits it and confirms; every changed property becomes one command row in
// phoneCtrl for the phone-switch controller.
#pragma once

#include <afx/afxwin.h>
#include <afx/afxdb.h>

class CPhRoomSet;
class CPhLevel;
class CPhCtlSet;

// The one form in which a stored wakeup time is shown and compared.
#define WAKEUP_TIME_FORMAT "%m-%d-%Y %H:%M:%S"

class AFX_EXT_CLASS CFuncSet : public CDialog
{
public:
    // pDatabase: the host's open connection, kept open while the dialog runs.
    // strOperator: the operator's name; bAskOperator zero shows it in the
    // operator field, any other value leaves the field for the operator.
    CFuncSet(CDatabase* pDatabase, CString strOperator, int bAskOperator, CWnd* pParent = NULL);
    // Closes each record set that is still open, then deletes the three sets.
    virtual ~CFuncSet();

    // Clears every field and list selection of the form.
    void Refresh();
    // Appends the command row held by pRecord to phoneCtrl, while the dialog
    // runs. pRecord is a record class for phoneCtrl, the host's own or the
    // library's: it binds the nine columns maincode, command, process,
    // newStatus, toMaincode, comment, operator, reserve1 and reserve2, in any
    // order, and is only read. TRUE when the row was inserted; FALSE after a
    // database error, which has been shown to the operator, or for a record
    // that binds other columns (a trace line says which), with nothing written.
    int AddRecToPhCtl(const CRecordset* pRecord);

    // The dialog template, IDD_FUNCSET in the library's resource.h, which
    // stays inside the library.
    enum { IDD = 129 };

    int m_bAskOperator;
    CString m_strOperator;
    CDatabase* m_pDatabase;     // the host's; not owned
    CPhRoomSet* m_pRoomSet;     // owned, over phoneRoom
    CPhLevel* m_pLevelSet;      // owned, over phoneGrade
    CPhCtlSet* m_pCtlSet;       // owned, over phoneCtrl
    CEdit m_editKeyword;
    CEdit m_editPassword;
    CEdit m_editNewRoom;
    CEdit m_editWakeup;
    CEdit m_editOperator;
    CEdit m_editMessage;
    CComboBox m_comboRoomStatus;
    CComboBox m_comboDND;
    CComboBox m_comboMessage;
    CComboBox m_comboGrade;
    CComboBox m_comboCheck;
    CComboBox m_comboMaincode;
    CString m_strWakeupOnFocus;  // the wakeup field's text when it last gained the focus

protected:
    // Binds the control members to the template's controls.
    virtual void DoDataExchange(CDataExchange* pDX);
    // Opens the three sets and fills the extension and grade lists.
    virtual BOOL OnInitDialog();
    // Left empty: the run ends only where the handlers end it.
    virtual void OnOK();
    virtual void OnCancel();

    void OnCancelClicked();
    void OnOKClicked();
    void OnSelchangeCombo1();
    void OnKillfocusEdit4();
    void OnSetfocusEdit4();

    DECLARE_MESSAGE_MAP()

private:
    CFuncSet(const CFuncSet&) = delete;
    CFuncSet& operator=(const CFuncSet&) = delete;
};
