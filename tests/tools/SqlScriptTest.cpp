// Splitting the phone scripts into statements, and reading what each does.
#include "EmbeddedSql.h"
#include "SqlScript.h"

#include <schema/PhoneTables.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One script and the statements it must split into, in order, each without its closing semicolon
// or the blanks around it.
struct SplitCase {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
};

const SplitCase kSplitCases[] = {
    {"two statements",
     "CREATE TABLE a (x INT);\nCREATE TABLE b (y INT);\n",
     {"CREATE TABLE a (x INT)", "CREATE TABLE b (y INT)"}},
    {"last statement without semicolon", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
    {"semicolon inside a literal", "INSERT INTO t VALUES ('a;b');", {"INSERT INTO t VALUES ('a;b')"}},
    {"doubled quote inside a literal",
     "INSERT INTO t VALUES ('it''s; here');",
     {"INSERT INTO t VALUES ('it''s; here')"}},
    {"semicolon inside quoted names", "SELECT [a;b], \"c;d\", `e;f` FROM t;", {"SELECT [a;b], \"c;d\", `e;f` FROM t"}},
    {"line comment with a semicolon", "-- first; still a comment\nSELECT 1; -- trailing; comment\n", {"SELECT 1"}},
    {"dashes inside a literal are text", "INSERT INTO t VALUES ('a -- b');", {"INSERT INTO t VALUES ('a -- b')"}},
    {"block comment", "SELECT /* a; b */ 1;", {"SELECT   1"}},
    {"only comments and blanks", "-- nothing\n\n  ;  ;\n/* none */", {}},
    {"dollar-quoted body",
     "CREATE FUNCTION f() RETURNS trigger AS $$ BEGIN RETURN NEW; END $$;\nSELECT 1;",
     {"CREATE FUNCTION f() RETURNS trigger AS $$ BEGIN RETURN NEW; END $$", "SELECT 1"}},
    {"tagged dollar quote holding $$", "SELECT $x$ a; $$ b $x$; SELECT 2;", {"SELECT $x$ a; $$ b $x$", "SELECT 2"}},
    {"a parameter number is no quote", "SELECT $1; SELECT $2;", {"SELECT $1", "SELECT $2"}},
    {"trigger body with END IF",
     "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN IF 1 THEN SET a = 1; END IF; END;\nSELECT 1;",
     {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN IF 1 THEN SET a = 1; END IF; END", "SELECT 1"}},
    {"CASE expression closes with END",
     "SELECT CASE WHEN a THEN 1 END; SELECT 2;",
     {"SELECT CASE WHEN a THEN 1 END", "SELECT 2"}},
    {"a word holding BEGIN opens nothing",
     "SELECT beginning, x_begin FROM t; SELECT 2;",
     {"SELECT beginning, x_begin FROM t", "SELECT 2"}},
    {"Chinese text passes unchanged", "INSERT INTO g VALUES (1, '1 - 内线');", {"INSERT INTO g VALUES (1, '1 - 内线')"}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty because a case needs no set-up; it ties TEST_P to the cases instantiated below.
class SqlScriptSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SqlScriptSplit, EndsStatementsOnlyAtRealSemicolons)
{
    const SplitCase& c = GetParam();
    std::vector<std::string> got;
    for (const CString& s : SplitSqlScript(c.script))
        got.push_back(s.str());
    // Comparing whole vectors checks the number, the order and the exact text of the statements at
    // once.
    EXPECT_EQ(c.statements, got);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlScriptSplit, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name and wants each name unique. "block comment"
                             // becomes "block_comment", so two case names must differ in more than
                             // punctuation.
                             std::string n;
                             // The cast matters because isalnum is undefined for negative char
                             // values, which bytes above 127 can be.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(SqlScriptClassify, FindsTheTableOfCreateAndInsert)
{
    struct Case {
        const char* statement;
        CStatementKind::Kind kind;
        const char* table;
    } const cases[] = {
        {"CREATE TABLE phoneRoom (Maincode VARCHAR(255))", CStatementKind::createTable, "phoneRoom"},
        {"create table dbo.phoneCtrl (x int)", CStatementKind::createTable, "phoneCtrl"},
        {"CREATE TABLE IF NOT EXISTS [dbo].[phoneGrade] (x int)", CStatementKind::createTable, "phoneGrade"},
        {"INSERT INTO [dbo].[phoneRoom] ([Maincode]) VALUES ('8101')", CStatementKind::insertInto, "phoneRoom"},
        {"insert into `phoneGrade` values (1, 'x')", CStatementKind::insertInto, "phoneGrade"},
        {"PRAGMA journal_mode=WAL", CStatementKind::pragma, ""},
        {"CREATE INDEX phoneRoom_Maincode ON phoneRoom (Maincode)", CStatementKind::createIndex, "phoneRoom"},
        {"create unique index if not exists a_b on dbo.phoneAlert (x)", CStatementKind::createIndex, "phoneAlert"},
        {"CREATE OR REPLACE TRIGGER t BEFORE INSERT ON phoneCtrl FOR EACH ROW SET x = 1", CStatementKind::other, ""},
        {"CREATE SCHEMA IF NOT EXISTS dbo", CStatementKind::other, ""},
    };
    for (const Case& c : cases) {
        CStatementKind kind = ClassifyStatement(c.statement);
        EXPECT_EQ(c.kind, kind.nKind) << c.statement;
        EXPECT_EQ(CString(c.table), kind.strTable) << c.statement;
    }
}

// The built-in scripts: each engine's definitions create exactly the phone
// tables the schema names, in its order, and the sample hotel only inserts
// into phoneRoom and phoneGrade.
TEST(SqlScriptEmbedded, SchemasCreateThePhoneTablesAndTheSampleOnlyInserts)
{
    // The desk's tables come first, then the outcome tables; the scripts must create them in this
    // same order, since the vectors are compared element by element.
    std::vector<std::string> expected;
    for (const tolvane::schema::Table* pTable : tolvane::schema::kDeskTables)
        expected.emplace_back(pTable->pszName);
    for (const tolvane::schema::Table* pTable : tolvane::schema::kOutcomeTables)
        expected.emplace_back(pTable->pszName);
    for (const char* script : {g_szSchemaSqlite, g_szSchemaPostgresql, g_szSchemaMariadb}) {
        // Starts empty for each engine, so every script has to create the full list by itself.
        std::vector<std::string> created;
        for (const CString& s : SplitSqlScript(script)) {
            CStatementKind kind = ClassifyStatement(s);
            EXPECT_NE(CStatementKind::insertInto, kind.nKind) << s;
            // Indexes, triggers and other statements may stand between the tables; only table
            // creations are collected for the comparison.
            if (kind.nKind == CStatementKind::createTable)
                created.push_back(kind.strTable.str());
        }
        EXPECT_EQ(expected, created);
    }
    int rooms = 0, grades = 0;
    for (const CString& s : SplitSqlScript(g_szSampleHotel)) {
        CStatementKind kind = ClassifyStatement(s);
        // ASSERT ends the test at the first statement that is no insert, as the counts below would
        // mean little after it.
        ASSERT_EQ(CStatementKind::insertInto, kind.nKind) << s;
        EXPECT_EQ(std::string::npos, s.str().find('\\')) << "a backslash is an escape on MariaDB: " << s;
        // The comparison yields 0 or 1, so each statement adds to the counter of the table it
        // fills.
        rooms += kind.strTable == "phoneRoom";
        grades += kind.strTable == "phoneGrade";
    }
    // These numbers count INSERT statements, not rows: one INSERT with several rows would add 1.
    // Adding or removing a statement in the sample hotel means changing them too.
    EXPECT_EQ(19, rooms);
    EXPECT_EQ(4, grades);
}

} // namespace
