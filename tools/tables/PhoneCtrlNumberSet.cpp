/*
 * Fetches one aggregate over phoneCtrl as a record set of a single column: Read sets the filter
 * and opens the set, and the expression stands in DoFieldExchange where a column name would.
 */
#include "PhoneCtrlNumberSet.h"

#include <schema/PhoneTables.h>

namespace tolvane::tables {

CPhoneCtrlNumberSet::CPhoneCtrlNumberSet(CDatabase* pDatabase, const char* pszExpression)
    : CRecordset(pDatabase), m_pszExpression(pszExpression)
{
    // Must match the number of RFX calls in DoFieldExchange.
    m_nFields = 1;
}

CString CPhoneCtrlNumberSet::GetDefaultSQL()
{
    return tolvane::schema::phoneCtrl::kSqlName;
}

void CPhoneCtrlNumberSet::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, m_pszExpression, m_nValue);
}

long CPhoneCtrlNumberSet::Read(const std::string& filter)
{
    m_strFilter = CString(filter);
    Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    long n = IsEOF() ? 0 : m_nValue;
    Close();
    return n;
}

}  // namespace tolvane::tables
