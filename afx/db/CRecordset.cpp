#include <afx/db/CRecordset.h>
#include <afx/db/CDatabase.h>
#include <afx/db/private/DatabaseImpl.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/RecordsetImpl.h>
#include <afx/db/private/TextBinding.h>
#include <afx/core/Trace.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace afxdb;

IMPLEMENT_DYNAMIC(CRecordset, CObject)

namespace {

// Rows a fetch asks for unless the caller sets another size. Measured on
// 100,000 rooms (bench/fetch_bench.cpp): 16 to 1024 rows are alike on
// SQLite, 16 and 64 are best on PostgreSQL, one row at a time is 10-15%
// slower there and 4096 rows (5 MB of text buffers) slower on both; 64
// keeps the buffers near 330 KB.
constexpr DWORD kDefaultRowsetSize = 64;

// Whether a set opened appendOnly may leave its rows unread until asked.
// Not for a statement that locks what it reads (FOR UPDATE, FOR SHARE):
// its locks are taken when the set opens.
bool MayLeaveRowsUnread(const CString& strSQL)
{
    CString lower = strSQL;
    lower.MakeLower();
    const std::string& text = lower.str();
    return text.find("for update") == std::string::npos && text.find("for share") == std::string::npos;
}

bool StartsWithSelect(const CString& sql)
{
    CString trimmed = sql.Trimmed();
    if (trimmed.GetByteLength() < 7)
        return false;
    CString head = trimmed.Left(6);
    return head.CompareNoCase("SELECT") == 0 && std::isspace(static_cast<unsigned char>(trimmed.GetString()[6]));
}

} // namespace

CRecordset::Impl::Impl() : dwRowsetSize(kDefaultRowsetSize)
{
}

// ---------------------------------------------------------------- fetching

// Runs the query and reads its rows, in one run of the statement. A query
// without filter values runs on a statement of its own. A snapshot is read
// whole, as the caller is going to walk it. A set opened appendOnly is
// there to add rows: unless its query locks what it reads, its
// statement is only prepared, which checks it and tells its columns, and
// none of its table is read (a queue of a million commands); Reach reads
// the result whole the first time the set is asked about its rows.
// A query with filter values (one extension, say) is prepared once, run
// again by each Requery while its text stays the same, and read whole.
void CRecordset::Impl::Run(CDatabase& db, const CStringArray& values)
{
    pDb = &db;
    filterValues.assign(values.begin(), values.end());
    // A '?' anywhere (a marker, or one inside a literal) takes the prepared
    // path, which counts the markers against the values.
    bDirect = filterValues.empty() && std::strchr(strSQL.GetString(), '?') == nullptr;
    if (bDirect || !query || strPrepared != strSQL || filterIndicators.size() != filterValues.size())
        Prepare();
    else
        BindFilterValues();

    size_t nLargestText = 0;
    for (const FieldInfo& field : fields)
        nLargestText = std::max(nLargestText, static_cast<size_t>(field.pKind->FetchBytes(field.nMaxLength)));
    rows.Reset(fields.size(), nLargestText);
    nCurrent = 0;
    bAllRows = true;
    bLoadWhenAdded = false;
    if (bDirect && (dwOptions & CRecordset::appendOnly) && MayLeaveRowsUnread(strSQL)) {
        TRACE("record set prepares %s (rows read when asked)\n", strSQL.GetString());
        Describe();
        bAllRows = false;
        return;
    }
    TRACE("record set runs %s\n", strSQL.GetString());
    Execute();
    // A block shorter than the rowset is the end of the result.
    while (FetchBlock() && nFetched >= nRowsetSize) {
    }
    SQLFreeStmt(query.Get(), SQL_CLOSE);
}

// Prepares the query and checks its columns against the bound fields,
// without running it: a missing table or column fails here, and nothing of
// the table is read. The statement then goes: a prepared statement holds
// nothing on SQLite, but Reach runs the query on a statement of its own.
void CRecordset::Impl::Describe()
{
    SQLHSTMT h = query.Get();
    PrepareWithMarkers(h, strSQL, 0);
    CheckColumnCount(h);
    query.Reset();
    strPrepared.Empty();
    bColumnsBound = false;
    buffers.clear();
}

