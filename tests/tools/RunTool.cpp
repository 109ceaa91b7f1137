#include "RunTool.h"

#include "tests/support/SpawnArgs.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tolvane::test::EnvironmentWith;
using tolvane::test::Pointers;

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One end of a pipe, closed when it goes out of scope.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

void MakePipe(CFd& readEnd, CFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
}

} // namespace

CToolResult RunTool(const std::string& strProgram, const std::vector<std::string>& args,
                    const std::string& strInput, const std::map<std::string, std::string>& env)
{
    CFd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    MakePipe(inRead, inWrite);
    MakePipe(outRead, outWrite);
    MakePipe(errRead, errWrite);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);

    std::vector<std::string> argStore{strProgram};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argStore);
    std::vector<std::string> envStore = EnvironmentWith(env);
    std::vector<char*> envp = Pointers(envStore);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "posix_spawn " + strProgram);
    inRead.Close();
    outWrite.Close();
    errWrite.Close();

    // Feed the input and drain both outputs together, so that neither side
    // blocks on a full pipe.
    CToolResult result;
    size_t written = 0;
    if (strInput.empty())
        inWrite.Close();
    else
        ::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading early
    while (outRead.Get() >= 0 || errRead.Get() >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0)
                fds[n++] = pollfd{fd, events, 0};
        };
        add(outRead.Get(), POLLIN);
        add(errRead.Get(), POLLIN);
        add(inWrite.Get(), POLLOUT);
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inWrite.Get()) {
                ssize_t k = ::write(inWrite.Get(), strInput.data() + written, strInput.size() - written);
                if (k > 0)
                    written += static_cast<size_t>(k);
                if (k < 0 && errno != EAGAIN && errno != EINTR)
                    written = strInput.size();  // the program has closed its input
                if (written >= strInput.size())
                    inWrite.Close();
                continue;
            }
            char buf[4096];
            ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
            if (k > 0) {
                (fds[i].fd == outRead.Get() ? result.strOut : result.strErr).append(buf, static_cast<size_t>(k));
            } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
                (fds[i].fd == outRead.Get() ? outRead : errRead).Close();
            }
        }
    }
    inWrite.Close();
    result.nExitCode = WaitForExit(pid);
    return result;
}

CToolResult RunOnTerminal(const std::string& strProgram, const std::vector<std::string>& args,
                          const std::vector<CTerminalStep>& steps, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> argStore{strProgram};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argStore);
    std::vector<std::string> envStore = EnvironmentWith(env);
    std::vector<char*> envp = Pointers(envStore);

    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "forkpty");
    if (pid == 0) {
        ::execve(strProgram.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    CFd terminal(master);

    CToolResult result;
    size_t seen = 0;  // how much of the output the steps have looked at
    size_t step = 0;
    bool open = true;
    while (open) {
        if (step < steps.size()) {
            size_t at = result.strOut.find(steps[step].strPrompt, seen);
            if (at != std::string::npos) {
                seen = at + steps[step].strPrompt.size();
                const std::string& typed = steps[step].strTyped;
                if (::write(terminal.Get(), typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                    throw std::system_error(errno, std::generic_category(), "write to the terminal");
                ++step;
                continue;
            }
        }
        pollfd pfd{terminal.Get(), POLLIN, 0};
        int n = ::poll(&pfd, 1, 30000);  // a guard against a prompt that never comes
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[1024];
        ssize_t k = ::read(terminal.Get(), buf, sizeof buf);
        if (k > 0)
            result.strOut.append(buf, static_cast<size_t>(k));
        else if (k == 0 || errno != EINTR)
            open = false;  // EIO: the program has ended and closed the terminal
    }
    terminal.Close();
    result.nExitCode = WaitForExit(pid);
    return result;
}
