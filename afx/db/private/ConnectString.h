// Internal to libafx: reading and completing ODBC connection strings, and
// what the layer adds to a connection before the driver sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace afxdb {

// One KEY=value attribute of a connection string, with the text it came
// from, so that a rebuilt string keeps every attribute as it was written.
// Its texts are wiped when it goes, as an attribute may hold a password.
struct ConnectAttribute {
    std::string strKey;    // as written, without surrounding blanks
    std::string strValue;  // without its braces; "}}" inside braces stands for "}"
    std::string strText;   // the attribute's own text, without the ';'

    ConnectAttribute() = default;
    ConnectAttribute(const ConnectAttribute&) = default;
    ConnectAttribute(ConnectAttribute&&) = default;
    ConnectAttribute& operator=(const ConnectAttribute&) = default;
    ConnectAttribute& operator=(ConnectAttribute&&) = default;
    ~ConnectAttribute();
};

// Where an attribute's value lies in a text, read from just after its '='.
struct ConnectValue {
    std::string strValue;  // without braces and surrounding blanks; "}}" read as "}"
    size_t nBegin = 0;     // the value's first byte (its '{' when braced)
    size_t nEnd = 0;       // just after its last byte (its closing '}')
    size_t nNext = 0;      // the ';' that ends the attribute, or the text's end
    bool bClosed = true;   // false: a braced value that ran to the end of the text
};

// The one reading of an attribute's value: blanks after the '=' are
// skipped; a value in braces runs to the first '}' that is not doubled and
// may hold ';'; any other value runs to the next ';', without its blanks.
ConnectValue ReadConnectValue(std::string_view strText, size_t nAt);

// Splits a connection string at the ';' that lie outside {braced} values.
// Empty attributes (";;") are dropped; a text without '=' becomes a key with
// an empty value.
std::vector<ConnectAttribute> ParseConnectString(std::string_view strConnect);

// Whether a key names the password: PWD, or PASSWORD as some drivers spell
// it (either ignoring case).
bool IsPasswordKey(const std::string& strKey);

// Joins attributes back with ';'.
std::string JoinConnectString(const std::vector<ConnectAttribute>& attributes);

// The value of the first attribute named strKey (compared ignoring case).
std::optional<std::string> FindAttribute(const std::vector<ConnectAttribute>& attributes, const char* pszKey);

// Drops every attribute named pszKey, then appends KEY=value.
void SetAttribute(std::vector<ConnectAttribute>& attributes, const char* pszKey, const std::string& strValue);

// What the layer needs of an SQLite connection, found from the connection
// string and, for a data source, from odbc.ini.
struct SqliteTarget {
    bool bSqlite = false;           // the driver is the SQLite 3 driver
    std::string strDatabase;        // the database file; empty or ":memory:" for none
    bool bTimeoutSet = false;       // the string or the data source sets Timeout
};

// Looks at the driver a connection string names (DRIVER=, else the data
// source's Driver in odbc.ini, resolved through odbcinst.ini) and, for the
// SQLite 3 driver, at the database file and the busy timeout it sets.
SqliteTarget FindSqliteTarget(const std::vector<ConnectAttribute>& attributes);

// What the layer needs of a PostgreSQL connection through psqlODBC.
struct PostgresTarget {
    bool bPostgres = false;         // the driver is psqlODBC
    bool bDeclareFetchSet = false;  // the string or the data source sets UseDeclareFetch
    bool bFetchSet = false;         // ... or Fetch, the rows of one cursor fetch
};

// Looks at the driver a connection string names, as FindSqliteTarget does,
// and for psqlODBC at how it fetches a result.
PostgresTarget FindPostgresTarget(const std::vector<ConnectAttribute>& attributes);

} // namespace afxdb
