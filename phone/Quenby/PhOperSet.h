// PhOperSet.h : interface of the CPhOperSet class, the record set over phoneOperator
#pragma once

#include <afx/afxdb.h>

/////////////////////////////////////////////////////////////////////////////
// CPhOperSet recordset: the front-desk operators and their pass-word hashes

class CPhOperSet : public CRecordset
{
public:
    CPhOperSet(CDatabase* pDatabase = NULL);
    DECLARE_DYNAMIC(CPhOperSet)

// Field/Param Data
    CString m_operator;
    CString m_passHash;     // argon2id, as crypto_pwhash_str writes it

// Overrides
public:
    CString GetDefaultConnect() override;   // Default connection string
    CString GetDefaultSQL() override;       // Default SQL for Recordset
    void DoFieldExchange(CFieldExchange* pFX) override;  // RFX support

// Implementation
public:
    ~CPhOperSet() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
};
