// PhLevel.cpp : implementation of the CPhLevel class

#include "StdAfx.h"
#include "PhLevel.h"

#include <schema/PhoneTables.h>

/////////////////////////////////////////////////////////////////////////////
// CPhLevel

IMPLEMENT_DYNAMIC(CPhLevel, CRecordset)

CPhLevel::CPhLevel(CDatabase* pdb)
    : CRecordset(pdb)
{
    m_phoneGrade = 0;
    m_Description = _T("");
    // Written by hand, so it must be changed together with the RFX calls in DoFieldExchange, one
    // for each field.
    m_nFields = 2;
    m_nDefaultType = snapshot;
}

CPhLevel::~CPhLevel()
{
}

CString CPhLevel::GetDefaultConnect()
{
    return _T("ODBC;DSN=vorlenphone");
}

CString CPhLevel::GetDefaultSQL()
{
    return _T(tolvane::schema::phoneGrade::kSqlName);
}

void CPhLevel::DoFieldExchange(CFieldExchange* pFX)
{
    // Marks both fields below as result columns; the RFX calls depend on it having run first.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(pFX, _T("[phoneGrade]"), m_phoneGrade);
    // The 255 is the longest text, in characters, that the exchange takes for this column.
    RFX_Text(pFX, _T("[Description]"), m_Description, 255, SQL_VARCHAR, 0);
}

/////////////////////////////////////////////////////////////////////////////
// CPhLevel diagnostics

void CPhLevel::AssertValid() const
{
    CRecordset::AssertValid();
}

void CPhLevel::Dump(CDumpContext& dc) const
{
    CRecordset::Dump(dc);
}
