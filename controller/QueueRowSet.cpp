/*
 * Reads phoneCtrl records into plain QueuedRow values, gathering the whole result in memory so
 * that the set is closed before the caller uses them.
 */
#include "QueueRowSet.h"

namespace phonectl {

QueuedRow CQueueRowSet::Row() const
{
    return {m_serialNo, m_maincode.str(), m_command, m_newStatus, m_comment.str(),
            m_process, m_reserve1.str(), m_reserve2.str()};
}

std::vector<QueuedRow> CQueueRowSet::ReadAll()
{
    Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    std::vector<QueuedRow> rows;
    for (; !IsEOF(); MoveNext())
        rows.push_back(Row());
    Close();
    return rows;
}

} // namespace phonectl
