// The phonedb program, run as a desk's administrator runs it, against a
// fresh database on each engine. One set of test bodies runs once per
// engine; the engines' differences are in MakeTarget and ForceHalfwayFailure.
#include "PhonedbTarget.h"

#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhOperSet.h"
#include "phone/Quenby/PhRoomSet.h"

#include <afx/afxdb.h>
#include <afx/core/PassHash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

// CountAll and the loops over the tables take their names from here. The list of names expected on
// standard error and the counts expected of the sample are written out by hand in their tests, so
// a further table has to be added there as well.
const char* const kTables[] = {"phoneRoom", "phoneGrade", "phoneCtrl", "phoneOperator"};

// Reads the bytes as they are, without line end conversion, so that two readings can be compared
// exactly. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Finds out by counting the rows and taking a CDBException as "no". Any other database error
// therefore also reads as a missing table.
bool TableExists(CDatabase& db, const std::string& table)
{
    try {
        CountRows(db, table);
        return true;
    } catch (const CDBException&) {
        return false;
    }
}

// Needs all four tables: if one is missing, the exception from CountRows goes through to the test.
// Call it only after an init that succeeded.
std::map<std::string, long> CountAll(CDatabase& db)
{
    std::map<std::string, long> counts;
    for (const char* table : kTables)
        counts[table] = CountRows(db, table);
    return counts;
}

// Pairs of operator name and stored hash. The sort makes the order fixed, so that two calls can be
// compared as a whole and a single operator is at index 0.
std::vector<std::pair<std::string, std::string>> Operators(CDatabase& db)
{
    std::vector<std::pair<std::string, std::string>> rows;
    CPhOperSet set(&db);
    set.m_strSort = "operator";
    set.Open(CRecordset::snapshot);
    for (; !set.IsEOF(); set.MoveNext())
        rows.emplace_back(set.m_operator.str(), set.m_passHash.str());
    set.Close();
    return rows;
}

TEST_P(Phonedb, InitCreatesTheFourEmptyTables)
{
    CToolResult r = Init();
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("", r.strErr);
    EXPECT_TRUE(Contains(r.strOut, std::string("database engine: ") + EngineName(GetParam()))) << r.strOut;
    for (const char* table : kTables) {
        EXPECT_TRUE(Contains(r.strOut, std::string("created table ") + table + "\n")) << r.strOut;
        // CountRows throws on a missing table, so this shows that the table exists as well as that
        // it is empty. It looks through the test's own connection, which sees only what phonedb
        // has committed.
        EXPECT_EQ(0, CountRows(m_db, table)) << table;
    }
    EXPECT_FALSE(Contains(r.strOut, "sample"));
}

TEST_P(Phonedb, SecondInitSaysTheTablesExistAndChangesNothing)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // The sample leaves phoneOperator empty. With one operator added, the comparison below also
    // notices a second init that drops or replaces stored pass words, which row counts alone would
    // miss.
    ASSERT_EQ(0, Passwd("wang", "first pass word\n").nExitCode);
    const std::map<std::string, long> before = CountAll(m_db);
    const auto operatorsBefore = Operators(m_db);

    // Both forms of init have to be refused: the plain one could otherwise create tables anew, and
    // the one with the sample could add its rows a second time.
    for (bool sample : {false, true}) {
        CToolResult r = Init(sample);
        EXPECT_EQ(1, r.nExitCode) << "sample " << sample;
        EXPECT_TRUE(Contains(r.strErr, "phoneRoom, phoneGrade, phoneCtrl, phoneOperator")) << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "exist already")) << r.strErr;
        EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
        EXPECT_EQ(before, CountAll(m_db));
        EXPECT_EQ(operatorsBefore, Operators(m_db));
    }
}

