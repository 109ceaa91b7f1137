// A fresh database on one engine for running phonedb on, as a desk's
// administrator would, and small helpers for looking at what it holds.
#pragma once

#include "RunTool.h"

#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class CDatabase;

namespace tolvane::test {

// Names the engine in test listings instead of dumping its bytes.
void PrintTo(Engine engine, std::ostream* os);

// One database to run phonedb on.
struct CTarget {
    TestDatabase tdb;                        // the test's own view: connection by driver path
    std::string toolConnect;                 // what phonedb is given
    // How phonedb is given it: --connect for SQLite, whose connection holds
    // no password; a connection file for the servers, so that no password
    // shows in the process list while a test runs.
    std::vector<std::string> connectArgs;
    std::map<std::string, std::string> env;  // phonedb's extra environment
};

// SQLite goes through the data source vorlenphone of a set-up written by
// odbc-setup.sh, as on a desk; the servers through their fixture's
// connection strings, once with and once without the leading "ODBC;", in a
// connection file of the test's.
// schemaFile as for CreateTestDatabase: empty for a database without tables.
CTarget MakeTarget(Engine engine, const std::string& schemaFile = "");

// Writes a project-local ODBC set-up with the script that `make demo` uses.
void RunOdbcSetup(const std::string& dir, const std::string& dbFile);

// A login of the target's server (PostgreSQL or MariaDB) that has the role
// and nothing else, made over the administrator's connection db; returns the
// target's connection string with that login in place of the administrator.
std::string CreateLoginWithRole(CDatabase& db, const CTarget& target, const std::string& role, const std::string& login,
                                const std::string& password);

long CountRows(CDatabase& db, const std::string& table);

// Every row of a query, each column as text (NULL as "<null>"), for
// comparing what a table holds before and after.
std::vector<std::vector<std::string>> QueryRows(CDatabase& db, const std::string& sql, int nColumns);

bool Contains(const std::string& haystack, const std::string& needle);

// phonedb run on a fresh database of the parameter's engine, without
// tables; m_db is the test's own connection to it.
class Phonedb : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_target = MakeTarget(GetParam());
        m_db.OpenEx(m_target.tdb.connect.c_str());
    }
    void TearDown() override { m_db.Close(); }

    CToolResult Phonedb_(const std::vector<std::string>& args, const std::string& input = std::string())
    {
        return RunTool(PHONEDB_EXE, args, input, m_target.env);
    }
    CToolResult Init(bool sample = false)
    {
        std::vector<std::string> args{"init"};
        args.insert(args.end(), m_target.connectArgs.begin(), m_target.connectArgs.end());
        if (sample)
            args.push_back("--sample");
        return Phonedb_(args);
    }
    CToolResult Passwd(const std::string& name, const std::string& input)
    {
        return Command("passwd", {name}, input);
    }
    CToolResult Rows() { return Command("rows"); }
    // phonedb COMMAND, its connection, ARGS.
    CToolResult Command(const std::string& command, std::vector<std::string> args = {},
                        const std::string& input = std::string())
    {
        args.insert(args.begin(), m_target.connectArgs.begin(), m_target.connectArgs.end());
        args.insert(args.begin(), command);
        return Phonedb_(args, input);
    }

    // Everything the database holds on disk, for SQLite: the file and its
    // log. Read by another process: closing a descriptor of the file in this
    // one would drop the locks of the test's own connection to it.
    std::string SqliteBytes() const
    {
        return RunTool("/bin/sh", {"-c", "cat \"$1\" \"$1-wal\" 2>/dev/null; true", "sh", m_target.tdb.name}).strOut;
    }

    CTarget m_target;
    CDatabase m_db;
};

} // namespace tolvane::test
