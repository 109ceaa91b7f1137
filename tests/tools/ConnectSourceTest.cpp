// Where phonedb and frontdesk take their connection from: --connect, then
// --connect-file, then TOLVANE_CONNECT; a file others can read is refused;
// and a password kept in the file never shows in the process list.
#include "ConnectOptions.h"
#include "CoreDumps.h"
#include "PhonedbTarget.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvane::test;

namespace {

std::string WriteConnectFile(const std::string& name, const std::string& text, mode_t mode)
{
    const std::string path = TestDataDir() + "/" + name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(path.c_str(), mode);
    return path;
}

std::string ReadProcFile(pid_t pid, const char* what)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// phonedb rows on an SQLite database, the connection given in several
// places at once: the one of highest precedence is taken, and a bad one
// below it is never looked at.
TEST(ConnectSource, PrecedenceAndRefusedFiles)
{
    CTarget target = MakeTarget(Engine::SQLite, SchemaFile(Engine::SQLite));
    const std::string good = target.tdb.connect;
    const std::string wrong = "Driver=" + DriverFor(Engine::SQLite) + ";Database=" + TestDataDir() +
                              "/no-such-folder/x.db;NoCreat=1;";
    const std::string goodFile = WriteConnectFile("good.conn", good + "\n", 0600);
    const std::string wrongFile = WriteConnectFile("wrong.conn", wrong + "\n", 0600);
    const std::string crlfFile = WriteConnectFile("crlf.conn", good + "\r\n", 0600);
    const std::string openFile = WriteConnectFile("open.conn", good + "\n", 0644);
    const std::string groupFile = WriteConnectFile("group.conn", good + "\n", 0640);
    const std::string twoLines = WriteConnectFile("two.conn", good + "\nDSN=other\n", 0600);
    const std::string emptyFile = WriteConnectFile("empty.conn", "\n", 0600);
    const std::string zeroFile = WriteConnectFile("zero.conn", good + std::string(1, '\0') + "DSN=other\n", 0600);
    const std::string fifo = TestDataDir() + "/fifo.conn";
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string env;  // TOLVANE_CONNECT, unset when empty
        int exitCode;
        std::string message;  // on standard error
    } const cases[] = {
        {"--connect before the file", {"--connect", good, "--connect-file", wrongFile}, wrong, 0, ""},
        {"the file before the environment", {"--connect-file", goodFile}, wrong, 0, ""},
        {"a Windows line end", {"--connect-file", crlfFile}, "", 0, ""},
        {"the environment alone", {}, good, 0, ""},
        {"a file others can read",
         {"--connect-file", openFile},
         good,
         2,
         "can be read by other users (mode 0644), and it may hold a password; make it private with: chmod 600 " +
             openFile},
        {"a file the group can read", {"--connect-file", groupFile}, "", 2, "(mode 0640)"},
        {"two lines", {"--connect-file", twoLines}, "", 2, "holds more than one line"},
        {"an empty file", {"--connect-file", emptyFile}, "", 2, "is empty"},
        {"no such file", {"--connect-file", TestDataDir() + "/none.conn"}, "", 2, "No such file or directory"},
        {"a folder", {"--connect-file", TestDataDir()}, "", 2, "is not a regular file"},
        {"a FIFO, never waited on", {"--connect-file", fifo}, "", 2, "is not a regular file"},
        {"a zero byte", {"--connect-file", zeroFile}, "", 2, "holds a zero byte"},
        {"a wrong file", {"--connect-file", wrongFile}, good, 2, "cannot connect"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"rows"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::map<std::string, std::string> env = target.env;
        if (!c.env.empty())
            env["TOLVANE_CONNECT"] = c.env;
        CToolResult r = RunTool(PHONEDB_EXE, args, "", env);
        EXPECT_EQ(c.exitCode, r.nExitCode) << c.name << ": " << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, c.message)) << c.name << ": " << r.strErr;
    }

    // frontdesk refuses such files the same way, before it opens a window.
    CToolResult r = RunTool(FRONTDESK_EXE, {"--connect-file", openFile, "-platform", "offscreen"});
    EXPECT_EQ(2, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "frontdesk: the connection file " + openFile + " can be read by other users"))
        << r.strErr;
    r = RunTool(FRONTDESK_EXE, {"--connect-file", fifo, "-platform", "offscreen"});
    EXPECT_EQ(2, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "frontdesk: the connection file " + fifo + " is not a regular file")) << r.strErr;
}