TEST_P(Phonedb, InitNamesJustTheTablesThatExist)
{
    // Another program's phoneCtrl (of any shape) is there already.
    if (GetParam() == Engine::PostgreSQL)
        m_db.ExecuteSQL("CREATE SCHEMA dbo");
    // On PostgreSQL the dbo in this name is a real schema, which init has not created yet at this
    // point; hence the CREATE SCHEMA before it.
    m_db.ExecuteSQL("CREATE TABLE [dbo].[phoneCtrl] (x INTEGER)");

    CToolResult r = Init(true);
    EXPECT_EQ(1, r.nExitCode);
    // The semicolon belongs to the check: it ends the list of names, so nothing may follow
    // phoneCtrl in it.
    EXPECT_TRUE(Contains(r.strErr, "these phone tables exist already: phoneCtrl;")) << r.strErr;
    EXPECT_FALSE(Contains(r.strErr, "phoneRoom")) << r.strErr;
    // One table in the way stops the whole init, so the three that were free must not have been
    // created either.
    for (const char* table : {"phoneRoom", "phoneGrade", "phoneOperator"})
        EXPECT_FALSE(TableExists(m_db, table)) << table;
    // The other program's table is still there, or CountRows would throw, and no row was put into
    // it.
    EXPECT_EQ(0, CountRows(m_db, "phoneCtrl"));
}

TEST_P(Phonedb, SampleLoadsTheHotel)
{
    CToolResult r = Init(true);
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "loaded the sample hotel: 4 rows into phoneGrade, 19 rows into phoneRoom"))
        << r.strOut;
    EXPECT_EQ((std::map<std::string, long>{{"phoneRoom", 19}, {"phoneGrade", 4}, {"phoneCtrl", 0}, {"phoneOperator", 0}}),
              CountAll(m_db));

    // The everyday case: checked in, grade 2, no wakeup call.
    CPhRoomSet room(&m_db);
    // The filter holds a placeholder and the value is bound to it from m_strFilterValues. The
    // later look-ups change only that value and call Requery on the same open set.
    room.m_strSort = "maincode";
    room.m_strFilter = "maincode = ?";
    room.m_strFilterValues.Add("8101");
    room.Open(CRecordset::snapshot);
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(1, room.m_CheckStatus);
    EXPECT_EQ(2, room.m_GradeStatus);
    EXPECT_EQ(0, room.m_WakeupStatus);
    EXPECT_FALSE(room.m_WakeupTime.HasValue());

    // One extension has two rows.
    room.m_strFilterValues[0] = "8306";
    room.Requery();
    EXPECT_EQ(2, room.GetRecordCount());

    // A wakeup call is read back as the time written.
    room.m_strFilterValues[0] = "8102";
    room.Requery();
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(1, room.m_WakeupStatus);
    EXPECT_EQ("2024-05-07 06:30:00", room.m_WakeupTime.Format("%Y-%m-%d %H:%M:%S").str());

    // Every room-status code of the dialog's list, and one in lower case.
    room.m_strFilter.Empty();
    // The value goes together with the placeholder: once the filter is empty there is no ? left to
    // bind it to.
    room.m_strFilterValues.RemoveAll();
    room.Requery();
    // The set folds the 19 rooms into their distinct codes, 11 in all. Its comparison respects
    // case, so OCI and oci count as two.
    std::set<std::string> codes;
    for (; !room.IsEOF(); room.MoveNext())
        codes.insert(room.m_RoomStatus.str());
    room.Close();
    EXPECT_EQ((std::set<std::string>{"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A", "oci"}), codes);

    // Sorted as text, the descriptions come in grade order, Chinese intact.
    CPhLevel grades(&m_db);
    grades.m_strSort = "Description";
    grades.Open(CRecordset::snapshot);
    std::vector<std::pair<int, std::string>> got;
    for (; !grades.IsEOF(); grades.MoveNext())
        got.emplace_back(grades.m_phoneGrade, grades.m_Description.str());
    grades.Close();
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {1, "1 - 内线"}, {2, "2 - 市话"}, {3, "3 - 国内长途"}, {4, "4 - 国际长途"}}),
              got);
}

TEST_P(Phonedb, RowsPrintsNothingOnANewDatabase)
{
    // The sample fills phoneRoom and phoneGrade only. The rows command prints phoneCtrl, which is
    // still empty, and an empty table is a success with no output at all, not even a heading.
    ASSERT_EQ(0, Init(true).nExitCode);
    CToolResult r = Rows();
    EXPECT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("", r.strOut);
    EXPECT_EQ("", r.strErr);
}

