// CTableRowSet: what every record set over a whole phone table shares. It
// reads the table the field list names, binds the fields the list names in
// the list's order, and sets m_nFields to their number. The record class
// derives from it with its own name and declares the fields:
//
//     class CPhoneRoomSet : public CTableRowSet<CPhoneRoomSet, schema::phoneRoom::RowFields> {
//     public:
//         using CTableRowSet::CTableRowSet;
//         CString m_Maincode;
//         ...
//     };
#pragma once

#include <afx/db/CRecordset.h>
#include <schema/PhoneFields.h>

#include <vector>

namespace tolvane::tables {

template <class Record, class Fields> class CTableRowSet : public CRecordset {
public:
    explicit CTableRowSet(CDatabase* pDatabase) : CRecordset(pDatabase)
    {
        m_nFields = static_cast<UINT>(Fields::kCount);
    }

    CString GetDefaultSQL() override { return Fields::kTable.pszSqlName; }

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        Fields::ForEach(static_cast<Record&>(*this), [pFX](const char* pszColumn, auto& field, int nMaxLength) {
            RFX_Field(pFX, pszColumn, field, nMaxLength);
        });
    }
};

// Every row of a table, read-only in the order pszSort gives, each as
// convert makes it from the set's fields.
template <class Set, class Convert> auto ReadEveryRow(CDatabase& db, const char* pszSort, Convert convert)
{
    Set set(&db);
    set.m_strSort = pszSort;
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    std::vector<decltype(convert(set))> rows;
    for (; !set.IsEOF(); set.MoveNext())
        rows.push_back(convert(set));
    set.Close();
    return rows;
}

}  // namespace tolvane::tables
