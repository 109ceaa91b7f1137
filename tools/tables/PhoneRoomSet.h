// CPhoneRoomSet: the record set over phoneRoom for the programs beside the
// library (the controller, the desk board, phonedb), the tests and the
// benchmarks. It binds every column of the table through the tables' one
// description of a room row (schema/PhoneFields.h), as the library's own
// CPhRoomSet does.
//
// A NULL column reads as empty text, 0, or a CTime without a value.
#pragma once

#include "TableRowSet.h"

namespace tolvane::tables {

class CPhoneRoomSet : public CTableRowSet<CPhoneRoomSet, schema::phoneRoom::RowFields> {
public:
    using CTableRowSet::CTableRowSet;

    // In column order.
    CString m_Maincode, m_Room;
    BYTE m_CheckStatus = 0, m_GradeStatus = 0, m_KeyStatus = 0;
    CString m_Keyword;
    BYTE m_DNDStatus = 0, m_MWStatus = 0, m_WakeupStatus = 0;
    CTime m_WakeupTime;
    CString m_RoomStatus;
    BYTE m_InRoom = 0;
    CTime m_DateTime;
};

}  // namespace tolvane::tables
