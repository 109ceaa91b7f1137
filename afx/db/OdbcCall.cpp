/*
 * Turns failed ODBC calls into exceptions and manages the handles and attributes that such calls
 * work on. ThrowDiagnostics collects the driver's diagnostic records for a handle, scrubs secrets
 * from them and throws a CDBException, while ThrowLayerError throws the same type for errors the
 * layer finds itself. A handle frees what it holds before it allocates anew, and callers of
 * SharedEnvironment use one ODBC environment for as long as somebody holds it.
 */
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/SqlDialect.h>
#include <afx/db/CConnectSecrets.h>
#include <afx/core/Trace.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace afxdb {

namespace {

// The leading "[vendor][component]" groups of a diagnostic message.
std::string OriginOf(const std::string& message)
{
    // end stays just past the last complete group, so "[A][B]text" gives "[A][B]", and an unclosed
    // "[" stops the scan with the groups before it kept.
    size_t end = 0;
    while (end < message.size() && message[end] == '[') {
        size_t close = message.find(']', end);
        if (close == std::string::npos)
            break;
        end = close + 1;
    }
    return message.substr(0, end);
}

const char* HandleTypeName(SQLSMALLINT nHandleType)
{
    switch (nHandleType) {
    case SQL_HANDLE_ENV: return "environment";
    case SQL_HANDLE_DBC: return "connection";
    case SQL_HANDLE_STMT: return "statement";
    default: return "handle";
    }
}

// The name of the ODBC function in a call's text: "SQLExecDirect(h, ...)" -> "SQLExecDirect".
std::string CallName(const char* pszCall)
{
    std::string call = pszCall ? pszCall : "";
    size_t paren = call.find('(');
    return paren == std::string::npos ? call : call.substr(0, paren);
}

// SQLITE_BUSY (5) or SQLITE_LOCKED (6), as the SQLite driver reports them.
bool IsSqliteLockTimeout(const std::string& errors, long nNative)
{
    // Another driver may use 5 or 6 for something else, so the prefix and the wording must match
    // as well.
    return (nNative == 5 || nNative == 6) && errors.rfind("[SQLite]", 0) == 0 &&
           errors.find("is locked") != std::string::npos;
}

} // namespace

void ThrowDiagnostics(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle, const char* pszCall,
                      const CConnectSecrets* pSecrets)
{
    std::string errors, origins, firstState;
    long firstNative = 0;
    // Without a valid handle there are no records to read, and the fallback below builds the text,
    // such as "ODBC SQLAllocHandle failed on the environment with return code -1".
    if (hHandle != SQL_NULL_HANDLE && nRetCode != SQL_INVALID_HANDLE) {
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
            SQLINTEGER native = 0;
            std::vector<SQLCHAR> text(1024);
            SQLSMALLINT textLength = 0;
            SQLRETURN rc = SQLGetDiagRec(nHandleType, hHandle, i, state, &native, text.data(),
                                         static_cast<SQLSMALLINT>(text.size()), &textLength);
            // textLength is the length of the whole message without its terminator: one of 1500
            // bytes does not fit in 1024, so the same record is read again into 1501.
            if (rc == SQL_SUCCESS_WITH_INFO && textLength >= static_cast<SQLSMALLINT>(text.size())) {
                // The message was cut: ask again with room for all of it.
                text.resize(static_cast<size_t>(textLength) + 1);
                rc = SQLGetDiagRec(nHandleType, hHandle, i, state, &native, text.data(),
                                   static_cast<SQLSMALLINT>(text.size()), &textLength);
            }
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
                break;  // SQL_NO_DATA: no more records
            size_t n = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(textLength, 0)), text.size() - 1);
            std::string message(reinterpret_cast<const char*>(text.data()), n);
            std::string sqlState(reinterpret_cast<const char*>(state));
            // The first record gives the exception its SQLSTATE and native code; later ones only
            // add to the two texts.
            if (i == 1) {
                firstState = sqlState;
                firstNative = native;
            } else {
                errors += '\n';
                origins += '\n';
            }
            errors += message;
            origins += "State:" + sqlState + ",Native:" + std::to_string(native) + ",Origin:" + OriginOf(message);
        }
    }
    if (errors.empty()) {
        // The driver left no record (an invalid handle, or a failed allocation).
        errors = "ODBC " + CallName(pszCall) + " failed on the " + HandleTypeName(nHandleType) +
                 " with return code " + std::to_string(nRetCode);
        firstState = "HY000";
        origins = "State:HY000,Native:0,Origin:[Tolvane][ODBC]";
    }
    TRACE("%s failed: SQLSTATE %s\n", CallName(pszCall).c_str(), firstState.c_str());
    if (IsSqliteLockTimeout(errors, firstNative)) {
        // The SQLite driver says only "database is locked", with a general
        // SQLSTATE, after its busy wait ran out. It is the ODBC timeout
        // HYT00, told in words the desk understands, the driver's text after.
        errors = std::string(kLockTimeoutText) + "\n" + errors;
        firstState = "HYT00";
    }
    // A driver's message may repeat parts of the connection string, so both texts pass through
    // Scrub before they leave in the exception.
    static const CConnectSecrets noSecrets;
    const CConnectSecrets& secrets = pSecrets ? *pSecrets : noSecrets;
    throw CDBException(nRetCode, secrets.Scrub(CString(errors)), CString(firstState), firstNative,
                       secrets.Scrub(CString(origins)));
}

