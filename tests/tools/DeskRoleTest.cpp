// phonedb init --desk-role: a desk that logs in with the role runs the
// dialog and queues its rows, and can change nothing else. Roles belong to
// the whole server, so each test names its own.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

// Runs phonedb and the demo session against real PostgreSQL and MariaDB servers to pin down which
// rights each database role carries. A test prepares the database over the administrator's
// connection m_db, creates a login holding a single role, and then acts as that login, either with
// raw SQL over a second CDatabase or by running the demo session with the login's connection
// string in TOLVANE_CONNECT. Refusals are thus made by the database, and m_db afterwards shows
// what was really stored. The role has to exist before CreateDeskLogin grants it, so init or a
// CREATE ROLE comes first. SQLite has no roles and gets one plain test at the end.
class DeskRole : public Phonedb {
protected:
    // A login of the server's that has the desk role and nothing else;
    // returns its connection string.
    std::string CreateDeskLogin(const std::string& role, const std::string& login, const std::string& password)
    {
        // Nothing here is particular to desks: the tests also pass a role with almost no rights
        // and the controller's role.
        return CreateLoginWithRole(m_db, m_target, role, login, password);
    }
};

TEST_P(DeskRole, ADeskQueuesRowsAndChangesNothingElse)
{
    // The sample supplies extension 8101 and the 19 rooms counted at the end; the role is created
    // by the same init.
    CToolResult r = Command("init", {"--sample", "--desk-role", "frontdesk_role"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "created role frontdesk_role for the desks")) << r.strOut;
    // Sets the password that the demo session is given on its standard input below; the two lines
    // have to match for the login to succeed.
    ASSERT_EQ(0, Passwd("wang", "desk pass\n").nExitCode);
    const std::string desk = CreateDeskLogin("frontdesk_role", "roletest_desk", "Desk1pw");

    // The typical run, as the desk: extension 8101, do not disturb and a wakeup call.
    // The desk's connection by the environment, as a desk may keep it.
    r = RunTool(DEMO_SESSION_EXE,
                {"--operator", "wang", "--screenshot", TestDataDir() + "/desk.png", "-platform", "offscreen"},
                "desk pass\n", {{"XDG_RUNTIME_DIR", TestDataDir()}, {"TOLVANE_CONNECT", desk}});
    EXPECT_EQ(0, r.nExitCode) << r.strOut << r.strErr;
    EXPECT_EQ("IDOK\n", r.strOut) << r.strErr;
    EXPECT_FALSE(Contains(r.strErr, "message box")) << r.strErr;
    // The rows are read as the administrator and ordered by serialNo, so the comparison also fixes
    // the order in which the one confirmation queued its two commands.
    auto rows = QueryRows(m_db, "SELECT [maincode], [command], [operator] FROM [dbo].[phoneCtrl] ORDER BY [serialNo]", 3);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"8101", "2", "wang"}, {"8101", "4", "wang"}}), rows);

    // Everything else is refused to the desk.
    CDatabase deskDb;
    // A direct connection goes around the dialog, so what is refused from here on is refused by
    // the server's grants and not by the program.
    deskDb.OpenEx(desk.c_str());
    // Covers each kind of change: update, delete and insert on existing tables, and dropping or
    // creating a table. Two rows are in phoneCtrl by now, so the first two statements would have
    // something to change if they were let through.
    const char* const refused[] = {
        "UPDATE [dbo].[phoneCtrl] SET [process] = 2",
        "DELETE FROM [dbo].[phoneCtrl]",
        "UPDATE [dbo].[phoneRoom] SET [CheckStatus] = 0 WHERE [Maincode] = '8101'",
        "DELETE FROM [dbo].[phoneRoom]",
        "INSERT INTO [dbo].[phoneRoom] ([Maincode]) VALUES ('9999')",
        "UPDATE [dbo].[phoneGrade] SET [Description] = 'x'",
        "INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES ('me', 'x')",
        "UPDATE [dbo].[phoneOperator] SET [passHash] = 'x'",
        "DELETE FROM [dbo].[phoneOperator]",
        "DROP TABLE [dbo].[phoneCtrl]",
        "CREATE TABLE [dbo].[other] ([x] INTEGER)",
    };
    // EXPECT inside the loop, not ASSERT, lets the remaining statements run after one gets
    // through, and the message names the statement.
    for (const char* sql : refused) {
        bool bRefused = false;
        try {
            deskDb.ExecuteSQL(sql);
        } catch (const CDBException& e) {
            bRefused = true;
        }
        EXPECT_TRUE(bRefused) << "the desk may: " << sql;
    }
    // The dialog checks pass words itself: the desk reads the hashes.
    EXPECT_EQ(1u, QueryRows(deskDb, "SELECT [passHash] FROM [dbo].[phoneOperator]", 1).size());
    // One row came back for the hash query, so the refused INSERT of operator 'me' left nothing
    // behind either.
    deskDb.Close();
    // The same two queued rows and all 19 rooms are still there, which shows that the refused
    // deletes had no partial effect.
    EXPECT_EQ(2, CountRows(m_db, "phoneCtrl"));
    EXPECT_EQ(19, CountRows(m_db, "phoneRoom"));
}

