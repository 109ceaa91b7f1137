#include <afx/db/CRecordset.h>
#include <afx/db/CDatabase.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/RecordsetImpl.h>
#include <afx/core/Trace.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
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

// A fetch buffer for one bound column: nRows elements of nElementBytes.
// The values are left unset: the driver writes each one it reports, and a
// query of one row touches only the first element of each column.
struct ColumnBuffer {
    SQLLEN nElementBytes = 0;
    std::unique_ptr<char[]> data;
    std::vector<SQLLEN> indicators;
    char* Element(size_t i) { return data.get() + i * static_cast<size_t>(nElementBytes); }
};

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

void CRecordset::Impl::Run(CDatabase& db, const CStringArray& filterValues)
{
    // The SQLite driver keeps dates as text and reads them through text.
    const bool bDatesAsText = db.m_pImpl->info.strDBMSName == "SQLite";
    size_t nLargestText = 0;
    for (FieldInfo& field : fields) {
        field.pKind = &KindEntry(field.nKind, bDatesAsText);
        nLargestText = std::max(nLargestText, static_cast<size_t>(field.pKind->FetchBytes(field.nMaxLength)));
    }
    rows.Reset(fields.size(), nLargestText);
    nCurrent = 0;
    StmtHandle stmt;
    stmt.Allocate(db.m_pImpl->dbc.Get());
    SQLHSTMT h = stmt.Get();
    PrepareWithMarkers(h, strSQL, static_cast<size_t>(filterValues.GetSize()));
    std::vector<SQLLEN> indicators(static_cast<size_t>(filterValues.GetSize()));
    for (int i = 0; i < filterValues.GetSize(); ++i)
        BindTextParameter(h, static_cast<SQLUSMALLINT>(i + 1), filterValues[i], indicators[static_cast<size_t>(i)]);
    AFX_ODBC_STMT(h, SQLExecute(h));

    SQLSMALLINT nColumns = 0;
    AFX_ODBC_STMT(h, SQLNumResultCols(h, &nColumns));
    if (static_cast<size_t>(nColumns) < fields.size())
        ThrowLayerError("07009", CString::FormatV("The query gives %d columns but the set binds %zu",
                                                  static_cast<int>(nColumns), fields.size()));
    Fetch(h);
}

void CRecordset::Impl::Fetch(SQLHSTMT h)
{
    // Column-wise block fetch: each bound column has an array of
    // dwRowsetSize values and length indicators; the driver may give fewer.
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    SQLRETURN rc = AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE,
                                                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(dwRowsetSize)), 0));
    SQLULEN nRowsetSize = dwRowsetSize;
    if (rc == SQL_SUCCESS_WITH_INFO)  // 01S02: the driver chose another size
        AFX_ODBC_STMT(h, SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &nRowsetSize, 0, nullptr));
    if (nRowsetSize == 0)
        nRowsetSize = 1;
    SQLULEN nFetched = 0;
    std::vector<SQLUSMALLINT> status(nRowsetSize);
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &nFetched, 0));
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));

    std::vector<ColumnBuffer> buffers(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        ColumnBuffer& b = buffers[c];
        const FieldKindEntry& kind = *fields[c].pKind;
        b.nElementBytes = kind.FetchBytes(fields[c].nMaxLength);
        b.data.reset(new char[nRowsetSize * static_cast<size_t>(b.nElementBytes)]);
        b.indicators.assign(nRowsetSize, 0);
        AFX_ODBC_STMT(h, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), kind.nFetchCType, b.data.get(),
                                    b.nElementBytes, b.indicators.data()));
    }

    for (;;) {
        rc = AFX_ODBC_STMT(h, SQLFetchScroll(h, SQL_FETCH_NEXT, 0));
        if (rc == SQL_NO_DATA)
            break;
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
    }
}

void CRecordset::Impl::CheckRow(size_t nRow) const
{
    for (size_t c = 0; c < fields.size(); ++c) {
        if (!rows.IsNull(nRow, c))
            fields[c].pKind->Check(fields[c], rows.Cell(nRow, c));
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
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c)
                sql += ", ";
            sql += fields[c].strName;
        }
        sql += " FROM ";
        sql += strSource;
    }
    if (!rs.m_strFilter.Trimmed().IsEmpty())
        sql += " WHERE " + rs.m_strFilter;
    if (!rs.m_strSort.Trimmed().IsEmpty())
        sql += " ORDER BY " + rs.m_strSort;
    try {
        strSQL = rs.m_pDatabase->TranslateSQL(sql);
        Run(*rs.m_pDatabase, rs.m_strFilterValues);
        nCurrent = 0;
        if (rows.Rows() > 0)
            LoadCurrent(rs);
    } catch (...) {
        rows.Reset(fields.size(), 0);
        nCurrent = 0;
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
    if (impl.pOwnDatabase) {
        m_pDatabase = nullptr;
        auto own = std::move(impl.pOwnDatabase);
        own->Close();
    }
}

BOOL CRecordset::IsOpen() const
{
    return m_pImpl->bOpen;
}

BOOL CRecordset::IsEOF() const
{
    return !m_pImpl->bOpen || m_pImpl->nCurrent >= m_pImpl->rows.Rows();
}

BOOL CRecordset::IsBOF() const
{
    return !m_pImpl->bOpen || m_pImpl->rows.Rows() == 0;
}

void CRecordset::MoveNext()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("MoveNext");
    if (impl.nCurrent >= impl.rows.Rows())
        ThrowLayerError("24000", "MoveNext past the last row of the record set");
    ++impl.nCurrent;
    if (impl.nCurrent < impl.rows.Rows())
        impl.LoadCurrent(*this);
}

void CRecordset::MoveFirst()
{
    Impl& impl = *m_pImpl;
    if (!impl.bOpen)
        ThrowNotOpen("MoveFirst");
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
    CString columns, markers;
    for (size_t c = 0; c < impl.fields.size(); ++c) {
        columns += c ? ", " : "";
        columns += impl.fields[c].strName;
        markers += c ? ", ?" : "?";
    }
    CString sql = m_pDatabase->TranslateSQL("INSERT INTO " + impl.strSource + " (" + columns + ") VALUES (" + markers + ")");

    StmtHandle stmt;
    stmt.Allocate(m_pDatabase->m_pImpl->dbc.Get());
    SQLHSTMT h = stmt.Get();
    for (size_t c = 0; c < impl.fields.size(); ++c) {
        InsertValue& v = impl.insert[c];
        const FieldKindEntry& kind = *impl.fields[c].pKind;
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
    SQLRETURN rc = AFX_ODBC_STMT(h, SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())),
                                                  SQL_NTS));
    SQLLEN nRows = 0;
    if (rc != SQL_NO_DATA)
        AFX_ODBC_STMT(h, SQLRowCount(h, &nRows));
    impl.insert.clear();
    if (rc == SQL_NO_DATA || nRows == 0)
        ThrowLayerError("HY000", "The new row was not inserted");

    impl.bAdding = false;
    CFieldExchange restore(CFieldExchange::Restore, this);
    DoFieldExchange(&restore);
    impl.saved.clear();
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
}

long CRecordset::GetRecordCount() const
{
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
