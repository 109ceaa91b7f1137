// CQueueRowSet: the record set over phoneCtrl that the controller claims,
// confirms and checks its rows with: the tables' one record set over
// phoneCtrl (its columns bound there), read as the controller's rows.
#pragma once

#include "CommandMap.h"

#include "PhoneCtrlSet.h"

#include <vector>

namespace phonectl {

class CQueueRowSet : public tolvane::tables::CPhoneCtrlSet {
public:
    using CPhoneCtrlSet::CPhoneCtrlSet;

    // The current row.
    QueuedRow Row() const;
    // Opens the set read-only with its filter and sort, reads every row and
    // closes it again.
    std::vector<QueuedRow> ReadAll();
};

} // namespace phonectl
