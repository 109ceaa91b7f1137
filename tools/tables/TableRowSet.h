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

}  // namespace tolvane::tables
