// CPhoneChargeSet: the record set over phoneCharge, the exchange's postings,
// for the programs and the tests. It binds every column of the table through
// the tables' one description of a posting row (schema/PhoneFields.h).
//
// A NULL column reads as empty text or a CTime without a value.
#pragma once

#include "TableRowSet.h"

namespace tolvane::tables {

class CPhoneChargeSet : public CTableRowSet<CPhoneChargeSet, schema::phoneCharge::RowFields> {
public:
    using CTableRowSet::CTableRowSet;

    // In column order.
    long m_chargeNo = 0;
    CString m_postingNo, m_maincode, m_amount;
    CTime m_postedAt;
    CString m_raw;
    CTime m_receivedAt;
};

}  // namespace tolvane::tables
