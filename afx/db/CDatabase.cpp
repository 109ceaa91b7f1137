#include <afx/db/CDatabase.h>
#include <afx/db/CConnectSecrets.h>
#include <afx/db/private/ConnectString.h>
#include <afx/db/private/DatabaseImpl.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/Secrets.h>
#include <afx/db/private/SqlDialect.h>
#include <afx/db/private/TextBinding.h>
#include <afx/core/Trace.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using namespace afxdb;

IMPLEMENT_DYNAMIC(CDatabase, CObject)

namespace {

std::string InfoText(SQLHDBC hdbc, SQLUSMALLINT nInfo)
{
    std::vector<char> buffer(256);
    SQLSMALLINT length = 0;
    SQLRETURN rc = AFX_ODBC_DBC(hdbc, SQLGetInfo(hdbc, nInfo, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()),
                                                 &length));
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(buffer.size())) {
        buffer.resize(static_cast<size_t>(length) + 1);
        AFX_ODBC_DBC(hdbc, SQLGetInfo(hdbc, nInfo, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length));
    }
    return std::string(buffer.data(), std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), buffer.size() - 1));
}

// Whether a connection text names a data source or a driver, so that it could connect again.
bool NamesDriver(std::string_view connect)
{
    for (const ConnectAttribute& a : ParseConnectString(connect))
        if (CString(a.strKey).CompareNoCase("DRIVER") == 0 ||
            (CString(a.strKey).CompareNoCase("DSN") == 0 && !a.strValue.empty()))
            return true;
    return false;
}

