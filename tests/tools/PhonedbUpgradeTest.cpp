// phonedb init makes the tables beside the desk's; phonedb upgrade brings a
// database made with the earlier definitions (the current ones without what
// the upgrade adds) to the same shape, keeps what it held, and changes
// nothing when run again.
#include "PhonedbTarget.h"

#include <schema/PhoneTables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace tolvane::test;
namespace schema = tolvane::schema;

namespace {

// What the current definitions have beyond the earlier ones, besides the
// tables beside the desk's: the queue's triggers, and on PostgreSQL their
// functions. The desk's tables carry no rights (those come with the roles
// phonedb init is told to make), so none are new.
std::vector<std::string> DropsOfTheQueuesTriggers(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return {"DROP TRIGGER phoneCtrl_audit"};
    case Engine::PostgreSQL:
        return {"DROP TRIGGER phoneCtrl_queued_only ON dbo.phoneCtrl", "DROP TRIGGER phoneCtrl_audit ON dbo.phoneCtrl",
                "DROP FUNCTION dbo.phoneCtrl_queued_only()", "DROP FUNCTION dbo.phoneCtrl_audit()"};
    case Engine::MariaDB: return {"DROP TRIGGER phoneCtrl_queued_only", "DROP TRIGGER phoneCtrl_audit"};
    }
    return {};
}

// The index the current definitions added to a table the earlier ones had.
const char* const kNewIndex = "phoneCtrl_maincode";

std::string DropOfTheNewIndex(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return std::string("DROP INDEX ") + kNewIndex;
    case Engine::PostgreSQL: return std::string("DROP INDEX dbo.") + kNewIndex;
    case Engine::MariaDB: return std::string("DROP INDEX ") + kNewIndex + " ON phoneCtrl";
    }
    return {};
}

// The columns of phoneCtrl's index kNewIndex, as the catalog lists them in
// order; empty when there is no such index.
std::vector<std::string> ColumnsOfTheNewIndex(CDatabase& db, Engine engine)
{
    std::string sql;
    switch (engine) {
    case Engine::SQLite:
        sql = std::string("SELECT name FROM pragma_index_info('") + kNewIndex + "') ORDER BY seqno";
        break;
    case Engine::PostgreSQL:
        sql = std::string("SELECT pg_get_indexdef(c.oid, k, true) FROM pg_catalog.pg_class c, generate_series(1, "
                          "c.relnatts) k WHERE c.relname = lower('") +
              kNewIndex + "') ORDER BY k";
        break;
    case Engine::MariaDB:
        sql = std::string("SELECT column_name FROM information_schema.statistics WHERE table_schema = DATABASE() "
                          "AND table_name = 'phoneCtrl' AND index_name = '") +
              kNewIndex + "' ORDER BY seq_in_index";
        break;
    }
    std::vector<std::string> columns;
    for (auto& row : QueryRows(db, sql, 1)) {
        std::transform(row[0].begin(), row[0].end(), row[0].begin(), [](unsigned char c) { return std::tolower(c); });
        columns.push_back(row[0]);
    }
    return columns;
}

// A database as the earlier definitions made it: the current definitions,
// then what they added dropped again.
void MakeEarlierDatabase(CDatabase& db, Engine engine)
{
    for (const std::string& sql : DropsOfTheQueuesTriggers(engine))
        db.ExecuteSQL(sql.c_str());
    db.ExecuteSQL(DropOfTheNewIndex(engine).c_str());
    for (const schema::Table* pTable : schema::kOutcomeTables)
        db.ExecuteSQL((std::string("DROP TABLE ") + pTable->pszSqlName).c_str());
}

// Every column of the table, selected by name: fails when one is missing.
std::string SelectAll(const schema::Table& table)
{
    std::string sql = "SELECT ";
    for (size_t i = 0; i < table.nColumns; ++i)
        sql += std::string(i ? ", " : "") + "[" + table.pColumns[i].pszName + "]";
    return sql + " FROM " + table.pszSqlName;
}

void ExpectOutcomeTables(CDatabase& db)
{
    for (const schema::Table* pTable : schema::kOutcomeTables) {
        SCOPED_TRACE(pTable->pszName);
        EXPECT_NO_THROW(QueryRows(db, SelectAll(*pTable), static_cast<int>(pTable->nColumns)));
    }
}