void CRecordset::Impl::CheckColumnCount(SQLHSTMT h) const
{
    SQLSMALLINT nColumns = 0;
    AFX_ODBC_STMT(h, SQLNumResultCols(h, &nColumns));
    if (static_cast<size_t>(nColumns) < fields.size())
        ThrowLayerError("07009", CString::FormatV("The query gives %d columns but the set binds %zu",
                                                  static_cast<int>(nColumns), fields.size()));
}

void CRecordset::Impl::Prepare()
{
    DropStatements();
    const bool bDatesAsText = pDb->m_pImpl->info.bDatesAsText;
    // A query of the caller's own selects its columns as it wrote them.
    const bool bTextEndsAtZero = pDb->m_pImpl->info.bTextEndsAtZero && !bQuery;
    for (FieldInfo& field : fields)
        field.pKind = &KindEntry(field.nKind, bDatesAsText, ReadsTextAsBytes(field, bTextEndsAtZero));
    query.Allocate(pDb->m_pImpl->dbc.Get());
    if (bDirect)
        return;
    PrepareWithMarkers(query.Get(), strSQL, filterValues.size());
    strPrepared = strSQL;
    BindFilterValues();
}

void CRecordset::Impl::BindFilterValues()
{
    filterIndicators.assign(filterValues.size(), 0);
    for (size_t i = 0; i < filterValues.size(); ++i)
        RefuseUnstorableText(pDb->m_pImpl->info, filterValues[i], CString::FormatV("filter value %zu", i + 1));
    for (size_t i = 0; i < filterValues.size(); ++i)
        BindTextParameter(query.Get(), static_cast<SQLUSMALLINT>(i + 1), filterValues[i], filterIndicators[i]);
}

void CRecordset::Impl::Execute()
{
    SQLHSTMT h = query.Get();
    // The cursor of the statement's last run was closed when its rows were read.
    RunWithoutCursorReads(pDb->m_pImpl->dbc.Get(), pDb->m_pImpl->info.bCursorReads, [&] {
        if (bDirect)
            AFX_ODBC_STMT(h,
                          SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(strSQL.GetString())), SQL_NTS));
        else
            AFX_ODBC_STMT(h, SQLExecute(h));
    });
    if (bColumnsBound)
        return;

    CheckColumnCount(h);
    // Column-wise block fetch: each bound column has an array of
    // dwRowsetSize values and length indicators; the driver may give fewer.
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    nRowsetSize = SetRowArraySize(h, static_cast<SQLULEN>(dwRowsetSize));
    status.assign(nRowsetSize, 0);
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &nFetched, 0));
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));

    buffers.clear();
    buffers.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        ColumnBuffer& b = buffers[c];
        const FieldKindEntry& kind = *fields[c].pKind;
        b.nElementBytes = kind.FetchBytes(fields[c].nMaxLength);
        b.data.reset(new char[nRowsetSize * static_cast<size_t>(b.nElementBytes)]);
        b.indicators.assign(nRowsetSize, 0);
        AFX_ODBC_STMT(h, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), kind.nFetchCType, b.data.get(),
                                    b.nElementBytes, b.indicators.data()));
    }
    bColumnsBound = true;
}

// A query with filter values picks out rows by their keys, a few rows.
// Through psqlODBC's cursor that costs three round trips (declare, fetch,
// close) where a plain run costs one, and a query read whole (a snapshot)
// pays a round trip for every Fetch rows on top; both run with the cursor
// turned off on the connection for the moment of their run, so that the
// driver reads the result in one go.
bool CRecordset::Impl::FetchBlock()
{
    SQLHSTMT h = query.Get();
    nFetched = 0;
    SQLRETURN rc = AFX_ODBC_STMT(h, SQLFetchScroll(h, SQL_FETCH_NEXT, 0));
    if (rc == SQL_NO_DATA)
        return false;
    for (size_t r = 0; r < nFetched; ++r) {
        if (status[r] == SQL_ROW_ERROR)
            ThrowDiagnostics(SQL_ERROR, SQL_HANDLE_STMT, h, "SQLFetchScroll");
        // Each value is converted once, here, into the row's cell.
        const size_t row = rows.AppendRow();
        for (size_t c = 0; c < fields.size(); ++c) {
            const SQLLEN ind = buffers[c].indicators[r];
            if (ind == SQL_NULL_DATA)
                continue;
            rows.SetNull(row, c, false);
            rows.Cell(row, c) = fields[c].pKind->Keep(fields[c], buffers[c].Element(r), ind, rows);
        }
    }
    return true;
}

