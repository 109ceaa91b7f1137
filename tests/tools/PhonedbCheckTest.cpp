// phonedb check: all right on a database that phonedb made and gave an
// operator, and each kind of fault named on a line of its own.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

// Runs phonedb check against databases in a known state and reads its report and exit code: 0 when
// all is right, 1 when something is wrong, 2 when the database cannot be opened. The parameterized
// tests run on the engine given by GetParam(): Init and Passwd bring the database into order, then
// SQL through m_db breaks it in one way. Init has to come first, since the SQL changes tables that
// it creates. The last test needs only SQLite and passes its own connection string.
TEST_P(Phonedb, CheckFindsAllRightOnAReadyDatabase)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    ASSERT_EQ(0, Passwd("wang", "pass word\n").nExitCode);
    CToolResult r = Command("check");
    EXPECT_EQ(0, r.nExitCode) << r.strOut << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "WRONG")) << r.strOut;
    // Entries that end in a line end fix the whole rest of the line, such as the singular "1 row";
    // the others stop where the text depends on the engine or driver.
    for (const std::string& line : {
             std::string("ok     engine: ") + EngineName(GetParam()),
             std::string("ok     driver: "),
             std::string("ok       phoneRoom.Maincode: "),
             std::string("ok       phoneCtrl.serialNo: "),
             std::string("ok     table phoneRoom: 13 columns as they must be\n"),
             std::string("ok     table phoneGrade: 2 columns as they must be\n"),
             std::string("ok     table phoneCtrl: 10 columns as they must be\n"),
             std::string("ok     table phoneOperator: 2 columns as they must be\n"),
             std::string("ok     phoneRoom: 19 rows\n"),
             std::string("ok     phoneGrade: 4 rows\n"),
             std::string("ok     phoneCtrl: 0 rows\n"),
             std::string("ok     phoneOperator: 1 row\n"),
             std::string("ok     operators with a pass word: wang\n"),
             std::string("ok     index on phoneRoom.Maincode\n"),
         })
        EXPECT_TRUE(Contains(r.strOut, line)) << line << " in:\n" << r.strOut;
    // "all is right\n" is 13 characters. The test of the size comes first because, on a shorter
    // output, the subtraction would wrap around and compare would throw.
    EXPECT_TRUE(r.strOut.size() > 14 && r.strOut.compare(r.strOut.size() - 13, 13, "all is right\n") == 0) << r.strOut;
    // An empty text is found in any output, so for a target without a password a control character
    // is sought instead, one the report has no cause to print.
    EXPECT_FALSE(Contains(r.strOut, m_target.tdb.password.empty() ? std::string("\x01") : m_target.tdb.password));
}