class PhonedbUpgrade : public Phonedb {
protected:
    void SetUp() override
    {
        m_target = MakeTarget(GetParam(), "default");
        m_db.OpenEx(m_target.tdb.connect.c_str());
        MakeEarlierDatabase(m_db, GetParam());
    }
};

TEST_P(PhonedbUpgrade, BringsAnOlderDatabaseToTheCurrentTablesOnce)
{
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room]) VALUES ('8101', '101')");
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8101', 2, 1, 1, 'wang')");
    const auto queueBefore = QueryRows(m_db, "SELECT [serialNo], [maincode], [process] FROM [dbo].[phoneCtrl]", 3);

    CToolResult r = Command("upgrade");
    ASSERT_EQ(0, r.nExitCode) << r.strOut << r.strErr;
    for (const schema::Table* pTable : schema::kOutcomeTables)
        EXPECT_TRUE(Contains(r.strOut, std::string("created table ") + pTable->pszName + "\n")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, std::string("created index ") + kNewIndex + " on phoneCtrl\n")) << r.strOut;
    EXPECT_EQ("", r.strErr);
    ExpectOutcomeTables(m_db);
    EXPECT_EQ((std::vector<std::string>{"maincode", "serialno"}), ColumnsOfTheNewIndex(m_db, GetParam()));
    EXPECT_EQ(queueBefore, QueryRows(m_db, "SELECT [serialNo], [maincode], [process] FROM [dbo].[phoneCtrl]", 3));
    EXPECT_EQ(1, CountRows(m_db, "phoneRoom"));

    // The upgraded database works as a new one: the queue's new rows are
    // audited, and alerts are unique by their key.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8101', 3, 1, 1, 'wang')");
    EXPECT_EQ(1, CountRows(m_db, "phoneCtrlAudit"));
    const char* alert = "INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [text], [raisedAt]) "
                        "VALUES ('row-failed:1', 'row-failed', 'x', '2026-12-25 10:00:00')";
    m_db.ExecuteSQL(alert);
    EXPECT_THROW(m_db.ExecuteSQL(alert), CDBException);

    // Again: nothing to do, nothing changed.
    r = Command("upgrade");
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "created index")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "the database had the current tables")) << r.strOut;
    EXPECT_EQ(1, CountRows(m_db, "phoneAlert"));
    EXPECT_EQ(2, CountRows(m_db, "phoneCtrl"));

    // init now finds every table there.
    r = Init();
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "these phone tables exist already: phoneRoom, phoneGrade, phoneCtrl, "
                                   "phoneOperator, phoneLink, phoneAlert, phoneCharge, phoneCtrlArchive, "
                                   "phoneCtrlAudit; nothing was changed"))
        << r.strErr;
}

INSTANTIATE_TEST_SUITE_P(Engines, PhonedbUpgrade,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

TEST_P(Phonedb, InitMakesTheTablesBesideTheDesksAndSaysNothingElse)
{
    // As an administrator's shell would have it: new files readable by all.
    const mode_t oldMask = umask(022);
    CToolResult r = Init();
    umask(oldMask);
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    ExpectOutcomeTables(m_db);
    // Every line says what was made: no setting the user cannot act on.
    std::string expected = std::string("database engine: ") + EngineName(GetParam()) + "\n";
    for (const schema::Table* pTable : schema::kDeskTables)
        expected += std::string("created table ") + pTable->pszName + "\n";
    for (const schema::Table* pTable : schema::kOutcomeTables)
        expected += std::string("created table ") + pTable->pszName + "\n";
    if (GetParam() == Engine::SQLite) {
        // The file and its logs, for the owner only.
        expected += "database file " + m_target.tdb.name + ": owner only (mode 0600)\n";
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            ASSERT_EQ(0, stat((m_target.tdb.name + suffix).c_str(), &st)) << suffix;
            EXPECT_EQ(0600u, st.st_mode & 0777) << suffix;
        }
    }
    EXPECT_EQ(expected, r.strOut);
    EXPECT_EQ("", r.strErr);
}

TEST_P(Phonedb, UpgradeRefusesADatabaseWithoutTheDesksTables)
{
    CToolResult r = Command("upgrade");
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "this is no phone database to upgrade: it lacks phoneRoom, phoneGrade, "
                                   "phoneCtrl, phoneOperator; a new one is made by phonedb init"))
        << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "created index")) << r.strOut;
}

}  // namespace