TEST_P(Phonedb, RowsPrintsEachRowOnOneTabSeparatedLineInSerialOrder)
{
    // The serial numbers go in as 7, 3 and 12 and have to come out as 3, 7, 12. The 12 is there to
    // tell a sort by number from a sort by text, which would put it first.
    ASSERT_EQ(0, Init().nExitCode);
    // Inserted out of serialNo order; columns left out are NULL.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                    "[toMaincode], [comment], [operator], [reserve1], [reserve2]) VALUES (7, ?, 4, 1, 1, ?, ?, ?, ?, ?)",
                    CStringArray{"8101", "", "05-07-2024 06:30:00", "王前台", "", ""});
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                    "[operator]) VALUES (3, ?, 2, 1, 1, ?)",
                    CStringArray{"8101", "wang"});
    // The comment holds a real tab, a real line end and one backslash. Printed raw, the first two
    // would break the row into more columns and lines, so each comes out as a backslash and a
    // letter. The backslash itself is doubled, so that a reader can tell a written \t from an
    // escaped tab.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                    "[comment], [operator]) VALUES (12, ?, 7, 1, 0, ?, ?)",
                    CStringArray{"8201", "tab\there, line\nend, back\\slash", "O'Brien"});

    CToolResult r = Rows();
    EXPECT_EQ(0, r.nExitCode) << r.strErr;
    // Ten columns make nine tabs in each line, however many are empty. NULL and an empty string
    // look the same: row 3 was inserted without reserve1 and reserve2, row 7 with empty texts for
    // them, and both end in two tabs after the operator.
    EXPECT_EQ("3\t8101\t2\t1\t1\t\t\twang\t\t\n"
              "7\t8101\t4\t1\t1\t\t05-07-2024 06:30:00\t王前台\t\t\n"
              "12\t8201\t7\t1\t0\t\ttab\\there, line\\nend, back\\\\slash\tO'Brien\t\t\n",
              r.strOut);
}

TEST_P(Phonedb, PasswdFromAPipeStoresOnlyAHash)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const std::string name = "O'Brien 王";               // a quote and Chinese: bound, never spliced
    const std::string first = "Front desk; 前台 '--";      // what SQL text would trip over
    const std::string second = "second pass word";

    // Only the first line of the input is the pass word; the second line is there to show that it
    // is left unread or ignored.
    CToolResult r = Passwd(name, first + "\nnot part of it\n");
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, name)) << r.strOut;
    // Looks for the whole pass word and for a piece of it, so that a message quoting only a part
    // is noticed too.
    for (const std::string& text : {r.strOut, r.strErr}) {
        EXPECT_FALSE(Contains(text, first)) << text;
        EXPECT_FALSE(Contains(text, "前台")) << text;
    }
    auto operators = Operators(m_db);
    ASSERT_EQ(1u, operators.size());
    EXPECT_EQ(name, operators[0].first);
    const CString hash(operators[0].second);
    // rfind with position 0 can match at the very start only, so this tests for a prefix.
    EXPECT_EQ(0u, hash.str().rfind("$argon2id$", 0)) << hash;
    EXPECT_TRUE(AfxVerifyPassword(hash, CString(first)));
    // Had the line end been hashed along with the text, this would verify and the check before it
    // would fail.
    EXPECT_FALSE(AfxVerifyPassword(hash, CString(first + "\n")));
    EXPECT_FALSE(AfxVerifyPassword(hash, CString("not part of it")));
    EXPECT_FALSE(Contains(hash.str(), "Front desk"));
    // With SQLite the stored bytes can be searched directly, write-ahead log included. The servers
    // keep their files out of the test's reach, so for them the check of the hash column has to
    // do.
    if (GetParam() == Engine::SQLite) {
        EXPECT_FALSE(Contains(SqliteBytes(), "Front desk")) << "the clear pass word is in the database file";
    }

    // A new pass word replaces the old one; a Windows line end is not part of it.
    r = Passwd(name, second + "\r\n");
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    operators = Operators(m_db);
    // Still one row: setting a pass word for a known name updates that row and does not add
    // another.
    ASSERT_EQ(1u, operators.size());
    EXPECT_TRUE(AfxVerifyPassword(CString(operators[0].second), CString(second)));
    EXPECT_FALSE(AfxVerifyPassword(CString(operators[0].second), CString(first)));

    // Another operator gets a row of their own.
    ASSERT_EQ(0, Passwd("li", "li's word\n").nExitCode);
    operators = Operators(m_db);
    ASSERT_EQ(2u, operators.size());
    // Checks both rows, so that storing li's pass word is also shown to have left the first
    // operator's alone.
    for (const auto& [op, opHash] : operators)
        EXPECT_TRUE(AfxVerifyPassword(CString(opHash), CString(op == "li" ? "li's word" : second))) << op;
}