void CRecordset::Impl::Reach(CRecordset& rs, size_t nRow)
{
    if (bAllRows || nRow < rows.Rows())
        return;
    // The whole result, read from its start. The statement last sent may
    // be an insert since: the query is the one Open or Requery built.
    try {
        bAllRows = true;
        strSQL = strTranslated;
        // On a statement of its own: the SQLite driver, run again on the
        // same statement, skips a row of the new result.
        Prepare();
        TRACE("record set runs %s (rows asked for)\n", strSQL.GetString());
        Execute();
        while (FetchBlock()) {
        }
        SQLFreeStmt(query.Get(), SQL_CLOSE);
    } catch (...) {
        rows.Reset(fields.size(), 0);
        DropStatements();
        throw;
    }
    // The set now stands on its first row. A new row being added keeps the
    // fields until it is inserted or cancelled.
    nCurrent = 0;
    if (rows.Rows() == 0)
        return;
    if (bAdding)
        bLoadWhenAdded = true;
    else
        LoadCurrent(rs);
}

void CRecordset::Impl::LoadIfRowsCameWhileAdding(CRecordset& rs)
{
    if (!bLoadWhenAdded)
        return;
    bLoadWhenAdded = false;
    if (nCurrent < rows.Rows())
        LoadCurrent(rs);
}

void CRecordset::Impl::DropStatements()
{
    query.Reset();
    strPrepared.Empty();
    bColumnsBound = false;
    buffers.clear();
    insertStmt.Reset();
    strInsertSQL.Empty();
}

void CRecordset::Impl::CheckRow(size_t nRow)
{
    refused.clear();
    for (size_t c = 0; c < fields.size(); ++c) {
        if (rows.IsNull(nRow, c))
            continue;
        if (!bLoadRefusedAsEmpty) {
            fields[c].pKind->Check(fields[c], rows.Cell(nRow, c));
            continue;
        }
        try {
            fields[c].pKind->Check(fields[c], rows.Cell(nRow, c));
        } catch (const CDBException&) {
            // Kept for the caller, who asks GetRefusedFields and reports it.
            refused.push_back(c);
        }
    }
}

// ---------------------------------------------------------------- the record set

CRecordset::CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase), m_pImpl(std::make_unique<Impl>())
{
}

CRecordset::~CRecordset()
{
    try {
        Close();
    } catch (const CDBException& e) {
        TRACE("closing a record set failed: %s\n", e.m_strError.GetString());
    }
}

namespace {

[[noreturn]] void ThrowNotOpen(const char* pszOperation)
{
    ThrowLayerError("HY010", CString::FormatV("%s on a record set that is not open", pszOperation));
}

} // namespace

