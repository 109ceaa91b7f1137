#include <afx/db/private/OdbcCall.h>
#include <afx/core/Trace.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace afxdb {

namespace {

// The leading "[vendor][component]" groups of a diagnostic message.
std::string OriginOf(const std::string& message)
{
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
    return (nNative == 5 || nNative == 6) && errors.rfind("[SQLite]", 0) == 0 &&
           errors.find("is locked") != std::string::npos;
}

} // namespace

void ThrowDiagnostics(SQLRETURN nRetCode, SQLSMALLINT nHandleType, SQLHANDLE hHandle,
                      const char* pszCall, const char* pszSecret)
{
    std::string errors, origins, firstState;
    long firstNative = 0;
    if (hHandle != SQL_NULL_HANDLE && nRetCode != SQL_INVALID_HANDLE) {
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
            SQLINTEGER native = 0;
            std::vector<SQLCHAR> text(1024);
            SQLSMALLINT textLength = 0;
            SQLRETURN rc = SQLGetDiagRec(nHandleType, hHandle, i, state, &native, text.data(),
                                         static_cast<SQLSMALLINT>(text.size()), &textLength);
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
    throw CDBException(nRetCode, ScrubSecrets(CString(errors), pszSecret), CString(firstState), firstNative,
                       ScrubSecrets(CString(origins), pszSecret));
}

void ThrowLayerError(const char* pszSqlState, const CString& strMessage)
{
    CString origin = CString("State:") + pszSqlState + ",Native:0,Origin:[Tolvane][record set]";
    throw CDBException(SQL_ERROR, strMessage, CString(pszSqlState), 0, origin);
}

CString ScrubSecrets(const CString& strText, const char* pszSecret)
{
    // A value runs to the next ';', or is a {braced} value in which "}}" stands for "}".
    static const std::regex attribute(R"(\b(PWD|PASSWORD)(\s*=\s*)(\{(?:[^}]|\}\})*\}?|[^;]*))",
                                      std::regex::icase);
    std::string text = std::regex_replace(strText.str(), attribute, "$1$2***");
    if (pszSecret && *pszSecret) {
        const std::string secret(pszSecret);
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return CString(std::move(text));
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
    Check(rc, parentType, hParent, "SQLAllocHandle");
    m_h = h;
}

template <SQLSMALLINT HandleType>
void Handle<HandleType>::Reset() noexcept
{
    if (m_h == SQL_NULL_HANDLE)
        return;
    SQLRETURN rc = SQLFreeHandle(HandleType, m_h);
    if (rc != SQL_SUCCESS)
        TRACE("SQLFreeHandle on a %s returned %d\n", HandleTypeName(HandleType), static_cast<int>(rc));
    m_h = SQL_NULL_HANDLE;
}

template class Handle<SQL_HANDLE_ENV>;
template class Handle<SQL_HANDLE_DBC>;
template class Handle<SQL_HANDLE_STMT>;

std::shared_ptr<EnvHandle> SharedEnvironment()
{
    static std::mutex mutex;
    static std::weak_ptr<EnvHandle> shared;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto env = shared.lock())
        return env;
    auto env = std::make_shared<EnvHandle>();
    env->Allocate(SQL_NULL_HANDLE);
    AFX_ODBC(SQL_HANDLE_ENV, env->Get(),
             SQLSetEnvAttr(env->Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    shared = env;
    return env;
}

namespace {

bool IsPlainIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_'))
            return false;
    return true;
}

std::string WriteIdentifier(IdentifierStyle style, const std::string& name)
{
    switch (style) {
    case IdentifierStyle::Brackets:
        return "[" + name + "]";
    case IdentifierStyle::Backticks: {
        std::string out = "`";
        for (char c : name)
            out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    }
    case IdentifierStyle::Unquoted:
        break;
    }
    if (IsPlainIdentifier(name))
        return name;
    // Not writable unquoted: quote it as the engine would have folded it.
    std::string out = "\"";
    for (char c : name) {
        char folded = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += folded == '"' ? std::string("\"\"") : std::string(1, folded);
    }
    return out + "\"";
}

} // namespace

CString TranslateIdentifiers(const ConnectionInfo& info, const CString& strSQL)
{
    const std::string& in = strSQL.str();
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A literal or a quoted name: copied as it is, up to its closing quote.
            size_t j = i + 1;
            while (j < in.size()) {
                if (in[j] == '\\' && c == '\'' && info.bBackslashEscapes && j + 1 < in.size()) {
                    j += 2;
                    continue;
                }
                if (in[j] == c) {
                    if (j + 1 < in.size() && in[j + 1] == c) {  // a doubled quote stands for itself
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            size_t end = std::min(j + 1, in.size());
            out.append(in, i, end - i);
            i = end;
            continue;
        }
        if (c == '[') {
            size_t close = in.find(']', i + 1);
            if (close == std::string::npos) {
                out.append(in, i, std::string::npos);
                break;
            }
            std::string name = in.substr(i + 1, close - i - 1);
            bool qualifier = close + 1 < in.size() && in[close + 1] == '.';
            if (qualifier && !info.bSchemas) {
                i = close + 2;  // the engine has no schemas: the qualifier goes
                continue;
            }
            out += WriteIdentifier(info.style, name);
            i = close + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return CString(std::move(out));
}

int CountCharacters(const char* p, size_t n)
{
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace afxdb

namespace afxdb {

void BindTextParameter(SQLHSTMT hstmt, SQLUSMALLINT nNumber, const CString& strValue, SQLLEN& nIndicator)
{
    nIndicator = static_cast<SQLLEN>(strValue.GetByteLength());
    // The column size is the value's own length (at least 1, as drivers
    // refuse 0), so no driver cuts the value to a smaller size.
    SQLULEN columnSize = static_cast<SQLULEN>(std::max<SQLLEN>(nIndicator, 1));
    AFX_ODBC_STMT(hstmt, SQLBindParameter(hstmt, nNumber, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, columnSize, 0,
                                          const_cast<char*>(strValue.GetString()), nIndicator, &nIndicator));
}

void PrepareWithMarkers(SQLHSTMT hstmt, const CString& strSQL, size_t nValues)
{
    AFX_ODBC_STMT(hstmt, SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(strSQL.GetString())),
                                    SQL_NTS));
    SQLSMALLINT nMarkers = 0;
    AFX_ODBC_STMT(hstmt, SQLNumParams(hstmt, &nMarkers));
    if (static_cast<size_t>(nMarkers) != nValues)
        ThrowLayerError("07002", CString::FormatV("The statement has %d parameter markers but %zu values were given",
                                                  static_cast<int>(nMarkers), nValues));
}

void WipeText(std::string& text) noexcept
{
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = '\0';
    text.clear();
}

} // namespace afxdb
