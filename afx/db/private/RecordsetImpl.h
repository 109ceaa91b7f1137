// Internal to libafx: a record set's state, shared by CRecordset.cpp and
// the field exchange (CFieldExchange.cpp).
#pragma once

#include <afx/db/CRecordset.h>
#include <afx/db/private/FieldKinds.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/RowStore.h>
#include <afx/db/private/SqlDialect.h>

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
    // The last query as built and as the connection writes it, so that a
    // Requery of the same query does not translate it again.
    CString strBuilt, strTranslated;
    afxdb::ConnectionInfo translatedFor;
    DWORD dwRowsetSize;

    std::vector<afxdb::FieldInfo> fields;
    afxdb::RowStore rows;
    size_t nCurrent = 0;     // == rows.Rows(): no current row
    bool bLoadRefusedAsEmpty = false;
    std::vector<CString> exactTexts;  // fields named to SetExactText, as bound
    std::vector<size_t> refused;  // the current row's fields left empty as refused
    // False while an appendOnly set's rows are unread: they are read, by
    // running the statement, when the set is first asked about them.
    bool bAllRows = true;
    // The rows were read while a new row was being added: the first row is
    // loaded into the fields once that row is inserted or cancelled.
    bool bLoadWhenAdded = false;

    // The query, prepared once and run again by Requery while its text
    // stays the same, with its column buffers bound once.
    CDatabase* pDb = nullptr;  // the connection of the last query
    bool bDirect = true;       // the query has no filter values: run with SQLExecDirect
    afxdb::StmtHandle query;
    CString strPrepared;
    bool bColumnsBound = false;
    std::vector<afxdb::ColumnBuffer> buffers;
    SQLULEN nRowsetSize = 0;
    SQLULEN nFetched = 0;
    std::vector<SQLUSMALLINT> status;
    std::vector<CString> filterValues;       // the bound filter values, kept while the query runs
    std::vector<SQLLEN> filterIndicators;

    // The insert, prepared on the first Update.
    afxdb::StmtHandle insertStmt;
    CString strInsertSQL;

    bool bAdding = false;
    std::vector<afxdb::SavedValue> saved;
    std::vector<afxdb::InsertValue> insert;

    Impl();
    // One field of a DoFieldExchange call, for the step fx names.
    void Exchange(CFieldExchange& fx, CFieldExchange::FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength);
    void Run(CDatabase& db, const CStringArray& values);
    void Query(CRecordset& rs);
    void LoadCurrent(CRecordset& rs);
    // Prepares the query on a new statement and binds the filter values.
    void Prepare();
    void BindFilterValues();
    // Prepares the query without running it and checks its columns.
    void Describe();
    void CheckColumnCount(SQLHSTMT h) const;
    // Runs the prepared query and binds its columns.
    void Execute();
    // Fetches one block into rows; false at the end of the result.
    bool FetchBlock();
    // Makes sure rows holds row nRow, if the result has it.
    void Reach(CRecordset& rs, size_t nRow);
    void LoadIfRowsCameWhileAdding(CRecordset& rs);
    // Forgets the prepared statements (when the set closes or a query fails).
    void DropStatements();
    void CheckRow(size_t nRow);
    const afxdb::FieldInfo& Field(const CFieldExchange& fx) const;
};
