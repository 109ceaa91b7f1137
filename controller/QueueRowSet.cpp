#include "QueueRowSet.h"

namespace phonectl {

CQueueRowSet::CQueueRowSet(CDatabase* pDatabase) : CRecordset(pDatabase)
{
    m_nFields = 8;
}

CString CQueueRowSet::GetDefaultSQL()
{
    return "[dbo].[phoneCtrl]";
}

void CQueueRowSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[serialNo]", m_serialNo);
    RFX_Text(pFX, "[maincode]", m_maincode);
    RFX_Byte(pFX, "[command]", m_command);
    RFX_Byte(pFX, "[process]", m_process);
    RFX_Byte(pFX, "[newStatus]", m_newStatus);
    RFX_Text(pFX, "[comment]", m_comment);
    RFX_Text(pFX, "[reserve1]", m_reserve1);
    RFX_Text(pFX, "[reserve2]", m_reserve2);
}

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
