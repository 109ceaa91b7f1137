// Internal to libafx: the ODBC handles and the one checking path every ODBC
// call goes through. Never included by a public header.
#pragma once

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <utility>

namespace afxdb {

// Throws the CDBException that the diagnostic records of hHandle describe:
// the driver's text (every record, one per line), the first SQLSTATE and
// native code. Any PWD=... value, and the text of pszSecret when given, are
// replaced by *** first.
[[noreturn]] void ThrowDiagnostics(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle,
                                   const char* pszCall, const char* pszSecret = nullptr);

// The checking path: success, success with information and "no data" come
// back to the caller (which decides what "no data" means for its call);
// every other return code becomes a CDBException.
inline SQLRETURN Check(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle,
                       const char* pszCall, const char* pszSecret = nullptr)
{
    if (nRetCode == SQL_SUCCESS || nRetCode == SQL_SUCCESS_WITH_INFO || nRetCode == SQL_NO_DATA)
        return nRetCode;
    ThrowDiagnostics(nRetCode, nHandleType, hHandle, pszCall, pszSecret);
}

// Runs one ODBC call on a handle through the checking path; the call's text
// names it in the trace.
#define AFX_ODBC(handleType, handle, call) ::afxdb::Check((call), (handleType), (handle), #call)
#define AFX_ODBC_STMT(hstmt, call) AFX_ODBC(SQL_HANDLE_STMT, (hstmt), call)
#define AFX_ODBC_DBC(hdbc, call) AFX_ODBC(SQL_HANDLE_DBC, (hdbc), call)

// The text that opens the CDBException (SQLSTATE HYT00) of a statement that
// gave up waiting for a database another program held locked.
inline constexpr char kLockTimeoutText[] =
    "The database is locked by another program, and the wait for it ran out: nothing was written. "
    "Try again when the other program has finished.";

// A layer-made CDBException: SQL_ERROR, the message, the SQLSTATE.
[[noreturn]] void ThrowLayerError(const char* pszSqlState, const CString& strMessage);

// Replaces every PWD=... / PASSWORD=... value in a connection text or a
// message with ***, and every occurrence of pszSecret (when not empty).
CString ScrubSecrets(const CString& strText, const char* pszSecret = nullptr);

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

// How the connected engine writes identifiers.
enum class IdentifierStyle { Brackets, Backticks, Unquoted };

struct ConnectionInfo {
    CString strDBMSName;
    IdentifierStyle style = IdentifierStyle::Unquoted;
    bool bSchemas = true;          // false: a schema qualifier is dropped
    bool bBackslashEscapes = false; // true: a backslash escapes the next character in a literal
    bool bCursorReads = false;     // psqlODBC reads every select through a server cursor (UseDeclareFetch)
};

// psqlODBC's own connection attribute that turns its cursor reads on and
// off; it is read when a statement runs.
constexpr SQLINTEGER kPgCursorReadsAttribute = 65539;

// Writes bracketed identifiers of strSQL the way info says (outside literals).
CString TranslateIdentifiers(const ConnectionInfo& info, const CString& strSQL);

// The text fields' buffers are sized for UTF-8: 4 bytes a character.
inline SQLLEN TextBufferBytes(int nMaxLength) { return static_cast<SQLLEN>(nMaxLength) * 4 + 1; }

// Number of UTF-8 code points in n bytes.
int CountCharacters(const char* p, size_t n);

} // namespace afxdb

// What CRecordset needs of a CDatabase beyond its public face.
struct CDatabase::Impl {
    std::shared_ptr<afxdb::EnvHandle> env;
    afxdb::DbcHandle dbc;
    bool bOpen = false;
    CString strConnect;       // completed connection text, password masked
    afxdb::ConnectionInfo info;
};

namespace afxdb {

// Binds one text as input parameter nNumber (from 1) as SQL_C_CHAR to
// SQL_VARCHAR. The text and nIndicator must live until the statement runs.
void BindTextParameter(SQLHSTMT hstmt, SQLUSMALLINT nNumber, const CString& strValue, SQLLEN& nIndicator);

// Prepares strSQL on hstmt and checks that it has one marker per value.
void PrepareWithMarkers(SQLHSTMT hstmt, const CString& strSQL, size_t nValues);

// Overwrites a text that held a secret before its memory is given back.
void WipeText(std::string& text) noexcept;

} // namespace afxdb