TEST_P(Phonedb, CheckNamesEachFault)
{
    const Engine engine = GetParam();
    // The engines differ in how an index is named when it is dropped: MariaDB wants its table,
    // PostgreSQL its schema, and SQLite takes the bare name.
    const std::string dropIndex = engine == Engine::MariaDB      ? "DROP INDEX phoneRoom_Maincode ON phoneRoom"
                                  : engine == Engine::PostgreSQL ? "DROP INDEX dbo.phoneRoom_Maincode"
                                                                 : "DROP INDEX phoneRoom_Maincode";
    // A case must cause one fault and no more. That is why the rebuilt phoneGrade with a TEXT
    // description gets its four grades back: without them the rooms' grades would be unknown, a
    // second fault. The last case has two bad extensions, which still count as one thing.
    struct Case {
        const char* name;
        // Without an operator the check reports a fault of its own, so a case aimed at something
        // else sets one up. The case that drops phoneOperator has no use for one.
        bool withOperator;
        // Run in order after Init and Passwd, so a table can be dropped and then made again in
        // another shape.
        std::vector<std::string> sql;
        // Where the text stops after "is ", the found type follows, which each engine names in its
        // own way. The ideographic blank is written as a literal of its own, because a following
        // digit 8 would be read as part of the hex escape.
        std::string wrong;  // the line that says what is wrong
    } const cases[] = {
        {"no operator", false, {}, "WRONG  phoneOperator: 0 rows; no operators: no one can confirm"},
        {"an operator without a hash",
         true,
         {"INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES ('li', 'plain words')"},
         "WRONG  operators without a usable pass word: li"},
        {"no operator table",
         false,
         {"DROP TABLE [dbo].[phoneOperator]"},
         "WRONG  table phoneOperator: missing (phonedb init creates the tables)"},
        {"no index", true, {dropIndex}, "WRONG  no index on phoneRoom.Maincode"},
        {"a description of any length",
         true,
         {"DROP TABLE [dbo].[phoneGrade]",
          "CREATE TABLE [dbo].[phoneGrade] ([phoneGrade] SMALLINT NOT NULL, [Description] TEXT)",
          "INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (1, 'one'), (2, 'two'), (3, 'three'), "
          "(4, 'four')"},
         "WRONG    phoneGrade.Description: is "},
        {"a grade column missing",
         true,
         {"DROP TABLE [dbo].[phoneGrade]", "CREATE TABLE [dbo].[phoneGrade] ([Description] VARCHAR(255))",
          "INSERT INTO [dbo].[phoneGrade] ([Description]) VALUES ('one')"},
         "WRONG    phoneGrade.phoneGrade: missing; it must be a whole number"},
        {"serial numbers not assigned",
         true,
         {"DROP TABLE [dbo].[phoneCtrl]",
          "CREATE TABLE [dbo].[phoneCtrl] ([serialNo] INTEGER, [maincode] VARCHAR(255), [command] SMALLINT, "
          "[process] SMALLINT, [newStatus] SMALLINT, [toMaincode] VARCHAR(255), [comment] VARCHAR(255), "
          "[operator] VARCHAR(255), [reserve1] VARCHAR(255), [reserve2] VARCHAR(255))"},
         "WRONG    phoneCtrl.serialNo: is not assigned by the database"},
        {"no extensions", true, {"DELETE FROM [dbo].[phoneRoom]"}, "WRONG  phoneRoom: 0 rows; no extensions"},
        {"a table beside the desk's missing",
         true,
         {"DROP TABLE [dbo].[phoneCharge]"},
         "WRONG  table phoneCharge: missing (phonedb upgrade creates it)"},
        {"a link state too short",
         true,
         {"DROP TABLE [dbo].[phoneLink]",
          "CREATE TABLE [dbo].[phoneLink] ([linkName] VARCHAR(255) NOT NULL PRIMARY KEY, [state] VARCHAR(4), "
          "[since] TIMESTAMP, [peer] VARCHAR(255), [lastIn] VARCHAR(255), [lastInAt] TIMESTAMP, "
          "[lastOut] VARCHAR(255), [lastOutAt] TIMESTAMP, [lastError] VARCHAR(255), [heartbeat] TIMESTAMP)"},
         "WRONG    phoneLink.state: is "},
        {"a grade phoneGrade does not hold",
         true,
         {"UPDATE [dbo].[phoneRoom] SET [GradeStatus] = 9 WHERE [Maincode] = '8101'"},
         "WRONG  1 room has a grade phoneGrade does not hold: \"8101\" (grade 9)"},
        {"an extension with a blank",
         true,
         {"INSERT INTO [dbo].[phoneRoom] ([Maincode], [GradeStatus]) VALUES ('8999 ', 1)",
          "INSERT INTO [dbo].[phoneRoom] ([Maincode], [GradeStatus]) VALUES ('\xE3\x80\x80"
          "8998', 1)"},
         "WRONG  2 extensions have a blank at the start or end, which no exchange sends: \"8999 \", "
         "\"\xE3\x80\x80"
         "8998\""},
    };
    bool first = true;
    for (const Case& c : cases) {
        // The first case uses the database the fixture has already opened. Each later one closes
        // it and moves to a new target, so that no damage carries over from the case before.
        if (!first) {
            m_db.Close();
            m_target = MakeTarget(engine);
            m_db.OpenEx(m_target.tdb.connect.c_str());
        }
        first = false;
        ASSERT_EQ(0, Init(true).nExitCode) << c.name;
        if (c.withOperator) {
            // A failed ASSERT ends the whole test, not just this case; the cases after it would
            // not run.
            ASSERT_EQ(0, Passwd("wang", "pass word\n").nExitCode) << c.name;
        }
        for (const std::string& sql : c.sql)
            m_db.ExecuteSQL(sql.c_str());
        CToolResult r = Command("check");
        EXPECT_EQ(1, r.nExitCode) << c.name << ":\n" << r.strOut << r.strErr;
        EXPECT_TRUE(Contains(r.strOut, c.wrong)) << c.name << ":\n" << r.strOut;
        // The total shows that the fault did not set off others in the report.
        EXPECT_TRUE(Contains(r.strOut, "1 thing is wrong\n")) << c.name << ":\n" << r.strOut;
    }
}

// A command other than init never makes a missing SQLite file: it names the
// file and says how to make one.
TEST(PhonedbMissingFile, IsNamedWithTheWayToMakeIt)
{
    // The file must not exist when the test starts, or the commands below would find a database
    // and succeed.
    const std::string file = TestDataDir() + "/missing-hotel.db";
    const std::string conn = "Driver=" + DriverFor(Engine::SQLite) + ";Database=" + file + ";";
    for (const char* command : {"rows", "check"}) {
        CToolResult r = RunTool(PHONEDB_EXE, {command, "--connect", conn});
        EXPECT_EQ(2, r.nExitCode) << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, file)) << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "phonedb: a new database file is made by: phonedb init --connect CONN"))
            << r.strErr;
    }
    // The offscreen platform of Qt lets the desk program start on a machine without a display.
    CToolResult r = RunTool(FRONTDESK_EXE, {"--connect", conn, "-platform", "offscreen"});
    EXPECT_EQ(2, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, file)) << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "frontdesk: a new database is made by: phonedb init --connect CONN")) << r.strErr;
    // This has to stand before the init below, which does make the file. SQLite by itself creates
    // a missing file on opening, so the programs must prevent that.
    EXPECT_FALSE(std::ifstream(file).good()) << "the file was made";

    r = RunTool(PHONEDB_EXE, {"init", "--connect", conn});
    EXPECT_EQ(0, r.nExitCode) << r.strErr;
    // The exit code is left unchecked: a database made without sample data has no extensions and
    // no operators, which check reports as faults. The line about the table is enough to show that
    // init made it.
    r = RunTool(PHONEDB_EXE, {"check", "--connect", conn});
    EXPECT_TRUE(Contains(r.strOut, "ok     table phoneRoom: 13 columns")) << r.strOut;
}

} // namespace
