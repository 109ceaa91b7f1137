/*
 * Starts programs with posix_spawn, moves data through their standard streams and collects how
 * they ended. Spawn turns a SpawnOptions into file actions and hands the parent's pipe ends to its
 * caller; Child keeps those ends together with the pid until the process is reaped. A status of
 * zero or more in Child means "already reaped", and the methods that wait or signal check it
 * first. Piped output has to be drained before Wait, because a program blocked on a full pipe
 * never ends; RunForOutput shows that order.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tolvane::test {

namespace {

// Closes the descriptors it holds when it goes away, unless released.
struct Descriptors {
    std::vector<int> fds;
    ~Descriptors()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
};

// Keeps SIGPIPE off this thread while it writes to a program that may have
// stopped reading: blocked, and one that a write raised taken back, so that
// the write fails with EPIPE instead of ending the test.
class SigpipeHeld {
public:
    // Notes whether a SIGPIPE was pending beforehand, since the destructor must take back only one
    // raised while this object lives.
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        // This has to come before the old mask returns: unblocking with the signal still pending
        // would deliver it and, by default, end the process. The zero timeout makes sigtimedwait
        // return at once.
        if (!m_bWasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_bWasPending = false;
};

// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated descriptor
// that had been given the same number.
void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Owns a posix_spawn_file_actions_t.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// The file action for one standard stream; a pipe's child end is noted in
// childEnds (closed here after the start) and its parent end in *pParent.
void Direct(FileActions& fa, const Stream& s, int target, Descriptors& childEnds, Descriptors& parentEnds, int* pParent)
{
    switch (s.kind) {
    case Stream::inherit: return;
    case Stream::null:
        posix_spawn_file_actions_addopen(&fa.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
        return;
    case Stream::file:
        posix_spawn_file_actions_addopen(&fa.actions, target, s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return;
    case Stream::appendFile:
        posix_spawn_file_actions_addopen(&fa.actions, target, s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        return;
    case Stream::terminal:
        // Without O_NOCTTY: a session leader takes it as its terminal.
        posix_spawn_file_actions_addopen(&fa.actions, target, s.path.c_str(), O_RDWR, 0);
        return;
    case Stream::pipe: {
        int p[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile. A stray copy of a
        // write end would keep the reader from ever seeing end of file.
        if (pipe2(p, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        const int childEnd = target == 0 ? p[0] : p[1];
        const int parentEnd = target == 0 ? p[1] : p[0];
        childEnds.fds.push_back(childEnd);
        parentEnds.fds.push_back(parentEnd);
        *pParent = parentEnd;
        // dup2 clears close-on-exec on the copy.
        posix_spawn_file_actions_adddup2(&fa.actions, childEnd, target);
        return;
    }
    }
}

}  // namespace

// An exit with 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it. A
// program may also exit with 137 itself, so Child records the signal separately.
int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Builds the file actions in the order the child will carry them out. If anything throws on the
// way, the two Descriptors close every pipe end opened so far. On success the child's ends still
// close on return, so that the program holds the only copies and its exit shows as end of file.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, ChildPipes* pPipes)
{
    if (argv.empty())
        throw std::invalid_argument("Spawn: no program");
    FileActions fa;
    Descriptors childEnds, parentEnds;
    ChildPipes pipes;
    Direct(fa, options.in, STDIN_FILENO, childEnds, parentEnds, &pipes.in);
    Direct(fa, options.out, STDOUT_FILENO, childEnds, parentEnds, &pipes.out);
    // Works only after standard output has been directed, because it copies whatever descriptor 1
    // is by then. options.err is not looked at in this case.
    if (options.bErrToOut)
        posix_spawn_file_actions_adddup2(&fa.actions, STDOUT_FILENO, STDERR_FILENO);
    else
        Direct(fa, options.err, STDERR_FILENO, childEnds, parentEnds, &pipes.err);
    // These run one after another, after the standard streams are set. With 5 to 7 followed by 7
    // to 8, descriptor 8 ends up as a copy of 5, not of the original 7.
    for (const auto& [here, inChild] : options.fds)
        posix_spawn_file_actions_adddup2(&fa.actions, here, inChild);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child starts with the default signal actions and an empty mask,
    // whatever this process ignores or blocks (a benchmark ignores SIGPIPE).
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // The new session is made before the file actions run, so a terminal stream opened by them can
    // become its controlling terminal.
    if (options.bNewSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> args = argv;
    std::vector<char*> argp = Pointers(args);
    std::vector<std::string> envs = EnvironmentWith(options.env);
    std::vector<char*> envp = Pointers(envs);
    pid_t pid = -1;
    // A bare name is looked up along PATH; one with a slash is used as a path. Both calls return
    // the error number instead of setting errno.
    const int rc = argv[0].find('/') == std::string::npos
                       ? posix_spawnp(&pid, argp[0], &fa.actions, &attr, argp.data(), envp.data())
                       : posix_spawn(&pid, argp[0], &fa.actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
    // Started: the parent's ends now belong to the caller.
    parentEnds.fds.clear();
    // A caller that takes no pipes gets none left open: the program then finds end of file on a
    // piped input.
    if (pPipes)
        *pPipes = pipes;
    else
        for (int fd : {pipes.in, pipes.out, pipes.err})
            if (fd >= 0)
                close(fd);
    return pid;
}

// ---------------------------------------------------------------- PseudoTerminal

PseudoTerminal::PseudoTerminal()
{
    m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "posix_openpt");
    char name[128];
    // grantpt and unlockpt report through errno, ptsname_r through its return value; rc brings
    // both to one error number, 0 for success.
    const int rc = grantpt(m_fd) != 0 || unlockpt(m_fd) != 0 ? errno : ptsname_r(m_fd, name, sizeof name);
    if (rc != 0) {
        // The destructor does not run for a constructor that throws, so the descriptor is closed
        // by hand.
        close(m_fd);
        throw std::system_error(rc, std::generic_category(), "pseudo-terminal");
    }
    m_path = name;
}

PseudoTerminal::~PseudoTerminal()
{
    CloseFd(m_fd);
}

// ---------------------------------------------------------------- Child

Child::Child(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    m_pid = Spawn(argv, options, &m_pipes);
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& outFile, const std::string& errFile)
    : Child(argv, SpawnOptions().Env(env).StdOut(Stream::File(outFile)).StdErr(Stream::File(errFile)))
{
}

Child::~Child()
{
    Release();
}

// The source is left without pid or pipes, so its destructor neither kills the process nor closes
// descriptors that now belong here.
Child::Child(Child&& other) noexcept
    : m_pid(other.m_pid)
    , m_status(other.m_status)
    , m_signal(other.m_signal)
    , m_usage(other.m_usage)
    , m_pipes(other.m_pipes)
{
    other.m_pid = -1;
    other.m_pipes = ChildPipes{};
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        // The process held so far is killed and reaped before its pid is overwritten.
        Release();
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_signal = other.m_signal;
        m_usage = other.m_usage;
        m_pipes = other.m_pipes;
        other.m_pid = -1;
        other.m_pipes = ChildPipes{};
    }
    return *this;
}

// Leaves no running process and no zombie behind. Ended() reaps a program that has already
// finished, so only a live one is killed. The exception is swallowed because destructors call
// this.
void Child::Release()
{
    for (int* fd : {&m_pipes.in, &m_pipes.out, &m_pipes.err})
        CloseFd(*fd);
    if (m_pid > 0 && !Ended()) {
        Kill(SIGKILL);
        try {
            Wait();
        } catch (const std::system_error&) {
            // reaped elsewhere: nothing is left to wait for
        }
    }
}

void Child::Record(int status)
{
    m_status = ExitCode(status);
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Asks without blocking, and reaps the process when it has finished. An object without a process
// counts as ended.
bool Child::Ended()
{
    if (m_pid <= 0 || m_status >= 0)
        return true;
    int status = 0;
    if (wait4(m_pid, &status, WNOHANG, &m_usage) == m_pid) {
        Record(status);
        return true;
    }
    return false;
}

// May be called repeatedly: after the first reaping it returns the stored status. wait4 also fills
// in the resource usage.
int Child::Wait()
{
    if (m_pid <= 0 || m_status >= 0)
        return m_status;
    int status = 0;
    while (wait4(m_pid, &status, 0, &m_usage) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    Record(status);
    return m_status;
}

void Child::Kill(int signal)
{
    // Both checks matter: kill with pid -1 would signal every process it may reach, and a reaped
    // pid may already belong to another program.
    if (m_pid > 0 && m_status < 0)
        ::kill(m_pid, signal);
}

// Blocks while the pipe is full and goes on after partial writes. False means the pipe is closed
// or the program stopped reading; part of the text may have been taken by then.
bool Child::WriteIn(const std::string& text)
{
    SigpipeHeld held;
    size_t done = 0;
    while (m_pipes.in >= 0 && done < text.size()) {
        const ssize_t n = write(m_pipes.in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return m_pipes.in >= 0;
}

void Child::CloseIn()
{
    CloseFd(m_pipes.in);
}

// Serves all three pipes in one poll loop, so neither side can block the other with a full pipe.
// It returns once every pipe is closed, but does not reap the process.
Output Child::Communicate(const std::string& input)
{
    SigpipeHeld held;
    Output output;
    size_t written = 0;
    // With nothing to send, closing at once gives the program its end of file. Otherwise writes
    // must not block: poll promises some room, not room for the whole input.
    if (input.empty())
        CloseIn();
    else if (m_pipes.in >= 0)
        fcntl(m_pipes.in, F_SETFL, fcntl(m_pipes.in, F_GETFL) | O_NONBLOCK);
    while (m_pipes.in >= 0 || m_pipes.out >= 0 || m_pipes.err >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        for (auto [fd, events] : {std::pair{m_pipes.in, POLLOUT}, {m_pipes.out, POLLIN}, {m_pipes.err, POLLIN}})
            if (fd >= 0)
                fds[n++] = pollfd{fd, static_cast<short>(events), 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up or error also sets revents, so the read or write below runs, meets the end
            // or the failure, and closes that pipe.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == m_pipes.in) {
                // If 100000 bytes are to go and the pipe takes 65536, the remaining 34464 wait for
                // a later round.
                const ssize_t k = write(m_pipes.in, input.data() + written, input.size() - written);
                if (k > 0)
                    written += static_cast<size_t>(k);
                else if (errno != EAGAIN && errno != EINTR)
                    written = input.size();  // the program has closed its input
                if (written >= input.size())
                    CloseIn();
                continue;
            }
            char buf[4096];
            const ssize_t k = read(fds[i].fd, buf, sizeof buf);
            const bool bOut = fds[i].fd == m_pipes.out;
            if (k > 0)
                (bOut ? output.out : output.err).append(buf, static_cast<size_t>(k));
            else if (k == 0 || (errno != EINTR && errno != EAGAIN))
                CloseFd(bOut ? m_pipes.out : m_pipes.err);
        }
    }
    return output;
}

// Reads until the program closes its output. Input is left alone, so a program that waits for the
// end of its input needs CloseIn() first.
std::string Child::ReadAllOut()
{
    std::string text;
    char buf[4096];
    while (m_pipes.out >= 0) {
        const ssize_t n = read(m_pipes.out, buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

// Nothing here reads a pipe, so output is better sent to a file, /dev/null or the inherited
// stream.
int RunToEnd(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    Child child(argv, options);
    return child.Wait();
}

std::string RunForOutput(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         int& exitCode, const std::string& input)
{
    Child child(argv, SpawnOptions().Env(env).StdIn(Stream::Pipe()).StdOut(Stream::Pipe()));
    std::string text = child.Communicate(input).out;
    exitCode = child.Wait();
    return text;
}

std::string WritePrivateFile(const std::string& dir, const std::string& text)
{
    // The counter is atomic so that threads get different names; the pid separates processes, as
    // in private-4321-1 and private-4321-2.
    static std::atomic<int> nFiles{0};
    const std::string path = dir + "/private-" + std::to_string(getpid()) + "-" + std::to_string(++nFiles);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    // A short write counts as failure too. The descriptor is closed before the throw, while the
    // file itself stays on disk.
    const bool bWritten = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!bWritten)
        throw std::runtime_error("could not write " + path);
    return path;
}

}  // namespace tolvane::test
