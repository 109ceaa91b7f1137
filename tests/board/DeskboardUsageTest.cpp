// deskboard's command line: mistakes give exit status 2 with one line and a
// pointer to --help; --help and --version exit 0 without opening a window.
#include "tests/support/DbServers.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A file that can't be opened reads as empty text, which then fails the search for the expected
// words.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DeskboardUsage, MistakesHelpAndVersion)
{
    // The first case holds the whole expected error output; the others hold just a fragment that
    // must occur in it.
    struct Case {
        std::vector<std::string> args;
        int nExit;
        const char* said;  // on standard output for exit 0, else on standard error
    } cases[] = {
        {{"--bogus"}, 2, "deskboard: unknown option --bogus\ndeskboard: deskboard --help lists the options\n"},
        {{"--wakeup-overdue-min", "soon"}, 2, "not \"soon\""},
        {{"--wakeup-overdue-min"}, 2, "--wakeup-overdue-min"},
        {{"--connect-file", "/nonexistent/board.connect"}, 2, "/nonexistent/board.connect"},
        {{"--help"}, 0, "--connect-file FILE"},
        {{"--version"}, 0, "deskboard (Tolvane) "},
    };
    const std::string out = tolvane::test::TestDataDir() + "/usage.out";
    const std::string err = tolvane::test::TestDataDir() + "/usage.err";
    // Each case starts the real program as a child process, with its two output streams in
    // separate files.
    for (const Case& c : cases) {
        std::vector<std::string> argv{DESKBOARD_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Two cases share the option --wakeup-overdue-min, so the trace alone does not tell them
        // apart; the expected text does.
        SCOPED_TRACE(c.args[0]);
        // Qt's offscreen platform lets the program run without a display server.
        const int nExit = tolvane::test::RunToEnd(argv,
                                                  tolvane::test::SpawnOptions()
                                                      .Env({{"QT_QPA_PLATFORM", "offscreen"}, {"TOLVANE_CONNECT", ""}})
                                                      .StdOut(tolvane::test::Stream::File(out))
                                                      .StdErr(tolvane::test::Stream::File(err)));
        EXPECT_EQ(nExit, c.nExit);
        // The expected status picks the stream, so a wrong exit status does not change which file
        // is searched.
        const std::string said = ReadAll(c.nExit == 0 ? out : err);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.nExit == 2) {
            // Two line ends leave room for the message and the pointer to --help, and no more.
            EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
        }
    }
}

}  // namespace
