/*
 * Splits an ODBC connection string into attributes, edits and rejoins them, and tells from them
 * whether the SQLite or PostgreSQL driver is named. ParseConnectString reads values through
 * ReadConnectValue and keeps each attribute's raw text beside its decoded key and value;
 * JoinConnectString writes that text back, so an untouched attribute normally keeps its spelling
 * and bracing. The two target finders work on the parsed list, resolve the driver to a library
 * name through the ini files, and let the list's settings win over odbc.ini. Nothing is cached
 * between calls.
 */
#include <afx/db/private/ConnectString.h>
#include <afx/db/private/Secrets.h>

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace afxdb {

namespace {

std::string Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

bool SameKey(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// A value from odbc.ini or odbcinst.ini; empty when the section or entry is missing.
std::string ProfileText(const std::string& strSection, const char* pszEntry, const char* pszFile)
{
    char buffer[1024] = {};
    int n = SQLGetPrivateProfileString(strSection.c_str(), pszEntry, "", buffer, static_cast<int>(sizeof buffer),
                                       pszFile);
    if (n <= 0)
        return std::string();
    // The length comes from the buffer, not from n, and strnlen keeps it within the array even
    // without a terminating zero.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string LowerBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Whether a driver, named by its odbcinst.ini section or by its library's
// path, is the SQLite 3 driver.
bool IsSqliteDriver(const std::string& strDriver)
{
    // A name without a slash is looked up as an odbcinst.ini section; when that gives no library,
    // the name itself is tested. Only the last path component counts, so a directory called
    // sqlite3odbc does not match.
    std::string library = strDriver;
    if (strDriver.find('/') == std::string::npos) {
        std::string fromIni = ProfileText(strDriver, "Driver", "odbcinst.ini");
        if (!fromIni.empty())
            library = fromIni;
    }
    return LowerBaseName(library).find("sqlite3odbc") != std::string::npos;
}

// The inverse of ReadConnectValue's braced branch: a '}' inside the value is doubled, so key K
// with value a}b gives K={a}}b}.
std::string BracedAttribute(const std::string& strKey, const std::string& strValue)
{
    std::string text = strKey + "={";
    for (char c : strValue)
        text += c == '}' ? std::string("}}") : std::string(1, c);
    return text + "}";
}

} // namespace

ConnectAttribute::~ConnectAttribute()
{
    // strText holds the value a second time, so treating strValue alone would leave a copy of a
    // password.
    WipeText(strKey);
    WipeText(strValue);
    WipeText(strText);
}

// Reads the value that starts at nAt, just past the '='. From "{a}};b} ;X=1" it decodes "a};b",
// sets nEnd just after the closing brace and nNext on the ';' before X. An unbraced value ends at
// the first ';' and is trimmed, though nEnd still counts its trailing blanks.
ConnectValue ReadConnectValue(std::string_view strText, size_t nAt)
{
    ConnectValue v;
    const size_t n = strText.size();
    size_t i = nAt;
    while (i < n && (strText[i] == ' ' || strText[i] == '\t'))
        ++i;
    v.nBegin = i;
    if (i < n && strText[i] == '{') {
        // A braced value runs to the '}' that is not doubled; it may hold ';'.
        ++i;
        // Stays false if the text ends before a single '}' is met; the caller then has to supply
        // the brace.
        v.bClosed = false;
        while (i < n) {
            if (strText[i] == '}') {
                if (i + 1 < n && strText[i + 1] == '}') {
                    v.strValue += '}';
                    i += 2;
                    continue;
                }
                ++i;
                v.bClosed = true;
                break;
            }
            v.strValue += strText[i++];
        }
        v.nEnd = i;
        while (i < n && strText[i] != ';')
            ++i;  // blanks after the closing brace
    } else {
        while (i < n && strText[i] != ';')
            ++i;
        v.nEnd = i;
        v.strValue = Trim(strText.substr(v.nBegin, i - v.nBegin));
    }
    v.nNext = i;
    return v;
}

std::vector<ConnectAttribute> ParseConnectString(std::string_view strConnect)
{
    std::vector<ConnectAttribute> attributes;
    size_t i = 0;
    const size_t n = strConnect.size();
    while (i < n) {
        const size_t start = i;
        ConnectAttribute a;
        bool bClosed = true;
        while (i < n && strConnect[i] != '=' && strConnect[i] != ';')
            ++i;
        a.strKey = Trim(strConnect.substr(start, i - start));
        if (i < n && strConnect[i] == '=') {
            ConnectValue v = ReadConnectValue(strConnect, i + 1);
            a.strValue = std::move(v.strValue);
            bClosed = v.bClosed;
            i = v.nNext;
        }
        a.strText = std::string(strConnect.substr(start, i - start));
        // Left open, the brace would swallow the ';' that JoinConnectString adds and every
        // attribute after it. "K={a;b" becomes "K={a;b}".
        if (!bClosed)
            a.strText = BracedAttribute(a.strKey, a.strValue);  // the value ran to the end: close it
        if (i < n)
            ++i;  // the ';'
        // Empty pieces, as between the two semicolons of "A=1;;B=2", are dropped. A piece without
        // '=' is kept, with an empty value.
        if (!Trim(a.strText).empty())
            attributes.push_back(std::move(a));
    }
    return attributes;
}

bool IsPasswordKey(const std::string& strKey)
{
    return SameKey(strKey, "PWD") || SameKey(strKey, "PASSWORD");
}

// Writes strText only, so a changed strValue has no effect here unless strText is rebuilt too, as
// SetAttribute does.
std::string JoinConnectString(const std::vector<ConnectAttribute>& attributes)
{
    std::string out;
    for (const ConnectAttribute& a : attributes) {
        out += a.strText;
        out += ';';
    }
    return out;
}

// The first attribute with the key wins. A present but empty value is returned as an empty string,
// distinct from nullopt for a missing key.
std::optional<std::string> FindAttribute(const std::vector<ConnectAttribute>& attributes, const char* pszKey)
{
    for (const ConnectAttribute& a : attributes)
        if (SameKey(a.strKey, pszKey))
            return a.strValue;
    return std::nullopt;
}

// Removes every attribute with this key, whatever its case, and appends one new one at the end.
// strValue must not refer into the list, since the erase runs before it is copied.
void SetAttribute(std::vector<ConnectAttribute>& attributes, const char* pszKey, const std::string& strValue)
{
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [pszKey](const ConnectAttribute& a) { return SameKey(a.strKey, pszKey); }),
                     attributes.end());
    ConnectAttribute a;
    a.strKey = pszKey;
    a.strValue = strValue;
    // Outer blanks need braces as well, because an unbraced value is trimmed when read back.
    const bool bBraces = strValue.find_first_of(";{}") != std::string::npos || strValue != Trim(strValue);
    if (bBraces) {
        a.strText = BracedAttribute(pszKey, strValue);
    } else {
        a.strText = std::string(pszKey) + "=" + strValue;
    }
    attributes.push_back(std::move(a));
}

SqliteTarget FindSqliteTarget(const std::vector<ConnectAttribute>& attributes)
{
    SqliteTarget target;
    // DRIVER= wins over a data source's driver, as the driver manager has it.
    const std::optional<std::string> driver = FindAttribute(attributes, "DRIVER");
    const std::optional<std::string> dsn = FindAttribute(attributes, "DSN");
    std::string strDriver = driver ? *driver : std::string();
    if (strDriver.empty() && dsn && !dsn->empty())
        strDriver = ProfileText(*dsn, "Driver", "odbc.ini");
    if (strDriver.empty() || !IsSqliteDriver(strDriver))
        return target;

    target.bSqlite = true;
    // An attribute of the connection string wins over the data source's,
    // which the driver reads whenever a data source is named.
    const bool bFromDsn = dsn && !dsn->empty();
    // An empty DATABASE= still counts as given and keeps odbc.ini from being asked; an empty
    // TIMEOUT= likewise leaves bTimeoutSet false.
    if (std::optional<std::string> db = FindAttribute(attributes, "DATABASE"))
        target.strDatabase = *db;
    else if (bFromDsn)
        target.strDatabase = ProfileText(*dsn, "Database", "odbc.ini");
    if (std::optional<std::string> timeout = FindAttribute(attributes, "TIMEOUT"))
        target.bTimeoutSet = !timeout->empty();
    else if (bFromDsn)
        target.bTimeoutSet = !ProfileText(*dsn, "Timeout", "odbc.ini").empty();
    return target;
}

PostgresTarget FindPostgresTarget(const std::vector<ConnectAttribute>& attributes)
{
    PostgresTarget target;
    const std::optional<std::string> driver = FindAttribute(attributes, "DRIVER");
    const std::optional<std::string> dsn = FindAttribute(attributes, "DSN");
    const bool bFromDsn = dsn && !dsn->empty();
    std::string library = driver ? *driver : std::string();
    if (library.empty() && bFromDsn)
        library = ProfileText(*dsn, "Driver", "odbc.ini");
    if (!library.empty() && library.find('/') == std::string::npos) {
        std::string fromIni = ProfileText(library, "Driver", "odbcinst.ini");
        if (!fromIni.empty())
            library = fromIni;
    }
    if (library.empty() || LowerBaseName(library).find("psqlodbc") == std::string::npos)
        return target;
    target.bPostgres = true;
    // Unlike TIMEOUT above, an attribute in the string counts as set even when its value is empty;
    // an odbc.ini entry must have text.
    auto sets = [&](const char* pszKey) {
        if (FindAttribute(attributes, pszKey))
            return true;
        return bFromDsn && !ProfileText(*dsn, pszKey, "odbc.ini").empty();
    };
    target.bDeclareFetchSet = sets("UseDeclareFetch");
    target.bFetchSet = sets("Fetch");
    return target;
}

} // namespace afxdb
