// CPhoneAlertSet: the record set over phoneAlert, the controllers' events
// for the desk, for the desk board and the tests. It binds every column of
// the table through the tables' one description of an alert row
// (schema/PhoneFields.h).
//
// A NULL column reads as empty text, 0, or a CTime without a value: an alert
// not yet acknowledged has an ackAt without a value.
#pragma once

#include "TableRowSet.h"

namespace tolvane::tables {

class CPhoneAlertSet : public CTableRowSet<CPhoneAlertSet, schema::phoneAlert::RowFields> {
public:
    using CTableRowSet::CTableRowSet;

    // In column order.
    long m_alertNo = 0;
    CString m_alertKey, m_kind, m_maincode;
    long m_serialNo = 0;
    CString m_text;
    CTime m_raisedAt;
    CString m_ackOperator;
    CTime m_ackAt;
};

}  // namespace tolvane::tables
