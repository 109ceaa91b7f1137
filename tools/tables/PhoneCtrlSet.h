// CPhoneCtrlSet: the record set over phoneCtrl for the programs beside the
// library (the controller, the desk board, phonedb), the tests and the
// benchmarks. It binds every column of the table, serialNo first, through
// the tables' one description of a command row (schema/PhoneFields.h), as
// the library's own CPhCtlSet binds the nine a desk writes.
//
// Opened with no SQL of its own it reads [dbo].[phoneCtrl] under its
// m_strFilter and m_strSort.
#pragma once

#include "TableRowSet.h"

namespace tolvane::tables {

class CPhoneCtrlSet : public CTableRowSet<CPhoneCtrlSet, schema::phoneCtrl::RowFields> {
public:
    using CTableRowSet::CTableRowSet;

    // In column order.
    long m_serialNo = 0;
    CString m_maincode;
    BYTE m_command = 0, m_process = 0, m_newStatus = 0;
    CString m_toMaincode, m_comment, m_operator, m_reserve1, m_reserve2;
};

}  // namespace tolvane::tables