// The rule of CDatabase::EngineFromDBMSName; nullopt for an engine it does not know.
std::optional<CDatabase::Engine> FindEngine(const CString& strDBMSName)
{
    CString name = strDBMSName.Trimmed();
    name.MakeLower();
    const std::string& n = name.str();
    if (n.rfind("sqlite", 0) == 0)
        return CDatabase::engineSQLite;
    if (n.rfind("postgresql", 0) == 0)
        return CDatabase::enginePostgreSQL;
    if (n.rfind("mariadb", 0) == 0 || n.rfind("mysql", 0) == 0)
        return CDatabase::engineMariaDB;
    return std::nullopt;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

ConnectionInfo ReadConnectionInfo(SQLHDBC hdbc)
{
    ConnectionInfo info;
    std::string dbms = InfoText(hdbc, SQL_DBMS_NAME);
    std::string quote = InfoText(hdbc, SQL_IDENTIFIER_QUOTE_CHAR);
    SQLUINTEGER schemaUsage = 0;
    AFX_ODBC_DBC(hdbc, SQLGetInfo(hdbc, SQL_SCHEMA_USAGE, &schemaUsage, sizeof schemaUsage, nullptr));

    info.strDBMSName = CString(dbms);
    const std::optional<CDatabase::Engine> engine = FindEngine(info.strDBMSName);
    info.bSchemas = schemaUsage != 0;
    info.bDatesAsText = engine == CDatabase::engineSQLite;
    // Measured: it hands over a blob whole, so an exact text goes that way.
    info.bTextEndsAtZero = engine == CDatabase::engineSQLite;
    info.bTextHoldsNoZero = engine == CDatabase::enginePostgreSQL;
    if (quote == "`") {
        // MySQL and MariaDB: backticks, and a backslash escapes inside literals.
        info.style = IdentifierStyle::Backticks;
        info.bBackslashEscapes = true;
    } else if (engine == CDatabase::engineSQLite || Contains(dbms, "SQL Server")) {
        // Brackets are these engines' own quoting, and names ignore case.
        info.style = IdentifierStyle::Brackets;
    } else {
        // PostgreSQL and the rest: unquoted names fold the way the tables
        // were created; a quoted "Maincode" would not be found.
        info.style = IdentifierStyle::Unquoted;
    }
    if (engine == CDatabase::enginePostgreSQL) {
        SQLINTEGER cursorReads = 0;
        SQLRETURN rc = SQLGetConnectAttr(hdbc, kPgCursorReadsAttribute, &cursorReads, SQL_IS_INTEGER, nullptr);
        info.bCursorReads = SQL_SUCCEEDED(rc) && cursorReads != 0;
    }
    return info;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The folder part of a file's path; "." for a bare file name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A text that held a password, moved into a holder that wipes it.
CSecretString Secret(std::string&& text)
{
    CSecretString secret(text.data(), text.size());
    WipeText(text);
    return secret;
}

// What the layer adds to an SQLite connection before the driver sees it:
// the driver would create a missing database file, so a desk pointed at a
// wrong path would get an empty database; NoCreat=1 stops that, and a
// missing file is reported by its name. Without a Timeout of its own the
// driver waits 100 s for a locked database at every step, which freezes
// the desk; the default here bounds that wait.
CSecretString PrepareSqliteConnect(const CSecretString& connect, DWORD dwOptions)
{
    std::vector<ConnectAttribute> attributes = ParseConnectString(connect.GetString());
    const SqliteTarget target = FindSqliteTarget(attributes);
    if (!target.bSqlite)
        return CSecretString(connect.GetString(), connect.GetLength());
    const std::string& file = target.strDatabase;
    const bool bFile = !file.empty() && file != ":memory:";
    if (dwOptions & CDatabase::createMissingFile) {
        if (bFile && !PathExists(FolderOf(file)))
            ThrowLayerError("08001", "The folder of the database file \"" + CString(file) + "\" does not exist");
        SetAttribute(attributes, "NoCreat", "0");
    } else {
        if (bFile && !PathExists(file))
            ThrowLayerError("08001", "The database file \"" + CString(file) + "\" does not exist");
        SetAttribute(attributes, "NoCreat", "1");
    }
    if (!target.bTimeoutSet)
        SetAttribute(attributes, "Timeout", std::to_string(CDatabase::nDefaultBusyTimeout));
    return Secret(JoinConnectString(attributes));
}

// What the layer adds to a PostgreSQL connection: psqlODBC reads a whole
// result into memory before the first row is fetched, unless it reads
// through a cursor (UseDeclareFetch), Fetch rows at a time. A record set
// that reads only its first rows then reads only those; one read whole
// turns the cursor off for its run (CRecordset.cpp).
CSecretString PreparePostgresConnect(CSecretString connect)
{
    std::vector<ConnectAttribute> attributes = ParseConnectString(connect.GetString());
    const PostgresTarget target = FindPostgresTarget(attributes);
    if (!target.bPostgres || target.bDeclareFetchSet)
        return connect;
    SetAttribute(attributes, "UseDeclareFetch", "1");
    if (!target.bFetchSet)
        SetAttribute(attributes, "Fetch", std::to_string(CDatabase::nPostgresFetchRows));
    return Secret(JoinConnectString(attributes));
}

// The completed connection text the driver writes back, wiped when it goes.
struct CompletedText {
    std::vector<SQLCHAR> bytes = std::vector<SQLCHAR>(4096);
    SQLSMALLINT nLength = 0;
    ~CompletedText()
    {
        volatile SQLCHAR* p = bytes.data();
        for (size_t i = 0; i < bytes.size(); ++i)
            p[i] = 0;
    }
};

[[noreturn]] void ThrowNotOpen()
{
    ThrowLayerError("08003", "The database connection is not open");
}

} // namespace

CDatabase::CDatabase() : m_pImpl(std::make_unique<Impl>())
{
}

CDatabase::~CDatabase()
{
    try {
        Close();
    } catch (const CDBException& e) {
        TRACE("closing the database connection failed: %s\n", e.m_strError.GetString());
    }
}

BOOL CDatabase::OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions)
{
    if (m_pImpl->bOpen)
        ThrowLayerError("08002", "The database connection is already open");
    if (dwOptions & forceOdbcDialog)
        ThrowLayerError("HY000", "No ODBC driver dialog is available; the connection text must be complete");

    const char* pszConnect = lpszConnectString ? lpszConnectString : "";
    if (strncasecmp(pszConnect, "ODBC;", 5) == 0)
        pszConnect += 5;
    const CConnectSecrets secrets(pszConnect);
    const CSecretString connect = PreparePostgresConnect(PrepareSqliteConnect(CSecretString(pszConnect), dwOptions));

    auto impl = std::make_unique<Impl>();
    impl->env = SharedEnvironment();
    impl->dbc.Allocate(impl->env->Get());
    SQLHDBC hdbc = impl->dbc.Get();
    CompletedText completed;
    AFX_ODBC_DBC(hdbc, SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0));
    if (dwOptions & openReadOnly)
        AFX_ODBC_DBC(
            hdbc, SQLSetConnectAttr(hdbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0));
    SQLRETURN rc = SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.GetString())),
                                    SQL_NTS, completed.bytes.data(), static_cast<SQLSMALLINT>(completed.bytes.size()),
                                    &completed.nLength, SQL_DRIVER_NOPROMPT);
    Check(rc, SQL_HANDLE_DBC, hdbc, "SQLDriverConnect", &secrets);
    impl->bOpen = true;

    // The completed text, unless the driver cut it or left out what names
    // the driver (the SQLite driver gives "DSN=;" and no Driver=).
    const bool bWhole = completed.nLength > 0 && static_cast<size_t>(completed.nLength) < completed.bytes.size();
    CSecretString full(bWhole ? reinterpret_cast<const char*>(completed.bytes.data()) : "",
                       bWhole ? static_cast<size_t>(completed.nLength) : 0);
    if (!NamesDriver(full.GetString()))
        full = CSecretString(connect.GetString(), connect.GetLength());
    impl->strConnect = "ODBC;" + secrets.Scrub(full.GetString());

    try {
        impl->info = ReadConnectionInfo(hdbc);
    } catch (...) {
        SQLRETURN rc = SQLDisconnect(hdbc);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            TRACE("SQLDisconnect after a failed open returned %d\n", static_cast<int>(rc));
        throw;
    }
    m_pImpl = std::move(impl);
    return TRUE;
}

