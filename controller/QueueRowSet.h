// CQueueRowSet: the record set over phoneCtrl that the controller claims,
// confirms and checks its rows with.
#pragma once

#include "CommandMap.h"

#include <afx/db/CRecordset.h>

#include <vector>

namespace phonectl {

class CQueueRowSet : public CRecordset {
public:
    explicit CQueueRowSet(CDatabase* pDatabase);

    // The current row.
    QueuedRow Row() const;
    // Opens the set read-only with its filter and sort, reads every row and
    // closes it again.
    std::vector<QueuedRow> ReadAll();

    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;

    long m_serialNo = 0;
    CString m_maincode;
    BYTE m_command = 0;
    BYTE m_process = 0;
    BYTE m_newStatus = 0;
    CString m_comment;
    CString m_reserve1;
    CString m_reserve2;
};

} // namespace phonectl
