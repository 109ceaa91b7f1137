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

// Operations
public:
    // Copies a command row from another record of phoneCtrl into the bound
    // fields, column by column. A host builds its rows with a record class of
    // its own, so the source is matched by the columns it binds, not by its
    // class: it must bind this set's columns, each with the same kind, and no
    // others. FALSE, with the first difference in strMismatch and nothing
    // copied, when it does not.
    BOOL CopyRowFrom(const CRecordset& source, CString& strMismatch);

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
