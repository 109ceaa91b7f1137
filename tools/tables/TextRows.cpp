/*
 * Runs a caller's SQL and copies its rows out as strings, through a private record set whose
 * fields are a vector sized at run time.
 */
#include "TextRows.h"

#include <afx/db/CRecordset.h>

namespace tolvane::tables {

namespace {

// The result rows of a fixed query, every column read as text.
class CTextRowSet : public CRecordset {
public:
    CTextRowSet(CDatabase* pDatabase, size_t nColumns) : CRecordset(pDatabase), m_values(nColumns)
    {
        m_nFields = static_cast<UINT>(nColumns);
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        // The caller's column names are not known here, so names are made from the index: [c0],
        // [c1] and so on.
        for (size_t c = 0; c < m_values.size(); ++c)
            RFX_Text(pFX, CString("[c") + CString(std::to_string(c)) + "]", m_values[c], kMaxQueryText);
    }
    std::vector<CString> m_values;
};

}  // namespace

TextRows QueryTexts(CDatabase& db, const std::string& sql, size_t nColumns, const std::vector<std::string>& params)
{
    CTextRowSet set(&db, nColumns);
    // Values must be added before Open, which runs the query, and in the order of the markers.
    for (const std::string& p : params)
        set.m_strFilterValues.Add(CString(p));
    set.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    TextRows rows;
    for (; !set.IsEOF(); set.MoveNext()) {
        std::vector<std::string> row;
        // Each MoveNext refills the same m_values, so a row is copied out before the next step.
        for (const CString& v : set.m_values)
            row.push_back(v.str());
        rows.push_back(std::move(row));
    }
    set.Close();
    return rows;
}

}  // namespace tolvane::tables