// A login without the desk role: the driver's refusal reaches the operator
// in its own words, in a box with the dialog's notice caption.
TEST_P(DeskRole, ADriverErrorIsShownWithTheNoticeCaption)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // It may read the extensions, and nothing else.
    if (GetParam() == Engine::PostgreSQL) {
        // The role is only a holder of rights; the login created further down is what connects.
        m_db.ExecuteSQL("CREATE ROLE rooms_only_role NOLOGIN");
        // On PostgreSQL a right on a table is of no use without USAGE on its schema, so the SELECT
        // grant alone would not let the login read phoneRoom.
        m_db.ExecuteSQL("GRANT USAGE ON SCHEMA dbo TO rooms_only_role");
        m_db.ExecuteSQL("GRANT SELECT ON dbo.phoneRoom TO rooms_only_role");
    } else {
        m_db.ExecuteSQL("CREATE ROLE rooms_only_role");
        // MariaDB has no schema level inside a database, so the table is named without dbo and
        // needs no further grant.
        m_db.ExecuteSQL("GRANT SELECT ON phoneRoom TO rooms_only_role");
    }
    const std::string stranger = CreateDeskLogin("rooms_only_role", "roletest_stranger", "Str4nger");
    // The password given does not matter: the role has no right on phoneOperator, so the hash it
    // would be compared with cannot be read.
    CToolResult r = RunTool(DEMO_SESSION_EXE,
                            {"--operator", "wang", "--screenshot", TestDataDir() + "/s.png", "-platform", "offscreen"},
                            "x\n", {{"XDG_RUNTIME_DIR", TestDataDir()}, {"TOLVANE_CONNECT", stranger}});
    const std::string box = "demo-session: message box \"提示信息\": ";
    // This has to be an ASSERT: without the box, find returns npos and the offset computed on the
    // next line would be meaningless.
    ASSERT_TRUE(Contains(r.strErr, box)) << r.strErr;
    const std::string text = r.strErr.substr(r.strErr.find(box) + box.size());
    // PostgreSQL says "permission denied" and MariaDB "command denied"; the lowered copy lets one
    // word match both whatever the case, while the failure message still prints the text as it
    // came.
    CString lowered(text);
    lowered.MakeLower();
    EXPECT_TRUE(Contains(lowered.str(), "denied")) << "the driver's own text: " << text;
    // A session that could not log in must not have queued anything.
    EXPECT_EQ(0, CountRows(m_db, "phoneCtrl"));
}

// Runs each statement on db; returns those that were not refused.
std::vector<std::string> NotRefused(CDatabase& db, const std::vector<std::string>& statements)
{
    // The statements run for real and in order, so a later one can build on an earlier one, and
    // their effects stay in the database. The result keeps that order too: it equals the whole
    // input when everything passed and is empty when everything was refused, so a failed
    // comparison prints the statements at fault.
    std::vector<std::string> passed;
    for (const std::string& sql : statements) {
        try {
            db.ExecuteSQL(sql.c_str());
            // Reached only when ExecuteSQL did not throw. Only CDBException counts as a refusal;
            // another exception leaves the function and fails the test.
            passed.push_back(sql);
        } catch (const CDBException&) {
        }
    }
    return passed;
}