void CDatabase::Close()
{
    if (!m_pImpl->bOpen)
        return;
    auto impl = std::exchange(m_pImpl, std::make_unique<Impl>());
    SQLHDBC hdbc = impl->dbc.Get();
    SQLUINTEGER autoCommit = SQL_AUTOCOMMIT_ON;
    AFX_ODBC_DBC(hdbc, SQLGetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr));
    if (autoCommit == SQL_AUTOCOMMIT_OFF)
        AFX_ODBC_DBC(hdbc, SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK));  // an unfinished transaction is undone
    AFX_ODBC_DBC(hdbc, SQLDisconnect(hdbc));
}

BOOL CDatabase::IsOpen() const
{
    return m_pImpl->bOpen;
}

CString CDatabase::GetConnect() const
{
    return m_pImpl->bOpen ? m_pImpl->strConnect : CString();
}

CString CDatabase::GetDBMSName() const
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    return m_pImpl->info.strDBMSName;
}

CDatabase::Engine CDatabase::EngineFromDBMSName(LPCTSTR lpszDBMSName)
{
    if (const std::optional<Engine> engine = FindEngine(CString(lpszDBMSName ? lpszDBMSName : "")))
        return *engine;
    ThrowLayerError("HY000", "The database engine \"" + CString(lpszDBMSName ? lpszDBMSName : "") +
                                 "\" is not one this program works with (known: SQLite, PostgreSQL, MariaDB)");
}

CDatabase::Engine CDatabase::GetEngine() const
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    return EngineFromDBMSName(m_pImpl->info.strDBMSName.GetString());
}

LPCTSTR CDatabase::GetEngineName(Engine nEngine)
{
    switch (nEngine) {
    case engineSQLite: return "SQLite";
    case enginePostgreSQL: return "PostgreSQL";
    case engineMariaDB: break;
    }
    return "MariaDB";
}

