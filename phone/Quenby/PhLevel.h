// PhLevel.h : interface of the CPhLevel class, the record set over phoneGrade
#pragma once

#include <afx/afxdb.h>

/////////////////////////////////////////////////////////////////////////////
// CPhLevel recordset

class CPhLevel : public CRecordset
{
public:
    CPhLevel(CDatabase* pDatabase = NULL);
    DECLARE_DYNAMIC(CPhLevel)

// Field/Param Data
    BYTE    m_phoneGrade;
    CString m_Description;

// Overrides
public:
    CString GetDefaultConnect() override;   // Default connection string
    CString GetDefaultSQL() override;       // Default SQL for Recordset
    void DoFieldExchange(CFieldExchange* pFX) override;  // RFX support

// Implementation
public:
    ~CPhLevel() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
};
