#include <afx/db/CRecordset.h>
#include <afx/db/CDatabase.h>
#include <afx/db/OdbcCall.h>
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

struct FieldInfo {
    CString strName;                 // as bound, e.g. "[Maincode]"
    CFieldExchange::FieldKind nKind;
    int nMaxLength;                  // characters, for text
};

// One value of a fetched row. Text cells hold the address of their bytes in
// the store's text; number cells the number; date cells the packed calendar
// time (see PackTimestamp).
struct Cell {
    std::int64_t nValue;
    std::int32_t nLength;  // bytes of text; kNull, kTooLong, or 0 for a number or date
};
constexpr std::int32_t kNull = -1;
constexpr std::int32_t kTooLong = -2;

// The rows of one query. Cells and text bytes live in fixed chunks that
// never move once filled, so a large result is never copied while it grows.
class RowStore {
public:
    void Reset(size_t nColumns)
    {
        m_nColumns = nColumns;
        m_nRows = 0;
        m_cellChunks.clear();
        m_textChunks.clear();
        m_nTextUsed = kTextChunkBytes;
    }
    size_t Rows() const { return m_nRows; }
    Cell* AppendRow()
    {
        size_t inChunk = m_nRows % kRowsPerChunk;
        if (inChunk == 0)
            m_cellChunks.emplace_back(new Cell[kRowsPerChunk * m_nColumns]);
        ++m_nRows;
        return m_cellChunks.back().get() + inChunk * m_nColumns;
    }
    // Keeps n bytes; the cell's value is where they are.
    std::int64_t AddText(const char* p, size_t n)
    {
        if (m_textChunks.empty() || m_nTextUsed + n > kTextChunkBytes) {
            m_textChunks.emplace_back(new char[std::max(n, kTextChunkBytes)]);
            m_nTextUsed = 0;
        }
        char* at = m_textChunks.back().get() + m_nTextUsed;
        if (n)
            std::memcpy(at, p, n);
        m_nTextUsed += n;
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(at));
    }
    const Cell& At(size_t nRow, size_t nColumn) const
    {
        return m_cellChunks[nRow / kRowsPerChunk][(nRow % kRowsPerChunk) * m_nColumns + nColumn];
    }
    const char* Text(const Cell& cell) const
    {
        return reinterpret_cast<const char*>(static_cast<std::intptr_t>(cell.nValue));
    }

private:
    static constexpr size_t kRowsPerChunk = 1024;
    static constexpr size_t kTextChunkBytes = 64 * 1024;
    size_t m_nColumns = 0;
    size_t m_nRows = 0;
    std::vector<std::unique_ptr<Cell[]>> m_cellChunks;
    std::vector<std::unique_ptr<char[]>> m_textChunks;
    size_t m_nTextUsed = kTextChunkBytes;
};

std::int64_t PackTimestamp(const SQL_TIMESTAMP_STRUCT& ts)
{
    return ((((static_cast<std::int64_t>(ts.year) * 100 + ts.month) * 100 + ts.day) * 100 + ts.hour) * 100 +
            ts.minute) * 100 + ts.second;
}

CTime UnpackTimestamp(std::int64_t v)
{
    int second = static_cast<int>(v % 100); v /= 100;
    int minute = static_cast<int>(v % 100); v /= 100;
    int hour = static_cast<int>(v % 100); v /= 100;
    int day = static_cast<int>(v % 100); v /= 100;
    int month = static_cast<int>(v % 100); v /= 100;
    // The stored time is a local calendar time.
    return CTime(static_cast<int>(v), month, day, hour, minute, second);
}

// A fetch buffer for one bound column: nRows elements of nElementBytes.
// The values are left unset: the driver writes each one it reports, and a
// query of one row touches only the first element of each column.
struct ColumnBuffer {
    SQLSMALLINT nCType = SQL_C_CHAR;
    SQLLEN nElementBytes = 0;
    std::unique_ptr<char[]> data;
    std::vector<SQLLEN> indicators;
    char* Element(size_t i) { return data.get() + i * static_cast<size_t>(nElementBytes); }
};

