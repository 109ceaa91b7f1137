// PhCtlSet.h : interface of the CPhCtlSet class, the record set over phoneCtrl
#pragma once

#include <afx/afxdb.h>

/////////////////////////////////////////////////////////////////////////////
// CPhCtlSet recordset

class CPhCtlSet : public CRecordset
{
public:
    CPhCtlSet(CDatabase* pDatabase = NULL);
    DECLARE_DYNAMIC(CPhCtlSet)

// Field/Param Data
    CString m_maincode;
    BYTE    m_command;
    BYTE    m_process;
    BYTE    m_newStatus;
    CString m_toMaincode;
    CString m_comment;
    CString m_operator;
    CString m_reserve1;
    CString m_reserve2;

// Overrides
public:
    CString GetDefaultConnect() override;   // Default connection string
    CString GetDefaultSQL() override;       // Default SQL for Recordset
    void DoFieldExchange(CFieldExchange* pFX) override;  // RFX support

// Implementation
public:
    ~CPhCtlSet() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
};
