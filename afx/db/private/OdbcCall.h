// Internal to libafx: the ODBC handles and the one checking path every ODBC
// call goes through. Never included by a public header.
#pragma once

#include <functional>

#include <afx/db/CDBException.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <utility>

class CConnectSecrets;

namespace afxdb {

// Throws the CDBException that the diagnostic records of hHandle describe:
// the driver's text (every record, one per line), the first SQLSTATE and
// native code. Any PWD=... value, and the passwords of pSecrets when given,
// are replaced by *** first.
[[noreturn]] void ThrowDiagnostics(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle, const char* pszCall,
                                   const CConnectSecrets* pSecrets = nullptr);

// The checking path: success, success with information and "no data" come
// back to the caller (which decides what "no data" means for its call);
// every other return code becomes a CDBException.
inline SQLRETURN Check(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle, const char* pszCall,
                       const CConnectSecrets* pSecrets = nullptr)
{
    if (nRetCode == SQL_SUCCESS || nRetCode == SQL_SUCCESS_WITH_INFO || nRetCode == SQL_NO_DATA)
        return nRetCode;
    ThrowDiagnostics(nRetCode, nHandleType, hHandle, pszCall, pSecrets);
}

// Runs one ODBC call on a handle through the checking path; the call's text
// names it in the trace.
#define AFX_ODBC(handleType, handle, call) ::afxdb::Check((call), (handleType), (handle), #call)
#define AFX_ODBC_STMT(hstmt, call) AFX_ODBC(SQL_HANDLE_STMT, (hstmt), call)
#define AFX_ODBC_DBC(hdbc, call) AFX_ODBC(SQL_HANDLE_DBC, (hdbc), call)

// The text that opens the CDBException (SQLSTATE HYT00) of a statement that
// gave up waiting for a database another program held locked.
inline constexpr char kLockTimeoutText[] = "The database is locked by another program, and the wait for it ran out. "
                                           "Try again when the other program has finished.";

// A layer-made CDBException: SQL_ERROR, the message, the SQLSTATE.
[[noreturn]] void ThrowLayerError(const char* pszSqlState, const CString& strMessage);

// Owns one ODBC handle of one type and frees it when it goes.
template <SQLSMALLINT HandleType>
class Handle {
public:
    Handle() = default;
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_h(std::exchange(other.m_h, SQLHANDLE{})) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_h = std::exchange(other.m_h, SQLHANDLE{});
        }
        return *this;
    }

    // Allocates a new handle under hParent (SQL_NULL_HANDLE for an environment).
    void Allocate(SQLHANDLE hParent);
    void Reset() noexcept;
    SQLHANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != SQL_NULL_HANDLE; }

private:
    SQLHANDLE m_h = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

// The process's ODBC environment (ODBC 3 behaviour), shared by every
// connection and freed after the last one goes.
std::shared_ptr<EnvHandle> SharedEnvironment();

// Runs run (a statement's execution) on hdbc; when bCursorReads, psqlODBC's
// server cursor reads are turned off while it runs and back on after, so
// that a result read whole costs one round trip instead of one for every
// few thousand rows.
void RunWithoutCursorReads(SQLHDBC hdbc, bool bCursorReads, const std::function<void()>& run);

// Asks h for blocks of nRows rows; returns the size the driver took (it may
// choose another, 01S02), at least 1.
SQLULEN SetRowArraySize(SQLHSTMT h, SQLULEN nRows);

} // namespace afxdb