CString CDatabase::TranslateSQL(LPCTSTR lpszSQL) const
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    return TranslateIdentifiers(m_pImpl->info, CString(lpszSQL));
}

void CDatabase::ExecuteSQL(LPCTSTR lpszSQL)
{
    ExecuteSQL(lpszSQL, CStringArray());
}

void CDatabase::ExecuteSQL(LPCTSTR lpszSQL, const CStringArray& params)
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    CString sql = TranslateSQL(lpszSQL);
    StmtHandle stmt;
    stmt.Allocate(m_pImpl->dbc.Get());
    SQLHSTMT h = stmt.Get();
    if (params.IsEmpty()) {
        // SQL_NO_DATA: a searched statement that touched no row, not a failure.
        AFX_ODBC_STMT(h, SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS));
        return;
    }
    PrepareWithMarkers(h, sql, static_cast<size_t>(params.GetSize()));
    std::vector<SQLLEN> indicators(static_cast<size_t>(params.GetSize()));
    for (int i = 0; i < params.GetSize(); ++i) {
        RefuseUnstorableText(m_pImpl->info, params[i], CString::FormatV("parameter %d", i + 1));
        BindTextParameter(h, static_cast<SQLUSMALLINT>(i + 1), params[i], indicators[static_cast<size_t>(i)]);
    }
    AFX_ODBC_STMT(h, SQLExecute(h));
}

BOOL CDatabase::BeginTrans()
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    SQLHDBC hdbc = m_pImpl->dbc.Get();
    AFX_ODBC_DBC(hdbc, SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    return TRUE;
}

namespace {

BOOL EndTransaction(bool bOpen, SQLHDBC hdbc, SQLSMALLINT nCompletion)
{
    if (!bOpen)
        ThrowNotOpen();
    AFX_ODBC_DBC(hdbc, SQLEndTran(SQL_HANDLE_DBC, hdbc, nCompletion));
    AFX_ODBC_DBC(hdbc, SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0));
    return TRUE;
}

} // namespace

BOOL CDatabase::CommitTrans()
{
    return EndTransaction(m_pImpl->bOpen, m_pImpl->dbc.Get(), SQL_COMMIT);
}

BOOL CDatabase::Rollback()
{
    return EndTransaction(m_pImpl->bOpen, m_pImpl->dbc.Get(), SQL_ROLLBACK);
}

void CDatabase::AssertValid() const
{
    CObject::AssertValid();
    ASSERT(!m_pImpl->bOpen || m_pImpl->dbc);
}

void CDatabase::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    dc << "open = " << (m_pImpl->bOpen ? "yes" : "no") << "\n";
    if (m_pImpl->bOpen)
        dc << "connect = " << m_pImpl->strConnect << "\nDBMS = " << m_pImpl->info.strDBMSName << "\n";
}

