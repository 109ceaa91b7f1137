// PhOperSet.cpp : implementation of the CPhOperSet class

#include "StdAfx.h"
#include "PhOperSet.h"

#include <schema/PhoneTables.h>

/////////////////////////////////////////////////////////////////////////////
// CPhOperSet

IMPLEMENT_DYNAMIC(CPhOperSet, CRecordset)

CPhOperSet::CPhOperSet(CDatabase* pdb)
    : CRecordset(pdb)
{
    m_operator = _T("");
    m_passHash = _T("");
    // Counts the two RFX_Text calls in DoFieldExchange; a column added there needs this number
    // raised as well.
    m_nFields = 2;
    m_nDefaultType = snapshot;
}

CPhOperSet::~CPhOperSet()
{
}

CString CPhOperSet::GetDefaultConnect()
{
    return _T("ODBC;DSN=vorlenphone");
}

CString CPhOperSet::GetDefaultSQL()
{
    return _T(tolvane::schema::phoneOperator::kSqlName);
}

void CPhOperSet::DoFieldExchange(CFieldExchange* pFX)
{
    // Must precede the RFX calls, which take the field type set here.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, _T("[operator]"), m_operator, 255, SQL_VARCHAR, 0);
    // The string that crypto_pwhash_str writes takes at most 128 bytes with its terminator, so it
    // fits within the 255 characters allowed here.
    RFX_Text(pFX, _T("[passHash]"), m_passHash, 255, SQL_VARCHAR, 0);
}

/////////////////////////////////////////////////////////////////////////////
// CPhOperSet diagnostics

void CPhOperSet::AssertValid() const
{
    CRecordset::AssertValid();
}

void CPhOperSet::Dump(CDumpContext& dc) const
{
    CRecordset::Dump(dc);
}