TEST_P(Phonedb, PasswdRefusesEmptyOverlongAndUntypablePassWords)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    struct Case {
        const char* name;
        // A std::string, as one input holds a zero byte. That case passes its length, 4 + 1 + 4 +
        // 1 = 10, because a plain literal would end at the zero and arrive as "pass". In the other
        // literals a \x escape takes in every hex digit that follows, so the character after one
        // must not be 0 to 9 or a to f: in \x28pass the p ends it.
        std::string input;
        const char* message;
    } const cases[] = {
        {"nothing at all", "", "empty pass word"},
        {"an empty line", "\n", "empty pass word"},
        {"an empty Windows line", "\r\n", "empty pass word"},
        {"an empty line before a pass word", "\nlater line\n", "empty pass word"},
        {"2000 bytes", std::string(2000, 'x') + "\n", "longer than 1024 bytes"},
        // What no desk can type: bytes that are not UTF-8, and a zero byte.
        {"the bytes C3 28", "desk\xC3\x28pass\n", "not UTF-8 text is refused"},
        {"GB2312 bytes", "\xC3\xDC\xC2\xEB\n", "not UTF-8 text is refused"},
        {"a lone continuation byte", "pass\x80\n", "not UTF-8 text is refused"},
        {"an overlong slash", "pass\xC0\xAF\n", "not UTF-8 text is refused"},
        {"a zero byte", std::string("pass\0word\n", 10), "zero byte is refused"},
    };
    for (const Case& c : cases) {
        CToolResult r = Passwd("wang", c.input);
        // Exit code 1 stands for a request that was understood but refused; 2 is kept for wrong
        // usage and failed connections, as the tests further down expect.
        EXPECT_EQ(1, r.nExitCode) << c.name;
        EXPECT_TRUE(Contains(r.strErr, c.message)) << c.name << ": " << r.strErr;
        EXPECT_EQ("", r.strOut) << c.name;
    }
    // One look after the loop covers every case: the table started empty, so a single refused
    // entry that was stored would show here.
    EXPECT_TRUE(Operators(m_db).empty());
}

TEST_P(Phonedb, PasswdOnATerminalAsksTwiceWithoutEcho)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // The arguments are put together by hand because Passwd goes through RunTool and hands its
    // input over directly, whereas this test needs RunOnTerminal, which pairs each prompt with the
    // answer to type.
    std::vector<std::string> args{"passwd"};
    args.insert(args.end(), m_target.connectArgs.begin(), m_target.connectArgs.end());
    args.push_back("wang");
    const std::string prompt = "New pass word for operator wang: ";

    CToolResult r = RunOnTerminal(PHONEDB_EXE, args, {{prompt, "desk 前台 7\n"}, {"Once more: ", "desk 前台 7\n"}},
                                  m_target.env);
    EXPECT_EQ(0, r.nExitCode) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "pass word of operator wang set")) << r.strOut;
    // The word desk is in every pass word typed in this test and in none of the prompts, so
    // finding it means an echo. Error messages are looked for in strOut as well, since a terminal
    // shows both output streams together.
    EXPECT_FALSE(Contains(r.strOut, "desk")) << "the terminal echoed the pass word: " << r.strOut;
    auto operators = Operators(m_db);
    ASSERT_EQ(1u, operators.size());
    EXPECT_TRUE(AfxVerifyPassword(CString(operators[0].second), CString("desk 前台 7")));

    // Two different entries change nothing.
    r = RunOnTerminal(PHONEDB_EXE, args, {{prompt, "desk 前台 8\n"}, {"Once more: ", "desk 前台 9\n"}}, m_target.env);
    EXPECT_EQ(1, r.nExitCode) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "the two pass words differ")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "desk")) << r.strOut;
    operators = Operators(m_db);
    ASSERT_EQ(1u, operators.size());
    // The pass word from the first run still verifies, so neither of the two differing entries was
    // stored.
    EXPECT_TRUE(AfxVerifyPassword(CString(operators[0].second), CString("desk 前台 7")));

    // An empty first entry is refused without asking again.
    r = RunOnTerminal(PHONEDB_EXE, args, {{prompt, "\n"}}, m_target.env);
    EXPECT_EQ(1, r.nExitCode) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "an empty pass word is refused")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "Once more")) << r.strOut;
}

