// Internal to libafx: what a record set does with each kind of field, as
// one table entry per kind. Adding a kind is adding an entry.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/CTime.h>
#include <afx/db/CFieldExchange.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/RowStore.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace afxdb {

// A bound column as DoFieldExchange named it when the set was opened.
struct FieldInfo {
    CString strName;                  // as bound, e.g. "[Maincode]"
    CFieldExchange::FieldKind nKind;
    int nMaxLength;                   // characters, for text
    const struct FieldKindEntry* pKind;
    bool bExactText = false;  // read byte for byte, a zero byte included (CRecordset::SetExactText)
};

// A field's value kept by AddNew for after the insert.
struct SavedValue {
    CString strText;
    std::int64_t nNumber = 0;
    CTime time;
};

// A field's value for an insert, kept until the statement has run.
struct InsertValue {
    CString strText;
    SQLSMALLINT nShort = 0;
    SQLBIGINT nBig = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN nIndicator = 0;
    SQLPOINTER pBuffer = nullptr;  // the parameter's value, in one of the members above
    SQLLEN nBufferBytes = 0;
};

// A fetch buffer for one bound column: nRows elements of nElementBytes.
// The values are left unset: the driver writes each one it reports, and a
// query of one row touches only the first element of each column.
struct ColumnBuffer {
    SQLLEN nElementBytes = 0;
    std::unique_ptr<char[]> data;
    std::vector<SQLLEN> indicators;
    char* Element(size_t i) { return data.get() + i * static_cast<size_t>(nElementBytes); }
};

struct FieldKindEntry {
    CFieldExchange::FieldKind nKind;
    // How a column of this kind is fetched: C type and bytes of one value.
    SQLSMALLINT nFetchCType;
    SQLLEN (*FetchBytes)(int nMaxLength);
    // How a value of this kind is sent: C type, SQL type, column size.
    SQLSMALLINT nParamCType;
    SQLSMALLINT nParamSqlType;
    SQLULEN nParamColumnSize;
    // Keeps one fetched, non-NULL value as the row's cell, converted once.
    std::int64_t (*Keep)(const FieldInfo& field, const char* pFetched, SQLLEN nIndicator, RowStore& store);
    // Throws when a kept value does not fit the field (checked for the
    // whole row before any field is loaded).
    void (*Check)(const FieldInfo& field, std::int64_t cell);
    // Cell (not NULL) to field.
    void (*Load)(std::int64_t cell, const RowStore& store, void* pField);
    // The field's value for NULL, and for the start of a new row.
    void (*SetEmpty)(void* pField);
    void (*Save)(const void* pField, SavedValue& saved);
    void (*Restore)(const SavedValue& saved, void* pField);
    // Field to insert value, checked; returns the parameter's buffer.
    SQLPOINTER (*Store)(const FieldInfo& field, const void* pField, InsertValue& value, SQLLEN& nBufferBytes);
};

// The entry of a kind. bDatesAsText: the connection's driver reads dates
// through text (see FieldKinds.cpp). bTextAsBytes: a text is read as bytes
// (ReadsTextAsBytes).
const FieldKindEntry& KindEntry(CFieldExchange::FieldKind nKind, bool bDatesAsText, bool bTextAsBytes = false);

// Whether the field is read as bytes: an exact text on a driver that ends a
// fetched text at its first zero byte (bTextEndsAtZero), as SQLite's does.
// Its column is then selected as a blob and fetched as SQL_C_BINARY, which
// that driver hands over whole; every other text goes the usual way.
bool ReadsTextAsBytes(const FieldInfo& field, bool bTextEndsAtZero);
// The field's expression in a SELECT list built from the bound fields.
CString SelectExpression(const FieldInfo& field, bool bTextEndsAtZero);

} // namespace afxdb
