// The process starter every test and benchmark uses: exit codes and
// signals, the streams and descriptors a child gets, its environment, and
// that a child left running is killed and reaped.
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

using namespace tolvane::test;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

TEST(Process, ExitCodesAndSignalsAreTold)
{
    struct Case {
        const char* script;
        int nExpected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + SIGTERM},
        // The child starts with the default actions, though this process ignores SIGPIPE.
        {"kill -PIPE $$", 128 + SIGPIPE},
    };
    signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases)
        EXPECT_EQ(RunToEnd({"sh", "-c", c.script}), c.nExpected) << c.script;
    signal(SIGPIPE, SIG_DFL);
}

TEST(Process, AProgramThatCannotStartThrows)
{
    EXPECT_THROW(RunToEnd({"/nonexistent/tolvane-no-such-program"}), std::system_error);
    EXPECT_THROW(RunToEnd({"tolvane-no-such-program-in-path"}), std::system_error);
}

TEST(Process, InputOutputAndEnvironmentReachTheChild)
{
    int rc = -1;
    // 255 characters and Chinese text pass unchanged both ways.
    const std::string text = std::string(240, 'x') + "房间号码";
    const std::string out = RunForOutput(
        {"sh", "-c", "read line; printf '%s|%s|%s' \"$line\" \"$TOLVANE_T\" \"${HOME:+home}\""},
        {{"TOLVANE_T", "设置"}}, rc, text + "\n");
    EXPECT_EQ(rc, 0);
    // The child's environment is this one's with the variable added.
    EXPECT_EQ(out, text + "|设置|" + (std::getenv("HOME") ? "home" : ""));
}

TEST(Process, StreamsGoToFilesAppendedOrTruncated)
{
    const std::string path = TempPath("tolvane-process-out");
    std::ofstream(path) << "old\n";
    ASSERT_EQ(RunToEnd({"sh", "-c", "echo a; echo b >&2"}, SpawnOptions().StdOut(Stream::AppendTo(path)).ErrToOut()),
              0);
    EXPECT_EQ(ReadFile(path), "old\na\nb\n");
    ASSERT_EQ(RunToEnd({"sh", "-c", "echo c"}, SpawnOptions().StdOut(Stream::File(path))), 0);
    EXPECT_EQ(ReadFile(path), "c\n");
    std::filesystem::remove(path);
}

TEST(Process, ADescriptorIsPassedUnderItsNumberAndNoOtherLeaks)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // The write end is passed as 9; the child does not hold the read end,
    // since the parent's descriptors are close-on-exec.
    ASSERT_NE(fds[0], 9);
    const std::string script = "echo hi >&9; [ -e /proc/self/fd/" + std::to_string(fds[0]) +
                               " ] && echo leak >&9; exit 0";
    Child child({"sh", "-c", script}, SpawnOptions().Fd(fds[1], 9));
    close(fds[1]);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(got, "hi\n");
}

// Input and output each far beyond a pipe's buffer pass together without
// either side waiting on the other, standard error apart from standard
// output; a program that stops reading early ends normally and this
// process, which does not ignore SIGPIPE here, goes on.
TEST(Process, CommunicateFeedsAndDrainsBothStreamsTogether)
{
    const std::string big = std::string(1 << 20, 'a') + "房间\n";
    struct Case {
        const char* script;
        std::string input, out, err;
        int nExit;
    } cases[] = {
        {"cat; echo done >&2", big, big, "done\n", 0},
        {"cat >&2; echo done", big, "done\n", big, 0},
        {"head -c 3; exit 4", big, "aaa", "", 4},
        {"exec 0<&-; echo closed", big, "closed\n", "", 0},
        {"cat", "", "", "", 0},
    };
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    for (const Case& c : cases) {
        Child child({"sh", "-c", c.script},
                    SpawnOptions().StdIn(Stream::Pipe()).StdOut(Stream::Pipe()).StdErr(Stream::Pipe()));
        const Output got = child.Communicate(c.input);
        EXPECT_EQ(child.Wait(), c.nExit) << c.script;
        EXPECT_TRUE(got.out == c.out) << c.script << ": " << got.out.size() << " bytes out";
        EXPECT_TRUE(got.err == c.err) << c.script << ": " << got.err.size() << " bytes on standard error";
    }
}

// A child on the program's side of a pseudo-terminal, in a session of its
// own, has it as its controlling terminal (/dev/tty opens) and reads what is
// typed on the master side.
TEST(Process, AChildOnAPseudoTerminalHasItAsItsTerminal)
{
    PseudoTerminal terminal;
    ASSERT_GE(terminal.Fd(), 0);
    const Stream atTerminal = Stream::Terminal(terminal.Path());
    Child child({"sh", "-c", "tty; read line; echo \"got $line\" >/dev/tty"},
                SpawnOptions().StdIn(atTerminal).StdOut(atTerminal).StdErr(atTerminal).NewSession());
    const std::string typed = "客房 8101\n";
    ASSERT_EQ(write(terminal.Fd(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string shown;
    char buf[256];
    // Read to the end: EIO once the program has ended and closed its side.
    for (ssize_t n; (n = read(terminal.Fd(), buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(shown.find(terminal.Path() + "\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("got 客房 8101\r\n"), std::string::npos) << shown;
}

TEST(Process, AChildStillRunningIsKilledAndReapedWhenItGoes)
{
    pid_t pid = -1;
    {
        Child sleeper({"sleep", "30"}, SpawnOptions());
        pid = sleeper.Pid();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(sleeper.Ended());
    }
    // Reaped: the process is gone, not a zombie.
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, AMovedChildIsOwnedOnce)
{
    Child a({"sh", "-c", "exit 7"}, SpawnOptions());
    Child b(std::move(a));
    EXPECT_EQ(a.Pid(), -1);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(b.Wait(), 7);
    EXPECT_EQ(b.Status(), 7);
    EXPECT_GT(b.Usage().ru_maxrss, 0);  // what it used is known once it has ended
}

}  // namespace
