// phonedb init --desk-role: a desk that logs in with the role runs the
// dialog and queues its rows, and can change nothing else. Roles belong to
// the whole server, so each test names its own.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

class DeskRole : public Phonedb {
protected:
    // A login of the server's that has the desk role and nothing else;
    // returns its connection string.
    std::string CreateDeskLogin(const std::string& role, const std::string& login, const std::string& password)
    {
        std::string adminLogin;
        if (GetParam() == Engine::PostgreSQL) {
            m_db.ExecuteSQL(("CREATE ROLE " + login + " LOGIN PASSWORD '" + password + "' IN ROLE " + role).c_str());
            adminLogin = "UID=postgres;";
        } else {
            m_db.ExecuteSQL(("CREATE USER '" + login + "'@'%' IDENTIFIED BY '" + password + "'").c_str());
            m_db.ExecuteSQL(("GRANT " + role + " TO '" + login + "'@'%'").c_str());
            m_db.ExecuteSQL(("SET DEFAULT ROLE " + role + " FOR '" + login + "'@'%'").c_str());
            adminLogin = "UID=tolvane;";
        }
        std::string conn = m_target.tdb.connect;
        const std::string adminPart = adminLogin + "PWD=" + m_target.tdb.password + ";";
        const size_t at = conn.find(adminPart);
        EXPECT_NE(std::string::npos, at) << conn;
        return conn.replace(at, adminPart.size(), "UID=" + login + ";PWD=" + password + ";");
    }
};

TEST_P(DeskRole, ADeskQueuesRowsAndChangesNothingElse)
{
    CToolResult r = Command("init", {"--sample", "--desk-role", "frontdesk_role"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "created role frontdesk_role for the desks")) << r.strOut;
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
    auto rows = QueryRows(m_db, "SELECT [maincode], [command], [operator] FROM [dbo].[phoneCtrl] ORDER BY [serialNo]", 3);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"8101", "2", "wang"}, {"8101", "4", "wang"}}), rows);

    // Everything else is refused to the desk.
    CDatabase deskDb;
    deskDb.OpenEx(desk.c_str());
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
    deskDb.Close();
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
        m_db.ExecuteSQL("CREATE ROLE rooms_only_role NOLOGIN");
        m_db.ExecuteSQL("GRANT USAGE ON SCHEMA dbo TO rooms_only_role");
        m_db.ExecuteSQL("GRANT SELECT ON dbo.phoneRoom TO rooms_only_role");
    } else {
        m_db.ExecuteSQL("CREATE ROLE rooms_only_role");
        m_db.ExecuteSQL("GRANT SELECT ON phoneRoom TO rooms_only_role");
    }
    const std::string stranger = CreateDeskLogin("rooms_only_role", "roletest_stranger", "Str4nger");
    CToolResult r = RunTool(DEMO_SESSION_EXE,
                            {"--operator", "wang", "--screenshot", TestDataDir() + "/s.png", "-platform", "offscreen"},
                            "x\n", {{"XDG_RUNTIME_DIR", TestDataDir()}, {"TOLVANE_CONNECT", stranger}});
    const std::string box = "demo-session: message box \"提示信息\": ";
    ASSERT_TRUE(Contains(r.strErr, box)) << r.strErr;
    const std::string text = r.strErr.substr(r.strErr.find(box) + box.size());
    CString lowered(text);
    lowered.MakeLower();
    EXPECT_TRUE(Contains(lowered.str(), "denied")) << "the driver's own text: " << text;
    EXPECT_EQ(0, CountRows(m_db, "phoneCtrl"));
}

TEST_P(DeskRole, ARoleThatExistsIsRefusedBeforeAnyTableIsMade)
{
    m_db.ExecuteSQL(GetParam() == Engine::PostgreSQL ? "CREATE ROLE taken_role" : "CREATE ROLE taken_role");
    CToolResult r = Command("init", {"--desk-role", "taken_role"});
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "a role or user named taken_role exists already; nothing was changed")) << r.strErr;
    EXPECT_FALSE(Contains(r.strOut, "created table")) << r.strOut;
}

INSTANTIATE_TEST_SUITE_P(Engines, DeskRole, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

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