TEST_P(Phonedb, ABadConnectionExitsWithTwoAndNeverShowsThePassword)
{
    const std::string password = "Sekr3tPassw0rd";
    const std::string bad = BadPasswordConnect(GetParam(), password);
    // Each command is tried with the bad connection, and rows also with the leading "ODBC;", so
    // that both spellings of a connection string are covered.
    const std::vector<std::vector<std::string>> commands = {
        {"init", "--connect", bad, "--sample"},
        {"passwd", "--connect", bad, "wang"},
        {"rows", "--connect", bad},
        {"rows", "--connect", "ODBC;" + bad},
    };
    for (const auto& args : commands) {
        // The input matters to passwd alone. An empty one would be refused with exit code 1, so a
        // usable pass word is supplied to leave the connection as the only thing wrong.
        CToolResult r = RunTool(PHONEDB_EXE, args, "pass word\n", m_target.env);
        EXPECT_EQ(2, r.nExitCode) << args[0] << ": " << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "cannot connect: ")) << r.strErr;
        // Compares with the length of the bare frame, prefix and line end, so there must be at
        // least one character of explanation between them.
        EXPECT_GT(r.strErr.size(), std::string("phonedb: cannot connect: \n").size()) << "no driver message";
        EXPECT_FALSE(Contains(r.strErr + r.strOut, password)) << r.strErr;
    }
}

// The lambda's result becomes part of each test's name. GoogleTest accepts only ASCII letters,
// digits and underscores there, and each name once, so EngineName has to keep to that.
INSTANTIATE_TEST_SUITE_P(Engines, Phonedb, ::testing::ValuesIn(AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

// Engines whose table definitions a rollback takes back. (MariaDB commits
// each definition at once, and phonedb drops what it created instead; it
// names indexes per table, so this test's clash cannot be made there.)
class PhonedbTransactional : public Phonedb {};

// Makes a table definition fail after the first table was created: the
// name of phoneRoom's index is taken by another table's index already.
void ForceHalfwayFailure(Engine engine, CDatabase& db)
{
    // An index name is unique within its schema on PostgreSQL, so the clash has to be set up
    // inside dbo, where the phone tables go. In SQLite it is unique within the whole database, and
    // a plain table is enough.
    if (engine == Engine::PostgreSQL) {
        db.ExecuteSQL("CREATE SCHEMA dbo");
        db.ExecuteSQL("CREATE TABLE dbo.other (x INTEGER)");
        db.ExecuteSQL("CREATE INDEX phoneRoom_Maincode ON dbo.other (x)");
    } else {
        db.ExecuteSQL("CREATE TABLE other (x INTEGER)");
        db.ExecuteSQL("CREATE INDEX phoneRoom_Maincode ON other (x)");
    }
}

TEST_P(PhonedbTransactional, AFailureHalfwayTakesBackWhatInitDid)
{
    ForceHalfwayFailure(GetParam(), m_db);
    CToolResult r = Init(true);
    EXPECT_EQ(1, r.nExitCode);
    // PostgreSQL folds unquoted names to lower case while SQLite keeps them as written. Lowering
    // the message lets one check fit both.
    CString lowered(r.strErr);
    lowered.MakeLower();
    EXPECT_TRUE(Contains(lowered.str(), "phoneroom_maincode")) << "the driver's own message: " << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "nothing was changed (rolled back)")) << r.strErr;
    // Tables that were rolled back must not have been announced, although the first one had been
    // created by the time the index failed.
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
    for (const char* table : kTables)
        EXPECT_FALSE(TableExists(m_db, table)) << table;
}