void CDatabase::ExecuteSQLRows(LPCTSTR lpszSQL, int nColumns, const CStringArray& values,
                               const std::vector<bool>* pNulls)
{
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    const size_t nValues = static_cast<size_t>(values.GetSize());
    if (nColumns <= 0 || nValues % static_cast<size_t>(nColumns) != 0 || (pNulls && pNulls->size() != nValues))
        ThrowLayerError("07002", CString::FormatV("%zu values do not make rows of %d columns", nValues, nColumns));
    const size_t nCols = static_cast<size_t>(nColumns);
    const size_t nRows = nValues / nCols;
    if (nRows == 0)
        return;
    auto isNull = [&](size_t i) { return pNulls && (*pNulls)[i]; };
    const CString sql = TranslateSQL(lpszSQL);
    StmtHandle stmt;
    stmt.Allocate(m_pImpl->dbc.Get());
    SQLHSTMT h = stmt.Get();
    PrepareWithMarkers(h, sql, nCols);

    // Arrays of parameters, where the driver takes them at the size asked.
    bool bArrays = false;
    if (nRows > 1 && SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE,
                                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(nRows)), 0))) {
        SQLULEN nTaken = 0;
        bArrays = SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, &nTaken, 0, nullptr)) && nTaken == nRows;
        if (!bArrays)
            SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    }
    if (!bArrays) {
        std::vector<SQLLEN> indicators(nCols);
        for (size_t r = 0; r < nRows; ++r) {
            // The last marker first: a driver that grows its list of
            // parameters to the highest number bound does so once.
            for (size_t c = nCols; c-- > 0;) {
                const size_t i = r * nCols + c;
                const CString& v = values[static_cast<int>(i)];
                indicators[c] = isNull(i) ? SQL_NULL_DATA : static_cast<SQLLEN>(v.GetByteLength());
                const SQLULEN columnSize = static_cast<SQLULEN>(std::max(v.GetByteLength(), 1));
                AFX_ODBC_STMT(h, SQLBindParameter(h, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                                  SQL_VARCHAR, columnSize, 0, const_cast<char*>(v.GetString()),
                                                  static_cast<SQLLEN>(v.GetByteLength()), &indicators[c]));
            }
            AFX_ODBC_STMT(h, SQLExecute(h));
        }
        return;
    }

    // Column-wise: each marker has one buffer of nRows values as wide as
    // its longest, and their lengths.
    std::vector<std::vector<char>> buffers(nCols);
    std::vector<std::vector<SQLLEN>> indicators(nCols, std::vector<SQLLEN>(nRows));
    std::vector<SQLLEN> widths(nCols, 1);
    for (size_t r = 0; r < nRows; ++r)
        for (size_t c = 0; c < nCols; ++c)
            widths[c] = std::max<SQLLEN>(widths[c], values[static_cast<int>(r * nCols + c)].GetByteLength());
    for (size_t c = 0; c < nCols; ++c) {
        const size_t width = static_cast<size_t>(widths[c]);
        buffers[c].resize(width * nRows);
        for (size_t r = 0; r < nRows; ++r) {
            const size_t i = r * nCols + c;
            const CString& v = values[static_cast<int>(i)];
            std::memcpy(buffers[c].data() + r * width, v.GetString(), static_cast<size_t>(v.GetByteLength()));
            indicators[c][r] = isNull(i) ? SQL_NULL_DATA : static_cast<SQLLEN>(v.GetByteLength());
        }
    }
    std::vector<SQLUSMALLINT> status(nRows, SQL_PARAM_UNUSED);
    SQLULEN nProcessed = 0;
    AFX_ODBC_STMT(
        h, SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0));
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0));
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &nProcessed, 0));
    for (size_t c = 0; c < nCols; ++c)
        AFX_ODBC_STMT(h, SQLBindParameter(h, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                          static_cast<SQLULEN>(widths[c]), 0, buffers[c].data(), widths[c],
                                          indicators[c].data()));
    const SQLRETURN rc = AFX_ODBC_STMT(h, SQLExecute(h));
    // A driver may take the statement as a whole and still refuse rows of
    // it: a refused row is a failure of the statement.
    for (SQLUSMALLINT s : status)
        if (s == SQL_PARAM_ERROR)
            ThrowDiagnostics(SQL_ERROR, SQL_HANDLE_STMT, h, "SQLExecute");
    (void)rc;
}

namespace {

// Rows one fetch of ReadSQLRows asks for: its buffers take this many rows
// of every column at the widest text.
constexpr size_t kReadRowsetSize = 128;

// The column's name as the query gives it, for a message.
CString ResultColumnName(SQLHSTMT h, SQLUSMALLINT nColumn)
{
    SQLCHAR name[256] = {};
    SQLSMALLINT nLength = 0, nType = 0, nDigits = 0, nNullable = 0;
    SQLULEN nSize = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(h, nColumn, name, sizeof name, &nLength, &nType, &nSize, &nDigits, &nNullable)))
        return CString::FormatV("%u", static_cast<unsigned>(nColumn));
    return CString(reinterpret_cast<const char*>(name));
}

}  // namespace

