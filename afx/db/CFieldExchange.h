// CFieldExchange and the RFX functions: how a record set's DoFieldExchange
// names its bound columns and lets the set move values between the fields
// and the rows.
//
// DoFieldExchange calls SetFieldType(CFieldExchange::outputColumn) and then
// one RFX function per bound column, in column order. The set calls it for
// each of its steps (describing the columns, loading a row into the fields,
// emptying the fields for a new row, reading the fields for an insert);
// pFX->m_nOperation tells which, and the RFX functions do the work.
//
// A NULL column reads as empty text, 0, or a CTime without a value.
//
// A Visit pass, run by anyone with m_prs null, hands each bound column to
// m_visit and touches nothing else: that is how code outside the set reads
// a record's fields by column name, whatever class declares them.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/CTime.h>

#include <functional>

// The ODBC type code of a variable-length text column (the same definition
// as the ODBC headers', so both may be seen together).
#define SQL_VARCHAR 12

class CRecordset;

class CFieldExchange {
public:
    enum FieldType {
        noFieldType = -1,
        outputColumn = 0,
        param = 1,
        inputParam = param,
        outputParam = 4,
        inoutParam = 5
    };

    // The step the set is taking; set by the set, read by the RFX functions.
    enum RFX_Operation {
        Describe,    // note each column's name, kind and limit
        Load,        // copy the current row's values into the fields
        SetEmpty,    // empty text, 0, no-value dates: the start of a new row
        Store,       // read the fields' values for an insert
        Save,        // keep the fields' values aside
        Restore,     // put the kept values back
        Visit        // hand each field to m_visit, and nothing else
    };

    // The kinds of field an RFX function exchanges.
    enum FieldKind { kindText, kindByte, kindDate, kindLong };

    CFieldExchange(UINT nOperation, CRecordset* prs);

    // Marks the kind of the fields named by the following RFX calls.
    void SetFieldType(UINT nFieldType);
    UINT GetFieldType() const { return m_nFieldType; }

    // Called by the RFX functions for one field: pValue points to a CString,
    // BYTE, CTime or long as nKind says.
    void Exchange(FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength);

    // For Visit: called once per bound output column, in column order, with
    // what its RFX function names: the kind, the column, the field (a
    // CString, BYTE, CTime or long as nKind says) and the text limit.
    using FieldVisitor = std::function<void(FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength)>;

    UINT m_nOperation;
    CRecordset* m_prs;
    FieldVisitor m_visit;
    UINT m_nFields = 0;   // output columns exchanged so far in this call
    UINT m_nParams = 0;   // parameter fields seen so far in this call

private:
    UINT m_nFieldType = static_cast<UINT>(noFieldType);
};

// A text column; nMaxLength counts characters, not bytes.
void RFX_Text(CFieldExchange* pFX, LPCTSTR szName, CString& value, int nMaxLength = 255,
              int nColumnType = SQL_VARCHAR, short nScale = 0);
// An unsigned byte column (0 to 255); a stored value outside that range is refused.
void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value);
// A date-and-time column, read and written in local time.
void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, CTime& value);
// A whole-number column.
void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, long& value);

// The RFX function for the field's type, for record classes that bind their
// columns from a list of names and fields: RFX_Text for a CString (nMaxLength
// characters), RFX_Byte for a BYTE, RFX_Date for a CTime, RFX_Long for a long.
inline void RFX_Field(CFieldExchange* pFX, LPCTSTR szName, CString& value, int nMaxLength)
{
    RFX_Text(pFX, szName, value, nMaxLength);
}
inline void RFX_Field(CFieldExchange* pFX, LPCTSTR szName, BYTE& value, int /*nMaxLength*/)
{
    RFX_Byte(pFX, szName, value);
}
inline void RFX_Field(CFieldExchange* pFX, LPCTSTR szName, CTime& value, int /*nMaxLength*/)
{
    RFX_Date(pFX, szName, value);
}
inline void RFX_Field(CFieldExchange* pFX, LPCTSTR szName, long& value, int /*nMaxLength*/)
{
    RFX_Long(pFX, szName, value);
}