BOOL CRecordset::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions)
{
    if (m_pImpl->bOpen)
        ThrowLayerError("HY010", "Open on a record set that is already open");
    if (nOpenType == AFX_DB_USE_DEFAULT_TYPE)
        nOpenType = m_nDefaultType;
    if (nOpenType > dynamic)
        ThrowLayerError("HY024", CString::FormatV("Open type %u is not a record-set type", nOpenType));

    // Field exchange first: a set that names no columns needs no connection.
    Impl& impl = *m_pImpl;
    impl.fields.clear();
    {
        CFieldExchange fx(CFieldExchange::Describe, this);
        DoFieldExchange(&fx);
    }
    if (impl.fields.empty())
        ThrowLayerError("HY000", "The record set binds no columns");
    if (impl.fields.size() != m_nFields)
        ThrowLayerError("HY000", CString::FormatV("DoFieldExchange binds %zu columns but m_nFields is %u",
                                                  impl.fields.size(), m_nFields));
    for (afxdb::FieldInfo& field : impl.fields)
        field.bExactText = std::any_of(impl.exactTexts.begin(), impl.exactTexts.end(),
                                       [&](const CString& name) { return field.strName.CompareNoCase(name) == 0; });

    CString source = lpszSQL && *lpszSQL ? CString(lpszSQL) : GetDefaultSQL();
    source = source.Trimmed();
    if (source.IsEmpty())
        ThrowLayerError("HY000", "The record set names no table");

    if (!m_pDatabase) {
        auto own = std::make_unique<CDatabase>();
        own->OpenEx(GetDefaultConnect(), CDatabase::noOdbcDialog);
        impl.pOwnDatabase = std::move(own);
        m_pDatabase = impl.pOwnDatabase.get();
    } else if (!m_pDatabase->IsOpen()) {
        m_pDatabase->OpenEx(GetDefaultConnect(), CDatabase::noOdbcDialog);
    }

    impl.nOpenType = nOpenType;
    impl.dwOptions = dwOptions;
    impl.strSource = source;
    impl.bQuery = StartsWithSelect(source);
    impl.bAdding = false;
    try {
        impl.Query(*this);
    } catch (...) {
        impl.rows.Reset(impl.fields.size(), 0);
        if (impl.pOwnDatabase) {
            m_pDatabase = nullptr;
            impl.pOwnDatabase.reset();
        }
        throw;
    }
    impl.bOpen = true;
    return TRUE;
}

// Builds the statement from the source, filter and sort, runs it, keeps its
// rows and stands on the first. When it fails no row is current.
void CRecordset::Impl::Query(CRecordset& rs)
{
    CString sql;
    if (bQuery) {
        sql = strSource;
    } else {
        sql = "SELECT ";
        const bool bTextEndsAtZero = rs.m_pDatabase->m_pImpl->info.bTextEndsAtZero;
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c)
                sql += ", ";
            sql += SelectExpression(fields[c], bTextEndsAtZero);
        }
        sql += " FROM ";
        sql += strSource;
    }
    if (!rs.m_strFilter.Trimmed().IsEmpty())
        sql += " WHERE " + rs.m_strFilter;
    if (!rs.m_strSort.Trimmed().IsEmpty())
        sql += " ORDER BY " + rs.m_strSort;
    try {
        const afxdb::ConnectionInfo& info = rs.m_pDatabase->m_pImpl->info;
        const bool bSameWriting = info.style == translatedFor.style && info.bSchemas == translatedFor.bSchemas &&
                                  info.bBackslashEscapes == translatedFor.bBackslashEscapes;
        if (strTranslated.IsEmpty() || !bSameWriting || !rs.m_pDatabase->IsOpen() || sql != strBuilt) {
            strTranslated = rs.m_pDatabase->TranslateSQL(sql);
            strBuilt = sql;
            translatedFor = info;
        }
        strSQL = strTranslated;
        Run(*rs.m_pDatabase, rs.m_strFilterValues);
        nCurrent = 0;
        if (rows.Rows() > 0)
            LoadCurrent(rs);
    } catch (...) {
        rows.Reset(fields.size(), 0);
        nCurrent = 0;
        bAllRows = true;
        DropStatements();
        throw;
    }
}

// Puts the current row's values into the fields, after checking all of them,
// so that a refused value leaves every field as it was.
void CRecordset::Impl::LoadCurrent(CRecordset& rs)
{
    CheckRow(nCurrent);
    CFieldExchange fx(CFieldExchange::Load, &rs);
    rs.DoFieldExchange(&fx);
}

void CRecordset::Close()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        return;
    impl.bOpen = false;
    impl.bAdding = false;
    impl.rows.Reset(0, 0);
    impl.nCurrent = 0;
    impl.bAllRows = true;
    impl.bLoadWhenAdded = false;
    impl.DropStatements();
    if (impl.pOwnDatabase) {
        m_pDatabase = nullptr;
        auto own = std::move(impl.pOwnDatabase);
        own->Close();
    }
}

void CRecordset::SetExactText(LPCTSTR lpszField)
{
    if (!lpszField || !*lpszField)
        return;
    std::vector<CString>& names = m_pImpl->exactTexts;
    if (std::none_of(names.begin(), names.end(),
                     [&](const CString& name) { return name.CompareNoCase(lpszField) == 0; }))
        names.push_back(CString(lpszField));
}