void CDatabase::ReadSQLRows(LPCTSTR lpszSQL, int nMaxChars, const std::function<void(const CRowBlock&)>& onBlock)
{
    static_assert(sizeof(SQLLEN) == sizeof(long) && std::is_same_v<SQLLEN, long>, "CRowBlock reads SQLLEN as long");
    if (!m_pImpl->bOpen)
        ThrowNotOpen();
    if (nMaxChars <= 0)
        ThrowLayerError("HY090", CString::FormatV("%d characters is no text width", nMaxChars));
    const CString sql = TranslateSQL(lpszSQL);
    StmtHandle stmt;
    stmt.Allocate(m_pImpl->dbc.Get());
    SQLHSTMT h = stmt.Get();
    // psqlODBC's server cursor would cost a round trip for every few
    // thousand rows: the query is read in one go.
    RunWithoutCursorReads(m_pImpl->dbc.Get(), m_pImpl->info.bCursorReads, [&] {
        AFX_ODBC_STMT(h, SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.GetString())), SQL_NTS));
    });
    SQLSMALLINT nResultColumns = 0;
    AFX_ODBC_STMT(h, SQLNumResultCols(h, &nResultColumns));
    if (nResultColumns <= 0)
        ThrowLayerError("07005", "The statement gives no rows to read");
    const size_t nColumns = static_cast<size_t>(nResultColumns);
    const SQLLEN nWidth = TextBufferBytes(nMaxChars);

    // Column-wise arrays: column c's values are one run of rowset-size
    // elements of nWidth bytes, its lengths one run of indicators.
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    const SQLULEN nRowsetSize = SetRowArraySize(h, kReadRowsetSize);
    std::vector<char> data(nColumns * nRowsetSize * static_cast<size_t>(nWidth));
    std::vector<SQLLEN> indicators(nColumns * nRowsetSize);
    std::vector<SQLUSMALLINT> status(nRowsetSize);
    SQLULEN nFetched = 0;
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &nFetched, 0));
    AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));
    for (size_t c = 0; c < nColumns; ++c)
        AFX_ODBC_STMT(h, SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR,
                                    data.data() + c * nRowsetSize * static_cast<size_t>(nWidth), nWidth,
                                    indicators.data() + c * nRowsetSize));

    CRowBlock block;
    block.m_pData = data.data();
    block.m_pIndicators = indicators.data();
    block.m_nColumns = nColumns;
    block.m_nRowsetSize = nRowsetSize;
    block.m_nWidth = static_cast<size_t>(nWidth);
    for (;;) {
        nFetched = 0;
        if (AFX_ODBC_STMT(h, SQLFetchScroll(h, SQL_FETCH_NEXT, 0)) == SQL_NO_DATA)
            break;
        for (size_t r = 0; r < nFetched; ++r) {
            if (status[r] == SQL_ROW_ERROR)
                ThrowDiagnostics(SQL_ERROR, SQL_HANDLE_STMT, h, "SQLFetchScroll");
            for (size_t c = 0; c < nColumns; ++c) {
                const SQLLEN n = indicators[c * nRowsetSize + r];
                if (n == SQL_NULL_DATA)
                    continue;
                // Only the length tells a whole text from a cut one: a
                // driver need not end a cut text with a zero.
                if (n == SQL_NO_TOTAL || n > nWidth - 1 || n < 0 ||
                    HasMoreCharactersThan(data.data() + (c * nRowsetSize + r) * static_cast<size_t>(nWidth),
                                          static_cast<size_t>(n), nMaxChars))
                    ThrowLayerError("22001",
                                    CString::FormatV("The text stored in column %s is longer than %d characters",
                                                     ResultColumnName(h, static_cast<SQLUSMALLINT>(c + 1)).GetString(),
                                                     nMaxChars));
            }
        }
        block.m_nRows = nFetched;
        if (nFetched > 0)
            onBlock(block);
    }
    SQLFreeStmt(h, SQL_CLOSE);
}
