// PhCtlSet.cpp : implementation of the CPhCtlSet class

#include "StdAfx.h"
#include "PhCtlSet.h"

#include <schema/PhoneFields.h>

#include <vector>

namespace {

// One bound field as a record's field exchange names it.
struct CBoundField {
    CFieldExchange::FieldKind nKind;
    // The lower-casing matters for a host's own record class: "[toMaincode]" and "TOMAINCODE" both
    // become "tomaincode" and so count as one column.
    CString strColumn;  // without brackets and in lower case, as the engines match column names
    // Points at the member inside the record itself, so it may be used only while that record
    // lives; nKind tells which type it has to be cast to.
    void* pValue;
};

CString ColumnKey(LPCTSTR szName)
{
    CString strKey;
    // A null name is read as an empty one and gives an empty key.
    for (const char* p = szName ? szName : ""; *p; ++p) {
        if (*p != '[' && *p != ']')
            strKey += *p;
    }
    strKey.MakeLower();
    return strKey;
}

// The record's bound columns, read by a field-exchange pass that touches
// neither the record nor any rows.
std::vector<CBoundField> BoundFields(const CRecordset& rs)
{
    std::vector<CBoundField> fields;
    CFieldExchange fx(CFieldExchange::Visit, NULL);
    fx.m_visit = [&fields](CFieldExchange::FieldKind nKind, LPCTSTR szName, void* pValue, int) {
        fields.push_back({nKind, ColumnKey(szName), pValue});
    };
    // DoFieldExchange is not const, as the class library declares it; a
    // Visit pass only looks at the fields.
    const_cast<CRecordset&>(rs).DoFieldExchange(&fx);
    return fields;
}

// Returns the first match, or NULL when there is none. The result points into the vector, which
// must outlive it and stay unchanged. The key must already have been through ColumnKey, since the
// comparison is exact.
const CBoundField* FindColumn(const std::vector<CBoundField>& fields, const CString& strColumn)
{
    for (const CBoundField& field : fields) {
        if (field.strColumn == strColumn)
            return &field;
    }
    return NULL;
}

// The casts are unchecked: both pointers must address objects of the type that nKind stands for,
// which is why CopyRowFrom compares the kinds before it calls this. A kind without a case here
// copies nothing.
void CopyValue(CFieldExchange::FieldKind nKind, const void* pFrom, void* pTo)
{
    switch (nKind) {
    case CFieldExchange::kindText: *static_cast<CString*>(pTo) = *static_cast<const CString*>(pFrom); break;
    case CFieldExchange::kindByte: *static_cast<BYTE*>(pTo) = *static_cast<const BYTE*>(pFrom); break;
    case CFieldExchange::kindDate: *static_cast<CTime*>(pTo) = *static_cast<const CTime*>(pFrom); break;
    case CFieldExchange::kindLong: *static_cast<long*>(pTo) = *static_cast<const long*>(pFrom); break;
    }
}

} // namespace

/////////////////////////////////////////////////////////////////////////////
// CPhCtlSet

IMPLEMENT_DYNAMIC(CPhCtlSet, CRecordset)

CPhCtlSet::CPhCtlSet(CDatabase* pdb)
    : CRecordset(pdb)
{
    m_maincode = _T("");
    m_command = 0;
    m_process = 0;
    m_newStatus = 0;
    m_toMaincode = _T("");
    m_comment = _T("");
    m_operator = _T("");
    m_reserve1 = _T("");
    m_reserve2 = _T("");
    // The count comes from the same list that DoFieldExchange binds: the table's columns less
    // serialNo, which makes nine. It has to equal the number of fields bound there.
    m_nFields = tolvane::schema::phoneCtrl::CommandFields::kCount;
    m_nDefaultType = snapshot;
}

CPhCtlSet::~CPhCtlSet()
{
}

CString CPhCtlSet::GetDefaultConnect()
{
    return _T("ODBC;DSN=vorlenphone");
}

CString CPhCtlSet::GetDefaultSQL()
{
    return _T(tolvane::schema::phoneCtrl::kSqlName);
}

void CPhCtlSet::DoFieldExchange(CFieldExchange* pFX)
{
    // Has to come before the first RFX call, because it marks the fields that follow as columns of
    // the row rather than parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // The nine columns of a command row, as the tables' description lists them.
    tolvane::schema::phoneCtrl::CommandFields::ForEach(
        *this, [pFX](LPCTSTR szColumn, auto& field, int nMaxLength) { RFX_Field(pFX, szColumn, field, nMaxLength); });
}

// Works on two lists of field pointers, one for each record, and finishes every check before the
// first copy, so that a refusal leaves this set's fields as they were. On success strMismatch is
// not touched.
BOOL CPhCtlSet::CopyRowFrom(const CRecordset& source, CString& strMismatch)
{
    const std::vector<CBoundField> from = BoundFields(source);
    const std::vector<CBoundField> to = BoundFields(*this);
    for (const CBoundField& field : to) {
        const CBoundField* pFrom = FindColumn(from, field.strColumn);
        if (pFrom == NULL) {
            strMismatch.Format("it binds no column %s", field.strColumn.GetString());
            return FALSE;
        }
        // CopyValue casts both sides by one kind, so a column bound as a long in the source and as
        // a byte here would be read through the wrong type.
        if (pFrom->nKind != field.nKind) {
            strMismatch.Format("it binds column %s as another kind", field.strColumn.GetString());
            return FALSE;
        }
    }
    // The reverse direction: a source that also binds serialNo passes the loop above, since all
    // nine columns are found, and is refused here with the name shown as "serialno".
    for (const CBoundField& field : from) {
        if (FindColumn(to, field.strColumn) == NULL) {
            strMismatch.Format("it binds column %s, which is not one of phoneCtrl's",
                               field.strColumn.GetString());
            return FALSE;
        }
    }
    // Catches a column bound twice. A source with maincode listed two times passes both loops, as
    // each name has a match, but counts 10 fields against 9.
    if (from.size() != to.size()) {
        strMismatch.Format("it binds %zu columns for phoneCtrl's %zu", from.size(), to.size());
        return FALSE;
    }
    // FindColumn cannot return NULL here, because the first loop has found a source field for each
    // of these columns.
    for (const CBoundField& field : to)
        CopyValue(field.nKind, FindColumn(from, field.strColumn)->pValue, field.pValue);
    return TRUE;
}

/////////////////////////////////////////////////////////////////////////////
// CPhCtlSet diagnostics

void CPhCtlSet::AssertValid() const
{
    CRecordset::AssertValid();
}

void CPhCtlSet::Dump(CDumpContext& dc) const
{
    CRecordset::Dump(dc);
}