// A desk login may append queued rows and nothing more: whatever it tries
// to forge or jam is refused by the database itself, the next confirmation
// still works, and every row names the login that inserted it.
TEST_P(DeskRole, TheDatabaseRefusesForgedAndJammingRows)
{
    CToolResult r = Command("init", {"--sample", "--desk-role", "forge_desk_role"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    ASSERT_EQ(0, Passwd("wang", "desk pass\n").nExitCode);
    const std::string desk = CreateDeskLogin("forge_desk_role", "forge_desk", "Desk1pw");
    const bool bPostgres = GetParam() == Engine::PostgreSQL;

    // Leaves serialNo out, so the rows built from it are not refused for naming that column. The
    // upgrade test below queues a row with these same columns, with process 1 and no outcome, and
    // it passes; what is refused here is therefore the values.
    const std::string insert = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], "
                               "[comment], [operator], [reserve1], [reserve2]) VALUES ";
    // The chosen serial numbers are ones that could jam the queue. 2147483647 is the largest
    // signed 32-bit number and leaves no room for a next one, while 1 and 2 are the first numbers
    // a new queue hands out, so rows already holding them would collide with the next
    // confirmation. The last entry tries to move the counter directly, which each engine spells
    // differently.
    std::vector<std::string> forged = {
        // The row the desk's own dialog writes, with a serial number of its choosing.
        "INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], [operator]) "
        "VALUES (2147483647, '8101', 2, 1, 1, 'wang')",
        "INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], [operator]) "
        "VALUES (1, '8101', 2, 1, 1, 'wang')",
        "INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], [operator]) "
        "VALUES (2, '8101', 2, 1, 1, 'wang')",
        // Rows in the controller's states, or with its columns filled.
        insert + "('8001', 7, 2, 0, 'forged as sent', 'desk5', '', '')",
        insert + "('8001', 7, 3, 0, 'forged as confirmed', 'desk5', NULL, NULL)",
        insert + "('8001', 7, 4, 0, 'forged as failed', 'desk5', 'refused', NULL)",
        insert + "('8001', 7, 0, 0, 'no state', 'desk5', NULL, NULL)",
        insert + "('8001', 7, 1, 0, 'queued with a reason', 'desk5', 'done', NULL)",
        insert + "('8001', 7, 1, 0, 'queued with a time', 'desk5', NULL, '2026-12-25T10:00:00Z')",
        // The audit and the tables beside the queue.
        "INSERT INTO [dbo].[phoneCtrlAudit] ([serialNo], [dbLogin], [insertedAt]) VALUES (99, 'x', "
        "'2026-12-25 10:00:00')",
        "UPDATE [dbo].[phoneCtrlAudit] SET [dbLogin] = 'someone'",
        "DELETE FROM [dbo].[phoneCtrlAudit]",
        "INSERT INTO [dbo].[phoneCtrlArchive] ([serialNo], [maincode]) VALUES (5, '8101')",
        "INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [text], [raisedAt]) VALUES ('k', 'row-failed', 'x', "
        "'2026-12-25 10:00:00')",
        "UPDATE [dbo].[phoneAlert] SET [text] = 'x'",
        "DELETE FROM [dbo].[phoneAlert]",
        "INSERT INTO [dbo].[phoneLink] ([linkName], [state], [since], [heartbeat]) VALUES ('x', 'up', "
        "'2026-12-25 10:00:00', '2026-12-25 10:00:00')",
        "INSERT INTO [dbo].[phoneCharge] ([postingNo], [maincode], [raw], [receivedAt]) VALUES ('1', '8101', 'x', "
        "'2026-12-25 10:00:00')",
        // The counter itself.
        bPostgres ? "SELECT setval(pg_get_serial_sequence('dbo.phonectrl', 'serialno'), 2147483647)"
                  : "ALTER TABLE phoneCtrl AUTO_INCREMENT = 2147483647",
    };
    CDatabase deskDb;
    deskDb.OpenEx(desk.c_str());
    // Comparing with an empty list, rather than counting, makes a failure print the forged
    // statements that got through.
    EXPECT_EQ(std::vector<std::string>{}, NotRefused(deskDb, forged));
    // What a desk may do with the tables beside the queue: read them, and
    // acknowledge an alert.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [text], [raisedAt]) "
                    "VALUES ('row-failed:1', 'row-failed', 'failed', '2026-12-25 10:00:00')");
    // The right to update phoneAlert goes by column: ackOperator and ackAt may be set, while
    // setting text was refused above. The WHERE clause also needs the right to read ackAt. The
    // alert itself was inserted over m_db because the desk may not insert one.
    const std::vector<std::string> allowed = {
        "UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'wang', [ackAt] = '2026-12-25 10:01:00' WHERE [ackAt] IS NULL",
        "SELECT [linkName], [state], [heartbeat] FROM [dbo].[phoneLink]",
    };
    EXPECT_EQ(allowed, NotRefused(deskDb, allowed));
    deskDb.Close();
    // Checked before the next confirmation, so the two rows counted after it can only be its own.
    EXPECT_EQ(0, CountRows(m_db, "phoneCtrl"));
    // An audit row left by a refused insert would show here.
    EXPECT_EQ(0, CountRows(m_db, "phoneCtrlAudit"));

    // The desk's next confirmation goes through as before.
    r = RunTool(DEMO_SESSION_EXE,
                {"--operator", "wang", "--screenshot", TestDataDir() + "/forge.png", "-platform", "offscreen"},
                "desk pass\n", {{"XDG_RUNTIME_DIR", TestDataDir()}, {"TOLVANE_CONNECT", desk}});
    EXPECT_EQ("IDOK\n", r.strOut) << r.strErr;
    // Two rows, as in an untouched queue: the attempts above neither used up the counter nor
    // blocked the numbers it gives next.
    ASSERT_EQ(2, CountRows(m_db, "phoneCtrl"));
    // A row the administrator adds is told apart from the desk's.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8102', 3, 1, 1, 'wang')");

    // All three rows name 'wang' as operator, since that column is whatever the client writes.
    // Only the audit's dbLogin can tell the desk's rows from the administrator's.
    r = Command("rows", {"--audit", "--header"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    // Splits the output at its newlines. For "a\nb\n" it yields "a" and "b" and no empty third
    // entry, because at is then 4, the size of the text.
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.strOut.size();) {
        const size_t end = r.strOut.find('\n', at);
        lines.push_back(r.strOut.substr(at, end - at));
        at = end + 1;
    }
    // One header, the desk's two rows and the administrator's one; the indexes below rely on this
    // count.
    ASSERT_EQ(4u, lines.size()) << r.strOut;
    EXPECT_TRUE(Contains(lines[0], "\treserve2\tdbLogin\tinsertedAt")) << lines[0];
    // PostgreSQL records the bare role name, so it can be matched between two tabs. MariaDB
    // records user@host, and as the host varies the match stops at the @. The desk's login is
    // matched below by its beginning only, which fits both forms.
    const std::string adminLogin = bPostgres ? "\tpostgres\t" : "\ttolvane@";
    EXPECT_TRUE(Contains(lines[1], "\tforge_desk")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], "\tforge_desk")) << lines[2];
    EXPECT_TRUE(Contains(lines[3], adminLogin)) << lines[3];
    // The time depends on when the test runs, so only the start of its year is looked for.
    EXPECT_TRUE(Contains(lines[1], "\t20")) << "the time of the insert: " << lines[1];
}

