// The one rule that tells the engine from the driver's DBMS name, as a
// table, and what it gives on each real driver.
#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <gtest/gtest.h>

#include <string>

using namespace tolvane::test;

namespace {

// The table fixes the limits of the match. Case, surrounding spaces and a version after the name
// do not matter, but the name must be whole and come first: "Postgres" and "EnterpriseDB
// PostgreSQL" are refused. MySQL counts as engineMariaDB.
TEST(EngineRule, TellsTheEngineFromTheDBMSNameAndRefusesTheRest)
{
    const struct {
        const char* dbmsName;
        bool bKnown;
        CDatabase::Engine engine;
    } cases[] = {
        {"SQLite", true, CDatabase::engineSQLite},
        {" sqlite ", true, CDatabase::engineSQLite},
        {"PostgreSQL", true, CDatabase::enginePostgreSQL},
        {"POSTGRESQL 16", true, CDatabase::enginePostgreSQL},
        {"MariaDB", true, CDatabase::engineMariaDB},
        {"MySQL", true, CDatabase::engineMariaDB},
        {"Postgres", false, {}},
        {"Microsoft SQL Server", false, {}},
        {"EnterpriseDB PostgreSQL", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        if (c.bKnown) {
            EXPECT_EQ(c.engine, CDatabase::EngineFromDBMSName(c.dbmsName)) << c.dbmsName;
            continue;
        }
        // An unknown name must throw rather than yield some default engine, and the message quotes
        // the name exactly as given, even when it is empty.
        try {
            CDatabase::EngineFromDBMSName(c.dbmsName);
            ADD_FAILURE() << "\"" << c.dbmsName << "\" was taken for an engine";
        } catch (const CDBException& e) {
            EXPECT_EQ("HY000", e.m_strSqlState.str());
            EXPECT_EQ("The database engine \"" + std::string(c.dbmsName) +
                          "\" is not one this program works with (known: SQLite, PostgreSQL, MariaDB)",
                      e.m_strError.str());
        }
    }
    EXPECT_STREQ("SQLite", CDatabase::GetEngineName(CDatabase::engineSQLite));
    EXPECT_STREQ("PostgreSQL", CDatabase::GetEngineName(CDatabase::enginePostgreSQL));
    EXPECT_STREQ("MariaDB", CDatabase::GetEngineName(CDatabase::engineMariaDB));
}

TEST(EngineRule, NeedsAnOpenConnection)
{
    // Never opened, so there is no driver whose DBMS name could be asked for.
    CDatabase db;
    EXPECT_THROW(db.GetEngine(), CDBException);
}

class EngineOnDriver : public ::testing::TestWithParam<Engine> {};

TEST_P(EngineOnDriver, IsTheOneConnected)
{
    // The tests and CDatabase each have their own Engine enum. Whatever is neither SQLite nor
    // PostgreSQL ends up as engineMariaDB here, so a new engine needs its own branch.
    const CDatabase::Engine expected = GetParam() == Engine::SQLite       ? CDatabase::engineSQLite
                                       : GetParam() == Engine::PostgreSQL ? CDatabase::enginePostgreSQL
                                                                          : CDatabase::engineMariaDB;
    // Declared before db, so the connection object is destroyed before the database it uses.
    TestDatabase tdb = CreateTestDatabase(GetParam(), "");
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    EXPECT_EQ(expected, db.GetEngine()) << db.GetDBMSName();
    EXPECT_STREQ(EngineName(GetParam()), CDatabase::GetEngineName(db.GetEngine()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, EngineOnDriver, ::testing::ValuesIn(AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

}  // namespace
