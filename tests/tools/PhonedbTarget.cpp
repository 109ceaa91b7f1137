/*
 * Gives the phonedb tests a database to work on and ways to look into it. MakeTarget creates one
 * for the chosen engine and settles how the program is told of it, by a data source or a
 * connection file, while tdb.connect stays the test's own way in. CreateLoginWithRole swaps
 * another login into that string. CountRows and QueryRows read through a connection that the
 * caller has already opened.
 */
#include "PhonedbTarget.h"
#include "TextRows.h"

#include <afx/afxdb.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <stdexcept>

#include <sys/stat.h>

namespace tolvane::test {

void PrintTo(Engine engine, std::ostream* os)
{
    *os << EngineName(engine);
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

void RunOdbcSetup(const std::string& dir, const std::string& dbFile)
{
    CToolResult r = RunTool("/bin/sh", {ODBC_SETUP_SCRIPT, dir, dbFile});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
}

std::string CreateLoginWithRole(CDatabase& db, const CTarget& target, const std::string& role, const std::string& login,
                                const std::string& password)
{
    std::string adminLogin;
    if (target.tdb.engine == Engine::PostgreSQL) {
        db.ExecuteSQL(("CREATE ROLE " + login + " LOGIN PASSWORD '" + password + "' IN ROLE " + role).c_str());
        adminLogin = "UID=postgres;";
    } else {
        db.ExecuteSQL(("CREATE USER '" + login + "'@'%' IDENTIFIED BY '" + password + "'").c_str());
        db.ExecuteSQL(("GRANT " + role + " TO '" + login + "'@'%'").c_str());
        // MariaDB does not switch a granted role on at login by itself, so the role is also made
        // the login's default.
        db.ExecuteSQL(("SET DEFAULT ROLE " + role + " FOR '" + login + "'@'%'").c_str());
        adminLogin = "UID=tolvane;";
    }
    std::string conn = target.tdb.connect;
    const std::string adminPart = adminLogin + "PWD=" + target.tdb.password + ";";
    // Looks for login and password as one piece, so the string must hold them side by side and in
    // this order. Without that piece the function throws, since the unchanged string would let a
    // test of the role run as the administrator.
    const size_t at = conn.find(adminPart);
    if (at == std::string::npos)
        throw std::runtime_error("the administrator's login is not in the connection string " + conn);
    return conn.replace(at, adminPart.size(), "UID=" + login + ";PWD=" + password + ";");
}

CTarget MakeTarget(Engine engine, const std::string& schemaFile)
{
    CTarget t;
    t.tdb = CreateTestDatabase(engine, schemaFile);
    switch (engine) {
    case Engine::SQLite: {
        std::string dir = t.tdb.name + ".odbc";
        RunOdbcSetup(dir, t.tdb.name);
        t.toolConnect = "ODBC;DSN=vorlenphone";
        t.env = {{"ODBCSYSINI", dir}, {"ODBCINI", dir + "/odbc.ini"}};
        break;
    }
    case Engine::PostgreSQL:
        t.toolConnect = "ODBC;" + t.tdb.connect;
        break;
    case Engine::MariaDB:
        t.toolConnect = t.tdb.connect;
        break;
    }
    if (engine == Engine::SQLite) {
        t.connectArgs = {"--connect", t.toolConnect};
    } else {
        const std::string file = TestDataDir() + "/" + t.tdb.name + ".conn";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << t.toolConnect << "\n";
        chmod(file.c_str(), 0600);
        t.connectArgs = {"--connect-file", file};
    }
    return t;
}

namespace {

// A whole-number result of a query of the test's own.
class CCountSet : public CRecordset {
public:
    // m_nFields has to match the number of RFX calls in DoFieldExchange, here the single count.
    explicit CCountSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 1; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[n]", m_n);
    }
    long m_n = 0;
};

} // namespace

long CountRows(CDatabase& db, const std::string& table)
{
    CCountSet set(&db);
    // COUNT(*) without GROUP BY yields one row even for an empty table, so m_n is read without a
    // check for the end. A missing table throws CDBException, which TableExists in the tests
    // builds on.
    set.Open(CRecordset::forwardOnly, ("SELECT COUNT(*) FROM [dbo].[" + table + "]").c_str());
    long n = set.m_n;
    set.Close();
    return n;
}

std::vector<std::vector<std::string>> QueryRows(CDatabase& db, const std::string& sql, int nColumns)
{
    return tolvane::tables::QueryTexts(db, sql, static_cast<size_t>(nColumns));
}

} // namespace tolvane::test
