/*
 * Carries one pass of a record set's field exchange, in which each RFX call sends its field, by
 * kind and address, through CFieldExchange::Exchange to the visitor or to the set's Impl. Fields
 * are matched to columns by position alone: the Describe pass builds the list, and later passes
 * look up the entry at m_nFields, so DoFieldExchange must make the same calls in the same order
 * every time.
 */
#include <afx/db/CFieldExchange.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/RecordsetImpl.h>

#include <algorithm>

using namespace afxdb;

CFieldExchange::CFieldExchange(UINT nOperation, CRecordset* prs) : m_nOperation(nOperation), m_prs(prs)
{
}

void CFieldExchange::SetFieldType(UINT nFieldType)
{
    m_nFieldType = nFieldType;
}

void CFieldExchange::Exchange(FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength)
{
    // A field named before SetFieldType lands here too, as the type starts at noFieldType.
    // Returning early leaves m_nFields alone, so the output columns after it keep their positions.
    if (m_nFieldType != static_cast<UINT>(outputColumn)) {
        ++m_nParams;
        if (m_nOperation == Describe)
            ThrowLayerError("HY000", CString::FormatV("Field %s is not an output column; only output columns "
                                                      "can be bound (filter values go in m_strFilterValues)",
                                                      szName ? szName : ""));
        return;
    }
    if (m_nOperation == Visit) {
        if (m_visit)
            m_visit(nKind, szName, pValue, nMaxLength);
    } else if (m_prs) {
        m_prs->m_pImpl->Exchange(*this, nKind, szName, pValue, nMaxLength);
    }
    // Advances only after the exchange, which uses the count as the current column's zero-based
    // index.
    ++m_nFields;
}

void RFX_Text(CFieldExchange* pFX, LPCTSTR szName, CString& value, int nMaxLength, int /*nColumnType*/,
              short /*nScale*/)
{
    pFX->Exchange(CFieldExchange::kindText, szName, &value, nMaxLength);
}

void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value)
{
    pFX->Exchange(CFieldExchange::kindByte, szName, &value, 0);
}

void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, CTime& value)
{
    pFX->Exchange(CFieldExchange::kindDate, szName, &value, 0);
}

void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, long& value)
{
    pFX->Exchange(CFieldExchange::kindLong, szName, &value, 0);
}

const FieldInfo& CRecordset::Impl::Field(const CFieldExchange& fx) const
{
    // With three described columns the valid positions are 0 to 2; a fourth call arrives with
    // m_nFields at 3 and throws.
    if (fx.m_nFields >= fields.size())
        ThrowLayerError("HY000", "DoFieldExchange names more fields than it did when the set was opened");
    return fields[fx.m_nFields];
}

void CRecordset::Impl::Exchange(CFieldExchange& fx, CFieldExchange::FieldKind nKind, LPCTSTR szName, void* pValue,
                                int nMaxLength)
{
    if (fx.m_nOperation == CFieldExchange::Describe) {
        if (nKind == CFieldExchange::kindText && nMaxLength < 1)
            ThrowLayerError("HY090", CString::FormatV("Text field %s has no room (maximum length %d)", szName, nMaxLength));
        // The kind entry is provisional: Open describes the fields before it connects, and Prepare
        // picks the entry again once the driver's date and text handling is known.
        fields.push_back({CString(szName), nKind, nMaxLength, &KindEntry(nKind, false)});
        return;
    }
    const FieldInfo& field = Field(fx);
    if (field.nKind != nKind)
        ThrowLayerError("HY000", CString::FormatV("DoFieldExchange exchanges %s as another kind than when the set "
                                                  "was opened", szName ? szName : ""));
    const size_t index = fx.m_nFields;
    const FieldKindEntry& kind = *field.pKind;
    switch (fx.m_nOperation) {
    case CFieldExchange::Load:
        // A NULL column reads as empty text, 0, or a CTime without a value;
        // so does a refused one the set was told to leave empty.
        if (rows.IsNull(nCurrent, index) || std::find(refused.begin(), refused.end(), index) != refused.end())
            kind.SetEmpty(pValue);
        else
            kind.Load(rows.Cell(nCurrent, index), rows, pValue);
        break;
    case CFieldExchange::SetEmpty:
        kind.SetEmpty(pValue);
        break;
    case CFieldExchange::Save:
        // AddNew sizes saved before this pass and skips the pass while a row is already being
        // added, so the values from before the first AddNew survive.
        kind.Save(pValue, saved.at(index));
        break;
    case CFieldExchange::Restore:
        kind.Restore(saved.at(index), pValue);
        break;
    case CFieldExchange::Store: {
        // A reference, not a copy: Update binds pBuffer and runs the insert after this pass, so
        // the value must stay in place until then.
        InsertValue& v = insert.at(index);
        v.pBuffer = kind.Store(field, pValue, v, v.nBufferBytes);
        break;
    }
    default:
        break;
    }
}