void ThrowLayerError(const char* pszSqlState, const CString& strMessage)
{
    CString origin = CString("State:") + pszSqlState + ",Native:0,Origin:[Tolvane][record set]";
    throw CDBException(SQL_ERROR, strMessage, CString(pszSqlState), 0, origin);
}

template <SQLSMALLINT HandleType>
void Handle<HandleType>::Allocate(SQLHANDLE hParent)
{
    Reset();
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(HandleType, hParent, &h);
    constexpr SQLSMALLINT parentType = HandleType == SQL_HANDLE_STMT ? SQL_HANDLE_DBC
                                     : HandleType == SQL_HANDLE_DBC  ? SQL_HANDLE_ENV
                                                                     : SQL_HANDLE_ENV;
    // A failed allocation leaves its records on the parent handle, so the parent is what gets
    // checked. m_h is set only afterwards, so a throw here leaves this object empty.
    Check(rc, parentType, hParent, "SQLAllocHandle");
    m_h = h;
}

template <SQLSMALLINT HandleType>
void Handle<HandleType>::Reset() noexcept
{
    if (m_h == SQL_NULL_HANDLE)
        return;
    SQLRETURN rc = SQLFreeHandle(HandleType, m_h);
    // Reset is noexcept, so a failed free is only traced. m_h is cleared even then, which keeps a
    // later Reset from freeing the same handle again.
    if (rc != SQL_SUCCESS)
        TRACE("SQLFreeHandle on a %s returned %d\n", HandleTypeName(HandleType), static_cast<int>(rc));
    m_h = SQL_NULL_HANDLE;
}

// The template's members are defined here and not in the header, so a further handle type needs
// its own instantiation in this list.
template class Handle<SQL_HANDLE_ENV>;
template class Handle<SQL_HANDLE_DBC>;
template class Handle<SQL_HANDLE_STMT>;

std::shared_ptr<EnvHandle> SharedEnvironment()
{
    static std::mutex mutex;
    // A weak pointer does not keep the environment alive: it goes with its last user, and the next
    // call makes a new one. The mutex is held through the setup, so two threads cannot each create
    // one.
    static std::weak_ptr<EnvHandle> shared;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto env = shared.lock())
        return env;
    auto env = std::make_shared<EnvHandle>();
    env->Allocate(SQL_NULL_HANDLE);
    // ODBC wants the version set before a connection is allocated on the environment. shared is
    // assigned after this, so an environment whose setup threw is not handed to later callers.
    AFX_ODBC(SQL_HANDLE_ENV, env->Get(),
             SQLSetEnvAttr(env->Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    shared = env;
    return env;
}

void RunWithoutCursorReads(SQLHDBC hdbc, bool bCursorReads, const std::function<void()>& run)
{
    if (!bCursorReads) {
        run();
        return;
    }
    AFX_ODBC_DBC(hdbc,
                 SQLSetConnectAttr(hdbc, kPgCursorReadsAttribute, reinterpret_cast<SQLPOINTER>(0), SQL_IS_INTEGER));
    // The destructor turns the cursor reads back on whether run returns or throws. It may run
    // while an exception is unwinding, so it traces a failure instead of throwing.
    struct CursorBack {
        SQLHDBC hdbc;
        ~CursorBack()
        {
            SQLRETURN rc = SQLSetConnectAttr(hdbc, kPgCursorReadsAttribute, reinterpret_cast<SQLPOINTER>(1),
                                             SQL_IS_INTEGER);
            if (!SQL_SUCCEEDED(rc))
                TRACE("turning the cursor reads back on returned %d\n", static_cast<int>(rc));
        }
    } back{hdbc};
    run();
}

SQLULEN SetRowArraySize(SQLHSTMT h, SQLULEN nRows)
{
    // Asked for 1000 rows, a driver may settle on 100; the result is then 100, and callers must go
    // by it and not by nRows. A size of 0 is returned as 1.
    SQLULEN nTaken = nRows;
    if (AFX_ODBC_STMT(h, SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(nRows), 0)) ==
        SQL_SUCCESS_WITH_INFO)  // 01S02: the driver chose another size
        AFX_ODBC_STMT(h, SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &nTaken, 0, nullptr));
    return nTaken == 0 ? 1 : nTaken;
}

} // namespace afxdb
