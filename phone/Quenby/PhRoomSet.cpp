// PhRoomSet.cpp : implementation of the CPhRoomSet class

#include "StdAfx.h"
#include "PhRoomSet.h"

#include <schema/PhoneTables.h>

/////////////////////////////////////////////////////////////////////////////
// CPhRoomSet

IMPLEMENT_DYNAMIC(CPhRoomSet, CRecordset)

CPhRoomSet::CPhRoomSet(CDatabase* pdb)
    : CRecordset(pdb)
{
    m_Maincode = _T("");
    m_Room = _T("");
    m_CheckStatus = 0;
    m_GradeStatus = 0;
    m_KeyStatus = 0;
    m_Keyword = _T("");
    m_DNDStatus = 0;
    m_MWStatus = 0;
    m_WakeupStatus = 0;
    m_RoomStatus = _T("");
    m_InRoom = 0;
    m_nFields = 13;
    m_nDefaultType = snapshot;
}

CPhRoomSet::~CPhRoomSet()
{
}

CString CPhRoomSet::GetDefaultConnect()
{
    return _T("ODBC;DSN=vorlenphone");
}

CString CPhRoomSet::GetDefaultSQL()
{
    return _T(tolvane::schema::phoneRoom::kSqlName);
}

void CPhRoomSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(pFX, _T("[Maincode]"), m_Maincode, 255, SQL_VARCHAR, 0);
    RFX_Text(pFX, _T("[Room]"), m_Room, 255, SQL_VARCHAR, 0);
    RFX_Byte(pFX, _T("[CheckStatus]"), m_CheckStatus);
    RFX_Byte(pFX, _T("[GradeStatus]"), m_GradeStatus);
    RFX_Byte(pFX, _T("[KeyStatus]"), m_KeyStatus);
    RFX_Text(pFX, _T("[Keyword]"), m_Keyword, 255, SQL_VARCHAR, 0);
    RFX_Byte(pFX, _T("[DNDStatus]"), m_DNDStatus);
    RFX_Byte(pFX, _T("[MWStatus]"), m_MWStatus);
    RFX_Byte(pFX, _T("[WakeupStatus]"), m_WakeupStatus);
    RFX_Date(pFX, _T("[WakeupTime]"), m_WakeupTime);
    RFX_Text(pFX, _T("[RoomStatus]"), m_RoomStatus, 255, SQL_VARCHAR, 0);
    RFX_Byte(pFX, _T("[InRoom]"), m_InRoom);
    RFX_Date(pFX, _T("[DateTime]"), m_DateTime);
}

/////////////////////////////////////////////////////////////////////////////
// CPhRoomSet diagnostics

void CPhRoomSet::AssertValid() const
{
    CRecordset::AssertValid();
}

void CPhRoomSet::Dump(CDumpContext& dc) const
{
    CRecordset::Dump(dc);
}