INSTANTIATE_TEST_SUITE_P(Engines, PhonedbTransactional, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

// ---- without a database ----

TEST(PhonedbUsage, MistakesExitWithTwoAndHelpWithZero)
{
    // The connection DSN=x is a filler: these mistakes have to be found before phonedb connects. A
    // failed connection ends with 2 as well, so the message is what tells the two apart. Several
    // cases sit just past a limit: a name of 256 characters where 255 are allowed, and a serial
    // number of eleven digits, more than 32 bits can hold.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // on standard error, or on standard output for exit 0
    } const cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate", "--connect", "DSN=x"}, 2, "unknown command frobnicate"},
        {{"init"}, 2, "init needs --connect CONN"},
        {{"rows", "--connect"}, 2, "--connect needs a connection string"},
        {{"rows", "--connect", ""}, 2, "rows needs --connect CONN"},
        {{"passwd", "--connect", "DSN=x"}, 2, "passwd needs the operator's NAME"},
        {{"passwd", "--connect", "DSN=x", ""}, 2, "1 to 255 characters"},
        {{"passwd", "--connect", "DSN=x", std::string(256, 'n')}, 2, "1 to 255 characters"},
        {{"passwd", "--connect", "DSN=x", "wang\xC3\x28"}, 2, "NAME must be UTF-8 text"},
        {{"passwd", "--connect", "DSN=x", "\xCD\xF5"}, 2, "NAME must be UTF-8 text"},  // a GB2312 name
        {{"rows", "--connect", "DSN=x", "extra"}, 2, "unexpected argument extra"},
        {{"rows", "--connect", "DSN=x", "--sample"}, 2, "--sample belongs to init"},
        {{"init", "--connect", "DSN=x", "--bogus"}, 2, "unknown option --bogus"},
        {{"rows", "--connect", "DSN=x", "--format", "xml"}, 2, "--format is tsv, csv or table, not xml"},
        {{"rows", "--connect", "DSN=x", "--since", "-1"}, 2, "--since needs a row's serial number"},
        {{"rows", "--connect", "DSN=x", "--since", "12a"}, 2, "--since needs a row's serial number"},
        {{"rows", "--connect", "DSN=x", "--since", "99999999999"}, 2, "--since needs a row's serial number"},
        {{"init", "--connect", "DSN=x", "--header"}, 2, "--header belongs to rows"},
        {{"rows", "--connect", "DSN=x", "--replace"}, 2, "--replace belongs to import"},
        {{"rows", "--connect", "DSN=x", "--desk-role", "desk"}, 2, "--desk-role belongs to init"},
        {{"init", "--connect", "DSN=x", "--desk-role", "desk; DROP"}, 2, "a desk role's NAME has"},
        {{"init", "--connect", "DSN=x", "--desk-role", "Desk"}, 2, "a desk role's NAME has"},
        {{"import", "--connect", "DSN=x", "rooms"}, 2, "import needs what to load (rooms or grades) and the FILE"},
        {{"import", "--connect", "DSN=x", "people", "p.csv"}, 2, "import loads rooms or grades, not people"},
        {{"check", "--connect", "DSN=x", "extra"}, 2, "unexpected argument extra"},
        {{"check"}, 2, "check needs --connect CONN, --connect-file FILE or the environment variable TOLVANE_CONNECT"},
        {{"--help"}, 0, "usage: phonedb init      --connect CONN [--sample]"},
        {{"passwd", "--help"}, 0, "phonedb passwd    --connect CONN [--remove] NAME"},
    };
    for (const Case& c : cases) {
        CToolResult r = RunTool(PHONEDB_EXE, c.args);
        // The first case has no arguments, so there is no args[0] to name it by.
        std::string label = c.args.empty() ? std::string("(none)") : c.args[0];
        EXPECT_EQ(c.exitCode, r.nExitCode) << label << ": " << r.strErr;
        // Help that was asked for goes to standard output, a complaint to standard error. Contains
        // needs only a part of the text, so the table can give the telling start of a message.
        EXPECT_TRUE(Contains(c.exitCode == 0 ? r.strOut : r.strErr, c.message)) << label << ": " << r.strErr;
        if (c.exitCode != 0) {
            // The mistake and a pointer to the help, not the whole help.
            EXPECT_TRUE(Contains(r.strErr, "phonedb --help lists the commands")) << label;
            EXPECT_FALSE(Contains(r.strErr, "usage: phonedb")) << label;
            // Two line ends: one after the mistake, one after the pointer to the help.
            EXPECT_EQ(2, std::count(r.strErr.begin(), r.strErr.end(), '\n')) << label << ": " << r.strErr;
        }
    }
}

