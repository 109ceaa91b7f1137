// PhCtlSet.cpp : implementation of the CPhCtlSet class

#include "StdAfx.h"
#include "PhCtlSet.h"

/////////////////////////////////////////////////////////////////////////////
// CPhCtlSet

IMPLEMENT_DYNAMIC(CPhCtlSet, CRecordset)

CPhCtlSet::CPhCtlSet(CDatabase* pdb)
    : CRecordset(pdb)
{
    m_maincode = _T("");
    m_command = 0;
    m_process = 0;
    m_newStatus = 0;
    m_toMaincode = _T("");
    m_comment = _T("");
    m_operator = _T("");
    m_reserve1 = _T("");
    m_reserve2 = _T("");
    m_nFields = 9;
    m_nDefaultType = snapshot;
}

CPhCtlSet::~CPhCtlSet()
{
}

CString CPhCtlSet::GetDefaultConnect()
{
    return _T("ODBC;DSN=vorlenphone");
}

CString CPhCtlSet::GetDefaultSQL()
{
    return _T("[dbo].[phoneCtrl]");
}

void CPhCtlSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, _T("[maincode]"), m_maincode, 255, SQL_VARCHAR, 0);
    RFX_Byte(pFX, _T("[command]"), m_command);
    RFX_Byte(pFX, _T("[process]"), m_process);
    RFX_Byte(pFX, _T("[newStatus]"), m_newStatus);
    RFX_Text(pFX, _T("[toMaincode]"), m_toMaincode, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, _T("[comment]"), m_comment, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, _T("[operator]"), m_operator, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, _T("[reserve1]"), m_reserve1, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, _T("[reserve2]"), m_reserve2, 255, SQL_VARCHAR, 0);
}

/////////////////////////////////////////////////////////////////////////////
// CPhCtlSet diagnostics

void CPhCtlSet::AssertValid() const
{
    CRecordset::AssertValid();
}

void CPhCtlSet::Dump(CDumpContext& dc) const
{
    CRecordset::Dump(dc);
}