// The value of one field for an insert, kept until the statement has run.
struct InsertValue {
    CString strText;
    SQLSMALLINT nShort = 0;
    SQLBIGINT nBig = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN nIndicator = 0;
};

// The value of one field kept by AddNew for after the insert.
struct SavedValue {
    CString strText;
    long nNumber = 0;
    CTime time;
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

struct CRecordset::Impl {
    std::unique_ptr<CDatabase> pOwnDatabase;  // the connection the set opened for itself, if any
    bool bOpen = false;
    UINT nOpenType = snapshot;
    DWORD dwOptions = none;
    CString strSource;       // the table, or the whole SELECT when bQuery
    bool bQuery = false;
    CString strSQL;          // the statement last sent
    DWORD dwRowsetSize = kDefaultRowsetSize;

    std::vector<FieldInfo> fields;
    RowStore rows;
    size_t nCurrent = 0;     // == rows.Rows(): no current row

    bool bAdding = false;
    std::vector<SavedValue> saved;
    std::vector<InsertValue> insert;

    void Exchange(CFieldExchange& fx, CFieldExchange::FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength);
    void Run(CDatabase& db, const CStringArray& filterValues);
    void Query(CRecordset& rs);
    void LoadCurrent(CRecordset& rs);
    void Fetch(SQLHSTMT h);
    void CheckRow(size_t nRow) const;
    const FieldInfo& Field(const CFieldExchange& fx) const;
};

// ---------------------------------------------------------------- field exchange

CFieldExchange::CFieldExchange(UINT nOperation, CRecordset* prs) : m_nOperation(nOperation), m_prs(prs)
{
}

void CFieldExchange::SetFieldType(UINT nFieldType)
{
    m_nFieldType = nFieldType;
}

void CFieldExchange::Exchange(FieldKind nKind, LPCTSTR szName, void* pValue, int nMaxLength)
{
    if (m_nFieldType != static_cast<UINT>(outputColumn)) {
        ++m_nParams;
        if (m_nOperation == Describe)
            ThrowLayerError("HY000", CString::FormatV("Field %s is not an output column; only output columns "
                                                      "can be bound (filter values go in m_strFilterValues)",
                                                      szName ? szName : ""));
        return;
    }
    if (m_prs)
        m_prs->m_pImpl->Exchange(*this, nKind, szName, pValue, nMaxLength);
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
        fields.push_back({CString(szName), nKind, nMaxLength});
        return;
    }
    const FieldInfo& field = Field(fx);
    if (field.nKind != nKind)
        ThrowLayerError("HY000", CString::FormatV("DoFieldExchange exchanges %s as another kind than when the set "
                                                  "was opened", szName ? szName : ""));
    const size_t index = fx.m_nFields;
    auto* pText = static_cast<CString*>(pValue);
    auto* pByte = static_cast<BYTE*>(pValue);
    auto* pTime = static_cast<CTime*>(pValue);
    auto* pLong = static_cast<long*>(pValue);

