// CPhoneLinkSet: the record set over phoneLink, one row per controller's
// link to the exchange, for the desk board and the tests. It binds every
// column of the table through the tables' one description of a link row
// (schema/PhoneFields.h).
//
// A NULL column reads as empty text or a CTime without a value.
#pragma once

#include "TableRowSet.h"

namespace tolvane::tables {

class CPhoneLinkSet : public CTableRowSet<CPhoneLinkSet, schema::phoneLink::RowFields> {
public:
    using CTableRowSet::CTableRowSet;

    // In column order.
    CString m_linkName, m_state;
    CTime m_since;
    CString m_peer, m_lastIn;
    CTime m_lastInAt;
    CString m_lastOut;
    CTime m_lastOutAt;
    CString m_lastError;
    CTime m_heartbeat;
};

}  // namespace tolvane::tables