// The controller's role has what phonectl does, and no more.
TEST_P(DeskRole, TheControllerRoleMovesRowsAndWritesOutcomesOnly)
{
    CToolResult r = Command("init", {"--sample", "--controller-role", "phonectl_role"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "created role phonectl_role for the controller")) << r.strOut;
    // Inserted by the administrator because the controller may not add to the queue. In a new
    // queue it gets serialNo 1, the number that the update and the alert below refer to.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8101', 2, 1, 1, 'wang')");
    const std::string controller = CreateDeskLogin("phonectl_role", "ctl_login", "Ctl1pw");
    CDatabase ctl;
    ctl.OpenEx(controller.c_str());

    // Order matters for phoneLink: the row is inserted first so that the heartbeat update has
    // something to change. The first SELECT asks for more than reading, since FOR UPDATE locks the
    // rows it returns, and SKIP LOCKED passes over rows that another session holds.
    const std::vector<std::string> allowed = {
        "SELECT [serialNo], [maincode], [command], [newStatus], [comment] FROM [dbo].[phoneCtrl] "
        "WHERE [process] = 1 ORDER BY [serialNo] LIMIT 10 FOR UPDATE SKIP LOCKED",
        "UPDATE [dbo].[phoneCtrl] SET [process] = 2, [reserve1] = '', [reserve2] = '2026-12-25T10:00:00Z' "
        "WHERE [serialNo] = 1",
        "UPDATE [dbo].[phoneRoom] SET [CheckStatus] = 1, [GradeStatus] = 2, [KeyStatus] = 0, [Keyword] = NULL, "
        "[DNDStatus] = 1, [MWStatus] = 1, [WakeupStatus] = 1, [WakeupTime] = '2026-12-26 06:30:00', "
        "[RoomStatus] = 'VCI', [InRoom] = 1 WHERE [Maincode] = '8101'",
        "SELECT [Maincode], [Room] FROM [dbo].[phoneRoom]",
        "SELECT [phoneGrade], [Description] FROM [dbo].[phoneGrade]",
        "INSERT INTO [dbo].[phoneLink] ([linkName], [state], [since], [heartbeat]) VALUES ('host:1', 'up', "
        "'2026-12-25 10:00:00', '2026-12-25 10:00:00')",
        "UPDATE [dbo].[phoneLink] SET [heartbeat] = '2026-12-25 10:00:05' WHERE [linkName] = 'host:1'",
        "INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [serialNo], [text], [raisedAt]) VALUES "
        "('row-failed:1', 'row-failed', 1, 'not carried', '2026-12-25 10:00:00')",
        "SELECT [alertKey] FROM [dbo].[phoneAlert]",
        "INSERT INTO [dbo].[phoneCharge] ([postingNo], [maincode], [amount], [raw], [receivedAt]) VALUES "
        "('17', '8101', '250', 'PS|RN8101|P#17|TA250|', '2026-12-25 10:00:00')",
        "SELECT [postingNo] FROM [dbo].[phoneCharge]",
    };
    EXPECT_EQ(allowed, NotRefused(ctl, allowed));
    // Mostly the same tables as above but other columns or verbs, which shows how narrow the
    // grants are: in phoneCtrl the process and reserve columns may change but not maincode or
    // operator, in phoneRoom the state columns but not Maincode, and a charge may be added and
    // read but not altered or deleted.
    const std::vector<std::string> refused = {
        "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus]) VALUES ('8101', 2, 1, 1)",
        "DELETE FROM [dbo].[phoneCtrl]",
        "UPDATE [dbo].[phoneCtrl] SET [maincode] = '8102'",
        "UPDATE [dbo].[phoneCtrl] SET [operator] = 'someone'",
        "UPDATE [dbo].[phoneRoom] SET [Maincode] = '9999'",
        "DELETE FROM [dbo].[phoneRoom]",
        "SELECT [passHash] FROM [dbo].[phoneOperator]",
        "UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'wang'",
        "DELETE FROM [dbo].[phoneAlert]",
        "DELETE FROM [dbo].[phoneCharge]",
        "UPDATE [dbo].[phoneCharge] SET [amount] = '0'",
        "UPDATE [dbo].[phoneCtrlAudit] SET [dbLogin] = 'x'",
        "INSERT INTO [dbo].[phoneCtrlArchive] ([serialNo]) VALUES (9)",
    };
    EXPECT_EQ(std::vector<std::string>{}, NotRefused(ctl, refused));
    ctl.Close();
}

