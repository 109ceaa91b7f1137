// Internal to libafx: a record set's state, shared by CRecordset.cpp and
// the field exchange (CFieldExchange.cpp).
#pragma once

#include <afx/db/CRecordset.h>
#include <afx/db/private/FieldKinds.h>
#include <afx/db/private/RowStore.h>

#include <memory>
#include <vector>

struct CRecordset::Impl {
    std::unique_ptr<CDatabase> pOwnDatabase;  // the connection the set opened for itself, if any
    bool bOpen = false;
    UINT nOpenType = snapshot;
    DWORD dwOptions = none;
    CString strSource;       // the table, or the whole SELECT when bQuery
    bool bQuery = false;
    CString strSQL;          // the statement last sent
    DWORD dwRowsetSize;

    std::vector<afxdb::FieldInfo> fields;
    afxdb::RowStore rows;
    size_t nCurrent = 0;     // == rows.Rows(): no current row

    bool bAdding = false;
    std::vector<afxdb::SavedValue> saved;
    std::vector<afxdb::InsertValue> insert;

    Impl();
    // One field of a DoFieldExchange call, for the step fx names.
    void Exchange(CFieldExchange& fx, CFieldExchange::FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength);
    void Run(CDatabase& db, const CStringArray& filterValues);
    void Query(CRecordset& rs);
    void LoadCurrent(CRecordset& rs);
    void Fetch(SQLHSTMT h);
    void CheckRow(size_t nRow) const;
    const afxdb::FieldInfo& Field(const CFieldExchange& fx) const;
};