    switch (fx.m_nOperation) {
    case CFieldExchange::Load: {
        // A NULL column reads as empty text, 0, or a CTime without a value.
        const Cell& cell = rows.At(nCurrent, index);
        bool null = cell.nLength == kNull;
        switch (nKind) {
        case CFieldExchange::kindText: *pText = null ? CString() : CString(rows.Text(cell), cell.nLength); break;
        case CFieldExchange::kindByte: *pByte = null ? BYTE(0) : static_cast<BYTE>(cell.nValue); break;
        case CFieldExchange::kindDate: *pTime = null ? CTime() : UnpackTimestamp(cell.nValue); break;
        case CFieldExchange::kindLong: *pLong = null ? 0L : static_cast<long>(cell.nValue); break;
        }
        break;
    }
    case CFieldExchange::SetEmpty:
        switch (nKind) {
        case CFieldExchange::kindText: pText->Empty(); break;
        case CFieldExchange::kindByte: *pByte = 0; break;
        case CFieldExchange::kindDate: *pTime = CTime(); break;
        case CFieldExchange::kindLong: *pLong = 0; break;
        }
        break;
    case CFieldExchange::Save: {
        SavedValue& v = saved.at(index);
        switch (nKind) {
        case CFieldExchange::kindText: v.strText = *pText; break;
        case CFieldExchange::kindByte: v.nNumber = *pByte; break;
        case CFieldExchange::kindDate: v.time = *pTime; break;
        case CFieldExchange::kindLong: v.nNumber = *pLong; break;
        }
        break;
    }
    case CFieldExchange::Restore: {
        const SavedValue& v = saved.at(index);
        switch (nKind) {
        case CFieldExchange::kindText: *pText = v.strText; break;
        case CFieldExchange::kindByte: *pByte = static_cast<BYTE>(v.nNumber); break;
        case CFieldExchange::kindDate: *pTime = v.time; break;
        case CFieldExchange::kindLong: *pLong = v.nNumber; break;
        }
        break;
    }
    case CFieldExchange::Store: {
        InsertValue& v = insert.at(index);
        switch (nKind) {
        case CFieldExchange::kindText:
            if (pText->GetLength() > field.nMaxLength)
                ThrowLayerError("22001", CString::FormatV("The text for column %s has %d characters; at most %d fit",
                                                          field.strName.GetString(), pText->GetLength(),
                                                          field.nMaxLength));
            v.strText = *pText;
            v.nIndicator = v.strText.GetByteLength();
            break;
        case CFieldExchange::kindByte: v.nShort = *pByte; break;
        case CFieldExchange::kindLong: v.nBig = *pLong; break;
        case CFieldExchange::kindDate: {
            std::tm tm{};
            std::time_t t = pTime->GetTime();
            if (!pTime->HasValue()) {
                v.nIndicator = SQL_NULL_DATA;  // a date without a value is written as NULL
            } else if (!localtime_r(&t, &tm)) {
                ThrowLayerError("22008", CString::FormatV("The time for column %s has no calendar form",
                                                          field.strName.GetString()));
            } else {
                v.timestamp.year = static_cast<SQLSMALLINT>(tm.tm_year + 1900);
                v.timestamp.month = static_cast<SQLUSMALLINT>(tm.tm_mon + 1);
                v.timestamp.day = static_cast<SQLUSMALLINT>(tm.tm_mday);
                v.timestamp.hour = static_cast<SQLUSMALLINT>(tm.tm_hour);
                v.timestamp.minute = static_cast<SQLUSMALLINT>(tm.tm_min);
                v.timestamp.second = static_cast<SQLUSMALLINT>(tm.tm_sec);
                v.timestamp.fraction = 0;
            }
            break;
        }
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- fetching

void CRecordset::Impl::Run(CDatabase& db, const CStringArray& filterValues)
{
    rows.Reset(fields.size());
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
        switch (fields[c].nKind) {
        case CFieldExchange::kindText:
            b.nCType = SQL_C_CHAR;
            b.nElementBytes = TextBufferBytes(fields[c].nMaxLength);
            break;
        case CFieldExchange::kindByte:
        case CFieldExchange::kindLong:
            // Read wide, so that a stored value outside a byte's range is seen, not wrapped.
            b.nCType = SQL_C_SBIGINT;
            b.nElementBytes = sizeof(SQLBIGINT);
            break;
        case CFieldExchange::kindDate:
            b.nCType = SQL_C_TYPE_TIMESTAMP;
            b.nElementBytes = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        }
        b.data.reset(new char[nRowsetSize * static_cast<size_t>(b.nElementBytes)]);
        b.indicators.assign(nRowsetSize, 0);
        AFX_ODBC_STMT(h, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), b.nCType, b.data.get(), b.nElementBytes,
                                    b.indicators.data()));
    }

    for (;;) {
        rc = AFX_ODBC_STMT(h, SQLFetchScroll(h, SQL_FETCH_NEXT, 0));
        if (rc == SQL_NO_DATA)
            break;
        for (size_t r = 0; r < nFetched; ++r) {
            if (status[r] == SQL_ROW_ERROR)
                ThrowDiagnostics(SQL_ERROR, SQL_HANDLE_STMT, h, "SQLFetchScroll");
            Cell* cells = rows.AppendRow();
            for (size_t c = 0; c < fields.size(); ++c) {
                ColumnBuffer& b = buffers[c];
                // Only the length indicator tells how much is there: a driver
                // need not end a cut text with a NUL.
                SQLLEN ind = b.indicators[r];
                const char* p = b.Element(r);
                Cell& cell = cells[c];
                cell.nLength = 0;
                if (ind == SQL_NULL_DATA) {
                    cell.nLength = kNull;
                    cell.nValue = 0;
                } else if (b.nCType == SQL_C_CHAR) {
                    if (ind == SQL_NO_TOTAL || ind > b.nElementBytes - 1) {
                        cell.nLength = kTooLong;
                        cell.nValue = 0;
                    } else {
                        cell.nValue = rows.AddText(p, static_cast<size_t>(ind));
                        cell.nLength = static_cast<std::int32_t>(ind);
                    }
                } else if (b.nCType == SQL_C_SBIGINT) {
                    SQLBIGINT v;
                    std::memcpy(&v, p, sizeof v);
                    cell.nValue = v;
                } else {
                    SQL_TIMESTAMP_STRUCT ts;
                    std::memcpy(&ts, p, sizeof ts);
                    cell.nValue = PackTimestamp(ts);
                }
            }
        }
    }
}

void CRecordset::Impl::CheckRow(size_t nRow) const
{
    for (size_t c = 0; c < fields.size(); ++c) {
        const Cell& cell = rows.At(nRow, c);
        const FieldInfo& field = fields[c];
        if (cell.nLength == kNull)
            continue;
        if (field.nKind == CFieldExchange::kindText) {
            if (cell.nLength == kTooLong ||
                CountCharacters(rows.Text(cell), static_cast<size_t>(cell.nLength)) > field.nMaxLength)
                ThrowLayerError("22001", CString::FormatV("The text stored in column %s is longer than %d characters",
                                                          field.strName.GetString(), field.nMaxLength));
        } else if (field.nKind == CFieldExchange::kindByte) {
            if (cell.nValue < 0 || cell.nValue > 255)
                ThrowLayerError("22003", CString::FormatV("The value %lld stored in column %s is outside the byte "
                                                          "range 0 to 255",
                                                          static_cast<long long>(cell.nValue),
                                                          field.strName.GetString()));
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
        impl.rows.Reset(impl.fields.size());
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
        rows.Reset(fields.size());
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
    impl.rows.Reset(0);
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
        auto n = static_cast<SQLUSMALLINT>(c + 1);
        switch (impl.fields[c].nKind) {
        case CFieldExchange::kindText:
            BindTextParameter(h, n, v.strText, v.nIndicator);
            break;
        case CFieldExchange::kindByte:
            AFX_ODBC_STMT(h, SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &v.nShort, 0,
                                              &v.nIndicator));
            break;
        case CFieldExchange::kindLong:
            AFX_ODBC_STMT(h, SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &v.nBig, 0,
                                              &v.nIndicator));
            break;
        case CFieldExchange::kindDate:
            AFX_ODBC_STMT(h, SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
                                              &v.timestamp, sizeof v.timestamp, &v.nIndicator));
            break;
        }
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
