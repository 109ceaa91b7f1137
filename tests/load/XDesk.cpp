#include "tests/load/XDesk.h"
#include "tests/support/SpawnArgs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tolvane::test {

const char kDialogTitle[] = "按主叫号设置";

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// posix_spawnp with the given file actions; throws when the program cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> args = argv;
    std::vector<char*> argp = Pointers(args);
    std::vector<std::string> envs = EnvironmentWith(env);
    std::vector<char*> envp = Pointers(envs);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argp[0], actions, nullptr, argp.data(), envp.data());
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
    return pid;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string ShortTempDir(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    return buffer.data();
}

} // namespace

// ---------------------------------------------------------------- Child

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& outFile, const std::string& errFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    try {
        m_pid = Spawn(argv, env, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child()
{
    if (m_pid > 0 && !Ended()) {
        Kill(SIGKILL);
        Wait();
    }
}

Child::Child(Child&& other) noexcept
    : m_pid(other.m_pid), m_status(other.m_status), m_signal(other.m_signal)
{
    other.m_pid = -1;
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        if (m_pid > 0 && !Ended()) {
            Kill(SIGKILL);
            Wait();
        }
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_signal = other.m_signal;
        other.m_pid = -1;
    }
    return *this;
}

void Child::Record(int status)
{
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool Child::Ended()
{
    if (m_pid <= 0)
        return true;
    if (m_status >= 0)
        return true;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        Record(status);
        return true;
    }
    return false;
}

int Child::Wait()
{
    if (m_pid <= 0 || m_status >= 0)
        return m_status;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    Record(status);
    return m_status;
}

void Child::Kill(int signal)
{
    if (m_pid > 0 && m_status < 0)
        ::kill(m_pid, signal);
}

std::string RunForOutput(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         int& exitCode, const std::string& input)
{
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    try {
        pid = Spawn(argv, env, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        close(out[0]), close(out[1]), close(in[0]), close(in[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    // The inputs here are one line: far below a pipe's buffer.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // the program ended without reading; its status says why
    }
    close(in[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t k = read(out[0], buf, sizeof buf);
        if (k > 0)
            text.append(buf, static_cast<size_t>(k));
        else if (k == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return text;
}

// ---------------------------------------------------------------- XSession

XSession::XSession()
{
    m_dir = ShortTempDir("tolvane-x");
    fs::create_directories(m_dir + "/runtime");
    chmod((m_dir + "/runtime").c_str(), 0700);
    // A display that does not come up, or a window manager that cannot
    // reach it, is started afresh: under a busy machine either happens now
    // and then, and neither is the desk's fault.
    for (int attempt = 1;; ++attempt) {
        try {
            Launch();
            return;
        } catch (const std::exception&) {
            StopProcesses();
            if (attempt == 3) {
                std::error_code ec;
                fs::remove_all(m_dir, ec);
                throw;
            }
        }
    }
}

void XSession::Launch()
{
    // Xvfb picks a free display and writes its number to descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_dir + "/xvfb.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_t xvfb = -1;
    try {
        xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]), close(fds[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_xvfbPid = xvfb;
    Start(fds[0]);
}

void XSession::Start(int displayFd)
{
    int fds[1] = {displayFd};
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t k = read(fds[0], buf, sizeof buf);
            if (k <= 0)
                break;
            number.append(buf, static_cast<size_t>(k));
        }
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start: " + ReadFile(m_dir + "/xvfb.log"));
    m_display = ":" + number.substr(0, number.find('\n'));

    // Under load a client can be refused for a moment after Xvfb has named
    // its display: wait until the display answers, then start openbox, and
    // start it again (three tries) when it could not open the display.
    deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        int rc = 0;
        RunForOutput({"xprop", "-root"}, Environment(), rc);
        if (rc == 0)
            break;
        if (Clock::now() > deadline)
            throw std::runtime_error("Xvfb did not answer on " + m_display + ": " + ReadFile(m_dir + "/xvfb.log"));
        Pause(50);
    }
    for (int nTry = 1;; ++nTry) {
        m_wm = Child({"openbox", "--sm-disable"}, Environment(), m_dir + "/openbox.log", m_dir + "/openbox.log");
        deadline = Clock::now() + std::chrono::seconds(30);
        bool bManaging = false;
        for (;;) {
            int rc = 0;
            std::string root = RunForOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Environment(), rc);
            if (rc == 0 && root.find("window id") != std::string::npos) {
                bManaging = true;
                break;
            }
            if (Clock::now() > deadline || m_wm.Ended())
                break;
            Pause(50);
        }
        if (bManaging)
            break;
        if (nTry == 3 || !m_wm.Ended())
            throw std::runtime_error("openbox did not start: " + ReadFile(m_dir + "/openbox.log"));
        m_wm.Wait();
        Pause(200);
    }
    // openbox names itself before it manages windows; a window it has put
    // in a frame (_NET_FRAME_EXTENTS) shows that it does. A desk's first
    // dialog must not be taken over half-way through its typing.
    // The wait is bounded and its end is not an error: openbox sometimes
    // leaves the probe unframed, and the desk then starts all the same.
    Child probe({"xmessage", "-title", "tolvane-session-ready", "ready"}, Environment());
    deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        int rc = 0;
        std::string id = Xdotool({"search", "--name", "^tolvane-session-ready$"}, &rc);
        id = id.substr(0, id.find('\n'));
        if (rc == 0 && !id.empty()) {
            std::string extents = RunForOutput({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, Environment(), rc);
            if (rc == 0 && extents.find(" = ") != std::string::npos)
                break;
        }
        if (Clock::now() > deadline || probe.Ended())
            break;
        Pause(50);
    }
    probe.Kill(SIGTERM);
    probe.Wait();
}

XSession::~XSession()
{
    Stop();
}

void XSession::Stop()
{
    StopProcesses();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

void XSession::StopProcesses()
{
    m_wm.Kill(SIGTERM);
    m_wm.Wait();
    if (m_xvfbPid > 0) {
        ::kill(m_xvfbPid, SIGTERM);
        int status = 0;
        while (waitpid(m_xvfbPid, &status, 0) < 0 && errno == EINTR) {
        }
        m_xvfbPid = -1;
    }
}

std::map<std::string, std::string> XSession::Environment() const
{
    return {{"DISPLAY", m_display}, {"XDG_RUNTIME_DIR", m_dir + "/runtime"}, {"QT_QPA_PLATFORM", "xcb"}};
}

std::string XSession::Xdotool(const std::vector<std::string>& args, int* exitCode) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int rc = 0;
    std::string out = RunForOutput(argv, Environment(), rc);
    if (exitCode)
        *exitCode = rc;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// ---------------------------------------------------------------- RunDesk

DeskRun RunDesk(const XSession& x, const std::string& frontdesk, const std::vector<std::string>& args,
                const std::vector<KeyStep>& steps, const std::string& workDir, const StepHook& hook,
                int boundSeconds)
{
    static std::atomic<int> runs{0};
    const std::string base = workDir + "/desk-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::vector<std::string> argv{frontdesk};
    argv.insert(argv.end(), args.begin(), args.end());
    Child desk(argv, x.Environment(), base + ".out", base + ".err");

    DeskRun run;
    std::vector<std::string> seenBoxes;  // window ids
    std::string dialogId;
    // The active window and its title, asked for afresh each time: a new
    // window can show the program's name before its own title is set.
    auto active = [&](std::string& name) {
        int rc = 0;
        std::string id = x.Xdotool({"getactivewindow"}, &rc);
        name.clear();
        if (rc != 0 || id.empty())
            return std::string();
        name = x.Xdotool({"getwindowname", id});
        return id;
    };
    auto deadline = Clock::now() + std::chrono::seconds(boundSeconds);
    while (!desk.Ended() && Clock::now() < deadline) {
        // The window manager names the dialog the active window; keys go to
        // it only once the X server's input focus is there too.
        std::string name;
        std::string id = active(name);
        if (name == kDialogTitle && x.Xdotool({"getwindowfocus", "-f"}) == id) {
            dialogId = id;
            run.windowShown = true;
            break;
        }
        Pause(20);
    }

    if (run.windowShown) {
        for (size_t i = 0; i < steps.size() && !desk.Ended(); ++i) {
            const KeyStep& step = steps[i];
            if (step.kind == KeyStep::keys) {
                std::vector<std::string> keyArgs{"key", "--delay", "2"};
                std::istringstream names(step.what);
                for (std::string k; names >> k;)
                    keyArgs.push_back(k);
                x.Xdotool(keyArgs);
            } else {
                x.Xdotool({"type", "--delay", "2", step.what});
            }
            if (hook)
                hook(i, desk.Pid());
        }
    }

    // Until it ends: every box that comes up is noted and dismissed. A box
    // is any visible window but the dialog's, active or not: under load the
    // window manager may be slow to hand it the focus, so it is activated
    // here before Enter is pressed on it.
    deadline = Clock::now() + std::chrono::seconds(boundSeconds);
    std::string pending;  // a box activated, waiting for the focus
    std::string hungReport;
    while (!desk.Ended()) {
        if (Clock::now() > deadline) {
            run.hung = true;
            std::string shown;
            for (const std::string& id : Lines(x.Xdotool({"search", "--onlyvisible", "--name", "."})))
                shown += " '" + x.Xdotool({"getwindowname", id}) + "'";
            hungReport = "still up after " + std::to_string(boundSeconds) + " s, windows:" + shown + "\n";
            {
                int rc = 0;
                hungReport += RunForOutput({"xwininfo", "-root", "-tree"}, x.Environment(), rc);
            }
            // Where it waits, for the report: the stacks of its threads.
            int rc = 0;
            hungReport += RunForOutput({"timeout", "60", "gdb", "-p", std::to_string(desk.Pid()), "-batch", "-ex",
                                        "thread apply all bt 25"},
                                       {}, rc);
            desk.Kill(SIGKILL);
            desk.Wait();
            break;
        }
        for (const std::string& id : Lines(x.Xdotool({"search", "--onlyvisible", "--name", "."}))) {
            if (id == dialogId || std::find(seenBoxes.begin(), seenBoxes.end(), id) != seenBoxes.end())
                continue;
            const std::string name = x.Xdotool({"getwindowname", id});
            if (name.empty() || (dialogId.empty() && name == kDialogTitle))
                continue;
            seenBoxes.push_back(id);
            run.boxes.push_back(name);
            pending = id;
        }
        if (!pending.empty()) {
            if (x.Xdotool({"getwindowfocus", "-f"}) == pending) {
                x.Xdotool({"key", "Return"});
                pending.clear();
            } else {
                x.Xdotool({"windowactivate", pending});
            }
        }
        Pause(30);
    }
    run.exitCode = desk.Status();
    run.signal = desk.Signal();
    run.stdOut = ReadFile(base + ".out");
    run.stdErr = ReadFile(base + ".err") + hungReport;
    std::error_code ec;
    fs::remove(base + ".out", ec);
    fs::remove(base + ".err", ec);
    return run;
}

std::vector<std::string> ConnectFileArgs(const std::string& dir, const std::string& connect)
{
    static std::atomic<int> nFiles{0};
    const std::string path = dir + "/desk-" + std::to_string(getpid()) + "-" + std::to_string(++nFiles) + ".conn";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    const std::string line = connect + "\n";
    const bool bWritten = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    if (!bWritten)
        throw std::runtime_error("could not write " + path);
    return {"--connect-file", path};
}

} // namespace tolvane::test