// The password of a connection string is masked even if a driver were to
// quote the string back: a data source that does not exist makes the driver
// manager answer without it, and the answer must not hold it either.
TEST(PhonedbUsage, UnknownDataSourceExitsWithTwoWithoutThePassword)
{
    // Braces let an ODBC value contain a semicolon, so the password here is se;cret and does not
    // end at the first semicolon.
    CToolResult r = RunTool(PHONEDB_EXE, {"rows", "--connect", "ODBC;DSN=no-such-source;UID=wang;PWD={se;cret}"});
    EXPECT_EQ(2, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "cannot connect: ")) << r.strErr;
    EXPECT_FALSE(Contains(r.strErr, "se;cret")) << r.strErr;
}

TEST(OdbcSetup, WritesTheDriversAndTheDataSourceAndIsIdempotent)
{
    namespace fs = std::filesystem;
    // The last part of this path and the file name hotel.db are repeated as relative names in the
    // run from another directory below; change them together.
    const std::string dir = TestDataDir() + "/odbc-setup";
    // Clears what an earlier run left, which could otherwise pass for this run's work. It is no
    // error if the directory does not exist.
    fs::remove_all(dir);
    const std::string dbFile = TestDataDir() + "/hotel.db";

    RunOdbcSetup(dir, dbFile);
    const std::string odbcinst = ReadFile(dir + "/odbcinst.ini");
    const std::string odbc = ReadFile(dir + "/odbc.ini");
    EXPECT_TRUE(Contains(odbc, "[vorlenphone]\n")) << odbc;
    EXPECT_TRUE(Contains(odbc, "Driver=SQLite3\n")) << odbc;
    // The line end is part of the text sought, so the value has to match to its last character and
    // not just begin with the path.
    EXPECT_TRUE(Contains(odbc, "Database=" + dbFile + "\n")) << odbc;
    EXPECT_TRUE(Contains(odbc, "Timeout=5000\n")) << odbc;
    for (const auto& [section, file] : std::map<std::string, std::string>{{"[SQLite3]", "libsqlite3odbc.so"},
                                                                          {"[PostgreSQL Unicode]", "psqlodbcw.so"},
                                                                          {"[MariaDB Unicode]", "libmaodbc.so"}}) {
        EXPECT_TRUE(Contains(odbcinst, section + "\n")) << odbcinst;
        EXPECT_TRUE(Contains(odbcinst, "Driver=" + OdbcDriverPath(file) + "\n")) << odbcinst;
    }

    // Again, and from another working directory with a relative path: the same files.
    const auto stamp = fs::last_write_time(dir + "/odbc.ini");
    RunOdbcSetup(dir, dbFile);
    EXPECT_EQ(odbcinst, ReadFile(dir + "/odbcinst.ini"));
    EXPECT_EQ(odbc, ReadFile(dir + "/odbc.ini"));
    EXPECT_EQ(stamp, fs::last_write_time(dir + "/odbc.ini")) << "an unchanged file is left alone";
    // The words after the script text become its parameters: sh is $0, the data directory $1 and
    // the set-up script $2. Passed this way, a path with spaces needs no quoting inside the text.
    CToolResult r = RunTool("/bin/sh", {"-c", "cd \"$1\" && sh \"$2\" odbc-setup hotel.db", "sh", TestDataDir(),
                                        ODBC_SETUP_SCRIPT});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    // This run was given only hotel.db, yet the file still has to hold the full path in its
    // Database line, so a relative name must have been resolved against the working directory.
    EXPECT_EQ(odbc, ReadFile(dir + "/odbc.ini"));

    // A wrong call says how to call it.
    r = RunTool("/bin/sh", {ODBC_SETUP_SCRIPT, dir});
    EXPECT_EQ(2, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "usage:")) << r.strErr;
}

} // namespace
