// PhRoomSet.h : interface of the CPhRoomSet class, the record set over phoneRoom
#pragma once

#include <afx/afxdb.h>

/////////////////////////////////////////////////////////////////////////////
// CPhRoomSet recordset

class CPhRoomSet : public CRecordset
{
public:
    CPhRoomSet(CDatabase* pDatabase = NULL);
    DECLARE_DYNAMIC(CPhRoomSet)

// Field/Param Data
    CString m_Maincode;
    CString m_Room;
    BYTE    m_CheckStatus;
    BYTE    m_GradeStatus;
    BYTE    m_KeyStatus;
    CString m_Keyword;
    BYTE    m_DNDStatus;
    BYTE    m_MWStatus;
    BYTE    m_WakeupStatus;
    CTime   m_WakeupTime;
    CString m_RoomStatus;
    BYTE    m_InRoom;
    CTime   m_DateTime;

// Overrides
public:
    CString GetDefaultConnect() override;   // Default connection string
    CString GetDefaultSQL() override;       // Default SQL for Recordset
    void DoFieldExchange(CFieldExchange* pFX) override;  // RFX support

// Implementation
public:
    ~CPhRoomSet() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
};