void CRecordset::SetLoadRefusedAsEmpty(BOOL bEmpty)
{
    m_pImpl->bLoadRefusedAsEmpty = bEmpty != FALSE;
}

CStringArray CRecordset::GetRefusedFields() const
{
    CStringArray names;
    if (!m_pImpl->bOpen || m_pImpl->nCurrent >= m_pImpl->rows.Rows())
        return names;
    for (size_t c : m_pImpl->refused)
        names.Add(m_pImpl->fields.at(c).strName);
    return names;
}

BOOL CRecordset::IsOpen() const
{
    return m_pImpl->bOpen;
}

BOOL CRecordset::IsEOF() const
{
    if (!m_pImpl->bOpen)
        return TRUE;
    m_pImpl->Reach(const_cast<CRecordset&>(*this), m_pImpl->nCurrent);
    return m_pImpl->nCurrent >= m_pImpl->rows.Rows();
}

BOOL CRecordset::IsBOF() const
{
    if (!m_pImpl->bOpen)
        return TRUE;
    m_pImpl->Reach(const_cast<CRecordset&>(*this), 0);
    return m_pImpl->rows.Rows() == 0;
}

void CRecordset::MoveNext()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("MoveNext");
    impl.Reach(*this, impl.nCurrent);
    if (impl.nCurrent >= impl.rows.Rows())
        ThrowLayerError("24000", "MoveNext past the last row of the record set");
    ++impl.nCurrent;
    impl.Reach(*this, impl.nCurrent);
    if (impl.nCurrent < impl.rows.Rows())
        impl.LoadCurrent(*this);
}

void CRecordset::MoveFirst()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("MoveFirst");
    impl.Reach(*this, 0);
    impl.nCurrent = 0;
    if (impl.rows.Rows() > 0)
        impl.LoadCurrent(*this);
}

BOOL CRecordset::Requery()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("Requery");
    impl.bAdding = false;
    impl.Query(*this);
    return TRUE;
}

void CRecordset::AddNew()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("AddNew");
    if (!CanAppend())
        ThrowLayerError("HY000", impl.bQuery ? "Rows can be added only to a record set opened on a table"
                                             : "The record set is read-only");
    if (!impl.bAdding) {
        impl.saved.assign(impl.fields.size(), SavedValue());
        CFieldExchange save(CFieldExchange::Save, this);
        DoFieldExchange(&save);
        impl.bAdding = true;
    }
    CFieldExchange empty(CFieldExchange::SetEmpty, this);
    DoFieldExchange(&empty);
}

