// PhRoomSet.cpp : implementation of the CPhRoomSet class

#include "StdAfx.h"
#include "PhRoomSet.h"

#include <schema/PhoneFields.h>

/////////////////////////////////////////////////////////////////////////////
// CPhRoomSet

IMPLEMENT_DYNAMIC(CPhRoomSet, CRecordset)

CPhRoomSet::CPhRoomSet(CDatabase* pdb)
    : CRecordset(pdb)
{
    // The two time fields, m_WakeupTime and m_DateTime, are not set here and start with what
    // CTime's own constructor gives them.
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
    // RowFields covers the whole table, so this is the table's full column count, with none left
    // out as serialNo is for a command row.
    m_nFields = tolvane::schema::phoneRoom::RowFields::kCount;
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

// The list reaches the members by name, as in r.m_Maincode with its capital M, so renaming a field
// in this class stops the build until the list is changed too.
void CPhRoomSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // The thirteen columns, as the tables' description lists them.
    tolvane::schema::phoneRoom::RowFields::ForEach(
        *this, [pFX](LPCTSTR szColumn, auto& field, int nMaxLength) { RFX_Field(pFX, szColumn, field, nMaxLength); });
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
