// docs/shared-database.md, followed from start to finish on a throwaway
// server of each kind: every shell block of the page runs as written, with
// the server's administrator reached as the page says (PGHOST, PGPORT,
// PGUSER and ~/.pgpass; MYSQL_HOST, MYSQL_TCP_PORT and ~/.my.cnf).
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

std::string Attribute(const std::string& conn, const std::string& key)
{
    size_t at = conn.find(key + "=");
    if (at == std::string::npos)
        return std::string();
    at += key.size() + 1;
    return conn.substr(at, conn.find(';', at) - at);
}

void WritePrivate(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), 0600);
}

class Walkthrough : public ::testing::TestWithParam<Engine> {};

TEST_P(Walkthrough, SharedDatabaseRunsAsWritten)
{
    const Engine engine = GetParam();
    // A database of the fixture's only tells where its server is and how
    // its administrator logs in; the page makes its own.
    const TestDatabase probe = CreateTestDatabase(engine, "");
    const std::string port = Attribute(probe.connect, "Port");
    const std::string admin = Attribute(probe.connect, "UID");

    const std::string work = TestDataDir() + "/walkthrough-" + EngineName(engine);
    fs::remove_all(work);
    const std::string home = work + "/home";
    fs::create_directories(home);
    fs::create_directories(work + "/runtime");
    chmod((work + "/runtime").c_str(), 0700);

    std::map<std::string, std::string> env = {
        {"HOME", home},
        // The drivers as the Debian packages registered them in /etc/odbcinst.ini,
        // by the names the page uses: nothing the project writes stands in for them.
        {"ODBCSYSINI", "/etc"},
        // unixODBC's own default for a user's data sources, which the page writes.
        {"ODBCINI", home + "/.odbc.ini"},
        {"XDG_RUNTIME_DIR", work + "/runtime"},
        {"PATH", std::string(TOOLS_BIN_DIRS) + ":" + std::getenv("PATH")},
        {"WALKTHROUGH_WORK", work},
        {"WALKTHROUGH_OPERATOR_PASSWORD", "wang-desk-7"},
    };
    if (engine == Engine::PostgreSQL) {
        env.insert({{"PGHOST", "127.0.0.1"}, {"PGPORT", port}, {"PGUSER", admin}});
        WritePrivate(home + "/.pgpass", "127.0.0.1:" + port + ":*:" + admin + ":" + probe.password + "\n");
    } else {
        env.insert({{"MYSQL_HOST", "127.0.0.1"}, {"MYSQL_TCP_PORT", port}});
        WritePrivate(home + "/.my.cnf", "[client]\nuser=" + admin + "\npassword=" + probe.password + "\n");
    }
    // The answers to the page's questions, then the operator's pass word for
    // phonedb passwd (the scripted session types it in Latin letters).
    const std::string answers = admin + "\n" + probe.password + "\nDesk1-pw\nCtl1-pw\n" + "wang-desk-7\n";

    CToolResult r = RunTool("/bin/bash", {WALKTHROUGH_SCRIPT, EngineName(engine) == std::string("PostgreSQL") ? "postgresql" : "mariadb",
                                          SourcePath("docs/shared-database.md"), work},
                            answers, env);
    ASSERT_EQ(0, r.nExitCode) << r.strOut << "\n" << r.strErr;
    for (const std::string& said : {
             std::string("created role hotel_desk for the desks"),
             std::string("created role hotel_controller for the controller"),
             std::string("links: none; no controller has reported\n"),
             std::string("phonedb status exited with 2\n"),
             std::string("wang\tusable\n"),
             std::string("moved 0 finished rows changed before "),
             std::string("renewed the rights of role hotel_desk"),
             std::string("renewed the rights of role hotel_controller"),
             std::string("the database had the current tables"),
             std::string("into phoneGrade: 4 rows added, 0 rows updated"),
             std::string("into phoneRoom: 4 rows added, 0 rows updated"),
             std::string("into phoneRoom: 0 rows added, 1 row updated"),
             std::string("pass word of operator wang set"),
             std::string("IDOK\n"),
         })
        EXPECT_TRUE(Contains(r.strOut, said)) << said << " in:\n" << r.strOut;
    // Both checks, the administrator's and the desk's, found all right.
    size_t first = r.strOut.find("all is right\n");
    EXPECT_NE(std::string::npos, first) << r.strOut;
    EXPECT_NE(std::string::npos, r.strOut.find("all is right\n", first + 1)) << r.strOut;
    // The desk's run queued do-not-disturb and the wakeup call for 8101.
    EXPECT_TRUE(Contains(r.strOut, "8101            2  DND")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "8101            4  wakeup")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut + r.strErr, probe.password)) << "a password was shown";
    EXPECT_FALSE(Contains(r.strOut + r.strErr, "Desk1-pw")) << "a password was shown";
    EXPECT_FALSE(Contains(r.strOut + r.strErr, "Ctl1-pw")) << "a password was shown";
    // The desk's rows name the desk's login, whatever operator they carry.
    EXPECT_TRUE(Contains(r.strOut, "\twang\t\t\tdesk1")) << r.strOut;
}

INSTANTIATE_TEST_SUITE_P(Servers, Walkthrough, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

} // namespace