// A desk role made by an earlier version could name serialNo; upgrade
// --desk-role takes that right away and keeps its others.
TEST_P(DeskRole, UpgradeRenewsAnEarlierDeskRole)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const bool bPostgres = GetParam() == Engine::PostgreSQL;
    if (bPostgres) {
        m_db.ExecuteSQL("CREATE ROLE old_desk_role NOLOGIN");
        m_db.ExecuteSQL("GRANT USAGE ON SCHEMA dbo TO old_desk_role");
        // One GRANT can list several tables on PostgreSQL; MariaDB takes one table per GRANT,
        // hence the loop in the other branch.
        m_db.ExecuteSQL("GRANT SELECT ON dbo.phoneRoom, dbo.phoneGrade, dbo.phoneOperator, dbo.phoneCtrl TO "
                        "old_desk_role");
        // Without a column list the right covers every column, serialNo included. That is the
        // right the upgrade has to narrow.
        m_db.ExecuteSQL("GRANT INSERT ON dbo.phoneCtrl TO old_desk_role");
    } else {
        m_db.ExecuteSQL("CREATE ROLE old_desk_role");
        for (const char* table : {"phoneRoom", "phoneGrade", "phoneOperator"})
            m_db.ExecuteSQL((std::string("GRANT SELECT ON ") + table + " TO old_desk_role").c_str());
        m_db.ExecuteSQL("GRANT SELECT, INSERT ON phoneCtrl TO old_desk_role");
    }
    // Created before the upgrade and not touched again, so the login sees the changed rights
    // through its role alone.
    const std::string desk = CreateDeskLogin("old_desk_role", "old_desk", "Old1pw");
    const std::string withSerial =
        "INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], [operator]) "
        "VALUES (2147483647, '8101', 2, 1, 1, 'wang')";
    // Names the columns a queued row may fill, everything but serialNo, and so has to keep working
    // after the upgrade.
    const std::string queued = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], "
                               "[toMaincode], [comment], [operator], [reserve1], [reserve2]) "
                               "VALUES ('8101', 2, 1, 1, NULL, '', 'wang', '', NULL)";

    CToolResult r = Command("upgrade", {"--desk-role", "old_desk_role"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "renewed the rights of role old_desk_role")) << r.strOut;
    CDatabase deskDb;
    deskDb.OpenEx(desk.c_str());
    // Both statements are tried and only queued may come back. A list holding both would mean that
    // the table-wide INSERT right survived, an empty one that the upgrade took away too much.
    EXPECT_EQ(std::vector<std::string>{queued}, NotRefused(deskDb, {withSerial, queued}));
    // The role made by hand had no right on phoneAlert, so a successful read shows that the
    // upgrade also adds rights. The number of rows does not matter, only that nothing is thrown.
    EXPECT_NO_THROW(QueryRows(deskDb, "SELECT [alertNo] FROM [dbo].[phoneAlert]", 1));
    deskDb.Close();
}

// The name is taken before init starts. The missing "created table" in the output shows that the
// role is checked first, so a refused init leaves no half-made database.
TEST_P(DeskRole, ARoleThatExistsIsRefusedBeforeAnyTableIsMade)
{
    m_db.ExecuteSQL(GetParam() == Engine::PostgreSQL ? "CREATE ROLE taken_role" : "CREATE ROLE taken_role");
    CToolResult r = Command("init", {"--desk-role", "taken_role"});
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "a role or user named taken_role exists already; nothing was changed")) << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
}

// Runs every DeskRole test once per engine, with the engine's name as the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, DeskRole, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

// A plain TEST, outside the fixture and its engines: it makes its own SQLite target and adds that
// target's connection arguments to the command line by hand.
TEST(DeskRoleSqlite, IsRefusedForAFile)
{
    CTarget target = MakeTarget(Engine::SQLite);
    std::vector<std::string> args{"init", "--desk-role", "desk"};
    args.insert(args.end(), target.connectArgs.begin(), target.connectArgs.end());
    CToolResult r = RunTool(PHONEDB_EXE, args, "", target.env);
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "an SQLite database is a file, with no roles")) << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
}

} // namespace
