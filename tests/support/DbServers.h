// Test support: throwaway database servers, fresh databases with the
// project's tables, and a project-local ODBC set-up.
//
// Usage, in a test (link tolvane_testsupport):
//
//     #include "tests/support/DbServers.h"
//     using namespace tolvane::test;
//
//     TestDatabase tdb = CreateTestDatabase(Engine::PostgreSQL);  // starts the server on first use
//     CDatabase db;
//     db.OpenEx(tdb.connect.c_str());                               // a database with the PostgreSQL tables loaded
//
// The first call for PostgreSQL or MariaDB starts a server of this process
// on a free 127.0.0.1 port, with its data folder under the build tree; it
// runs until the process ends (or StopServers()), and a watchdog stops it
// even when the process dies. A server that cannot start throws
// std::runtime_error with the end of its log: the test fails, it is never
// skipped. Connection strings name the drivers by their full path, and
// UseLocalOdbcConfig() (called by everything here) makes unixODBC read only
// files of our own, nothing in /etc.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CDatabase;

namespace tolvane::test {

enum class Engine { SQLite, PostgreSQL, MariaDB };

// "SQLite", "PostgreSQL", "MariaDB": also usable as a test-name suffix.
const char* EngineName(Engine engine);
const std::vector<Engine>& AllEngines();

// Full path of an ODBC driver in the system's driver folder, e.g.
// OdbcDriverPath("libsqlite3odbc.so").
std::string OdbcDriverPath(const std::string& file);
// The driver each engine is reached through.
std::string DriverFor(Engine engine);

// Points ODBCSYSINI and ODBCINI at a folder of this process under the build
// tree, holding an odbcinst.ini and an odbc.ini of our own (empty at first).
// Safe to call more than once; returns the folder.
std::string UseLocalOdbcConfig();
// Adds a data source to that odbc.ini: name, then "Key=Value" lines.
void AddDataSource(const std::string& name, const std::vector<std::string>& attributes);

// A folder for this test process's files under the build tree (created).
std::string TestDataDir();
// A path under the project's source tree, e.g. SourcePath("db/sample.sql").
std::string SourcePath(const std::string& relative);
// The table definitions of an engine, as the build writes them from
// db/phone-tables.sql.in: db/sqlite.sql, db/postgresql.sql, db/mariadb.sql
// in the build folder.
std::string SchemaFile(Engine engine);

// Runs the statements of an SQL file through db.ExecuteSQL: a statement
// ends with a line that ends with ';'; lines starting with "--" are skipped.
void LoadSqlFile(CDatabase& db, const std::string& path);

struct TestDatabase {
    Engine engine;
    std::string name;     // database name (SQLite: file path)
    std::string connect;  // ODBC connection string, driver named by path, with its password
    std::string password; // the password in connect (empty for SQLite)
    int port = 0;         // the server's port on 127.0.0.1 (0 for SQLite), for the engines' own clients
};

// A new, empty database on the engine's server (or a new SQLite file), with
// schemaFile loaded: SchemaFile(engine) by default, nothing when empty.
TestDatabase CreateTestDatabase(Engine engine, const std::string& schemaFile = "default");

// A connection string to the engine's server with a wrong password (SQLite:
// a file that cannot be created) for testing failed connections.
std::string BadPasswordConnect(Engine engine, const std::string& password);

// Stops the engine's server as its administrator would, in the middle of a
// test: every connection to it is cut. mode "fast" is an orderly shutdown
// (PostgreSQL: pg_ctl's fast mode; MariaDB: SIGTERM); "immediate" is a crash
// (PostgreSQL: pg_ctl's immediate mode; MariaDB: SIGKILL), with what was
// committed made durable first, as a production server keeps it.
// StartServerAgain starts it again on the same port with the same databases.
// SQLite has no server: nothing is done.
void StopServer(Engine engine, const std::string& mode = "fast");
void StartServerAgain(Engine engine);

// For benchmarks, called before the first database of an engine is made:
// servers started from then on are sized as a production host sizes them
// (MariaDB with a 1 GB buffer pool, where tests give it 32 MB so that
// many test processes fit side by side). Throws if MariaDB already runs.
void UseBenchmarkServers();

// Stops the servers this process started; the process's end does it too.
void StopServers();

} // namespace tolvane::test
