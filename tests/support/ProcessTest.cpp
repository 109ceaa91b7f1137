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
