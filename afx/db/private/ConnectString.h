// Internal to libafx: reading and completing ODBC connection strings, and
// what the layer adds to a connection before the driver sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace afxdb {

// One KEY=value attribute of a connection string, with the text it came
// from, so that a rebuilt string keeps every attribute as it was written.
struct ConnectAttribute {
    std::string strKey;    // as written, without surrounding blanks
    std::string strValue;  // without its braces; "}}" inside braces stands for "}"
    std::string strText;   // the attribute's own text, without the ';'
};

// Splits a connection string at the ';' that lie outside {braced} values.
// Empty attributes (";;") are dropped; a text without '=' becomes a key with
// an empty value.
std::vector<ConnectAttribute> ParseConnectString(const std::string& strConnect);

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