BOOL CRecordset::Update()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("Update");
    if (!impl.bAdding)
        ThrowLayerError("HY010", "Update without AddNew");

    // Every value is read and checked before anything is sent.
    impl.insert.assign(impl.fields.size(), InsertValue());
    {
        CFieldExchange store(CFieldExchange::Store, this);
        DoFieldExchange(&store);
    }
    if (!impl.insertStmt) {
        CString columns, markers;
        for (size_t c = 0; c < impl.fields.size(); ++c) {
            columns += c ? ", " : "";
            columns += impl.fields[c].strName;
            markers += c ? ", ?" : "?";
        }
        impl.strInsertSQL = m_pDatabase->TranslateSQL("INSERT INTO " + impl.strSource + " (" + columns + ") VALUES (" +
                                                      markers + ")");
        try {
            impl.insertStmt.Allocate(m_pDatabase->m_pImpl->dbc.Get());
            PrepareWithMarkers(impl.insertStmt.Get(), impl.strInsertSQL, impl.fields.size());
        } catch (...) {
            // A statement that did not prepare is not kept: the next row
            // prepares its own instead of running this one.
            impl.insertStmt.Reset();
            impl.insert.clear();
            throw;
        }
    }
    const CString& sql = impl.strInsertSQL;
    SQLHSTMT h = impl.insertStmt.Get();
    for (size_t c = 0; c < impl.fields.size(); ++c) {
        InsertValue& v = impl.insert[c];
        const FieldKindEntry& kind = *impl.fields[c].pKind;
        if (kind.nKind == CFieldExchange::kindText)
            RefuseUnstorableText(m_pDatabase->m_pImpl->info, v.strText, "column " + impl.fields[c].strName);
        // A text's column size is its own length (at least 1, as drivers
        // refuse 0), so no driver cuts the value to a smaller size.
        const SQLULEN columnSize = kind.nParamSqlType == SQL_VARCHAR
                                       ? static_cast<SQLULEN>(std::max<SQLLEN>(v.nBufferBytes, 1))
                                       : kind.nParamColumnSize;
        AFX_ODBC_STMT(h, SQLBindParameter(h, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, kind.nParamCType,
                                          kind.nParamSqlType, columnSize, 0, v.pBuffer, v.nBufferBytes,
                                          &v.nIndicator));
    }
    impl.strSQL = sql;
    SQLRETURN rc = SQL_SUCCESS;
    SQLLEN nRows = 0;
    try {
        rc = AFX_ODBC_STMT(h, SQLExecute(h));
        if (rc != SQL_NO_DATA)
            AFX_ODBC_STMT(h, SQLRowCount(h, &nRows));
        SQLFreeStmt(h, SQL_CLOSE);
    } catch (...) {
        impl.insertStmt.Reset();
        impl.insert.clear();
        throw;
    }
    impl.insert.clear();
    if (rc == SQL_NO_DATA || nRows == 0)
        ThrowLayerError("HY000", "The new row was not inserted");

    impl.bAdding = false;
    CFieldExchange restore(CFieldExchange::Restore, this);
    DoFieldExchange(&restore);
    impl.saved.clear();
    impl.LoadIfRowsCameWhileAdding(*this);
    return TRUE;
}

void CRecordset::CancelUpdate()
{
    Impl& impl = *m_pImpl;
    if (!impl.bAdding)
        return;
    impl.bAdding = false;
    CFieldExchange restore(CFieldExchange::Restore, this);
    DoFieldExchange(&restore);
    impl.saved.clear();
    impl.LoadIfRowsCameWhileAdding(*this);
}

long CRecordset::GetRecordCount() const
{
    if (m_pImpl->bOpen)
        m_pImpl->Reach(const_cast<CRecordset&>(*this), std::numeric_limits<size_t>::max());  // every row
    return static_cast<long>(m_pImpl->rows.Rows());
}

const CString& CRecordset::GetSQL() const
{
    return m_pImpl->strSQL;
}

void CRecordset::SetRowsetSize(DWORD dwNewRowsetSize)
{
    m_pImpl->dwRowsetSize = dwNewRowsetSize ? dwNewRowsetSize : 1;
}

DWORD CRecordset::GetRowsetSize() const
{
    return m_pImpl->dwRowsetSize;
}

BOOL CRecordset::CanAppend() const
{
    return m_pImpl->bOpen && !m_pImpl->bQuery && !(m_pImpl->dwOptions & readOnly);
}

CString CRecordset::GetDefaultConnect()
{
    return "ODBC;";
}

CString CRecordset::GetDefaultSQL()
{
    return CString();
}

void CRecordset::DoFieldExchange(CFieldExchange* /*pFX*/)
{
    // The base binds no columns; a derived class names its own.
}

void CRecordset::AssertValid() const
{
    CObject::AssertValid();
    ASSERT(m_nDefaultType <= dynamic);
    ASSERT(!m_pImpl->bOpen || (m_pDatabase && m_pDatabase->IsOpen()));
    ASSERT(!m_pImpl->bOpen || m_pImpl->fields.size() == m_nFields);
}

void CRecordset::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    const Impl& impl = *m_pImpl;
    dc << "open = " << (impl.bOpen ? "yes" : "no") << "\n";
    dc << "m_strSQL = " << impl.strSQL << "\n";
    dc << "m_strFilter = " << m_strFilter << " (" << m_strFilterValues.GetSize() << " values)\n";
    dc << "m_strSort = " << m_strSort << "\n";
    dc << "m_nFields = " << m_nFields << ", m_nParams = " << m_nParams << "\n";
    dc << "rows = " << static_cast<long>(impl.rows.Rows()) << ", current = " << static_cast<long>(impl.nCurrent)
       << (impl.bAdding ? ", adding a row" : "") << "\n";
}