// frontdesk with its PostgreSQL password in a connection file: while the
// dialog is open, the process's command line and environment hold the
// file's name, never the password.
TEST(ConnectSource, FrontdeskKeepsThePasswordOutOfTheProcessList)
{
    TestDatabase tdb = CreateTestDatabase(Engine::PostgreSQL, SchemaFile(Engine::PostgreSQL));
    {
        CDatabase db;
        db.OpenEx(tdb.connect.c_str());
        LoadSqlFile(db, SourcePath("db/sample.sql"));
    }
    ASSERT_FALSE(tdb.password.empty());
    const std::string file = WriteConnectFile("desk.conn", tdb.connect + "\n", 0600);

    const std::string runtime = TestDataDir() + "/xdg-runtime";
    mkdir(runtime.c_str(), 0700);
    Child desk({FRONTDESK_EXE, "--connect-file", file, "--operator", "wang", "-platform", "offscreen"},
               SpawnOptions().Env({{"XDG_RUNTIME_DIR", runtime}}).StdErr(Stream::Inherit()));

    // The desk is connected once the server lists a session on its
    // database besides the test's own.
    CDatabase watcher;
    watcher.OpenEx(tdb.connect.c_str());
    bool bConnected = false;
    for (int i = 0; i < 600 && !bConnected && !desk.Ended(); ++i) {
        auto rows = QueryRows(watcher,
                              "SELECT CAST(COUNT(*) AS VARCHAR) FROM pg_stat_activity WHERE datname = current_database() "
                              "AND pid <> pg_backend_pid()",
                              1);
        bConnected = !rows.empty() && rows[0][0] != "0";
        if (!bConnected)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string cmdline, environment, limits;
    if (!desk.Ended()) {
        cmdline = ReadProcFile(desk.Pid(), "cmdline");
        environment = ReadProcFile(desk.Pid(), "environ");
        limits = ReadProcFile(desk.Pid(), "limits");
        desk.Kill(SIGTERM);
        desk.Wait();
    }
    watcher.Close();
    ASSERT_TRUE(bConnected) << "frontdesk never connected (it ended with exit code " << desk.Status() << ")";
    EXPECT_TRUE(Contains(cmdline, file)) << cmdline;
    EXPECT_FALSE(Contains(cmdline, tdb.password)) << "the password is in the command line";
    EXPECT_FALSE(Contains(environment, tdb.password)) << "the password is in the environment";
    // And it leaves no core file to find it in.
    EXPECT_TRUE(std::regex_search(limits, std::regex("Max core file size +0 +0 "))) << limits;
}

// Every program that reaches the phone database tells its connection
// options in --help with the one shared text.
TEST(ConnectSource, EveryProgramsHelpTellsTheSharedConnectionOptions)
{
    for (const char* program : {PHONEDB_EXE, FRONTDESK_EXE, PHONECTL_EXE, DESKBOARD_EXE}) {
        const CToolResult r = RunTool(program, {"--help"}, "", {{"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(0, r.nExitCode) << program << ": " << r.strErr;
        EXPECT_TRUE(Contains(r.strOut, kConnectOptionsHelp)) << program << ":\n" << r.strOut;
    }
}

// The helper those programs call: in a child process, core dumps end up
// off by both the limit and the dumpable mark.
TEST(ConnectSource, CoreDumpsAreTurnedOff)
{
    // A fork, not the process starter: the function under test turns core
    // dumps off for the process it runs in, so it runs in a throwaway copy
    // of this one; there is no program to start.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            TurnOffCoreDumps();
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            code = (core.rlim_cur == 0 ? 0 : 1) | (core.rlim_max == 0 ? 0 : 2) |
                   (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 4);
        } catch (...) {
            code = 8;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: soft limit, 2: hard limit, 4: dumpable, 8: threw";
}

} // namespace
