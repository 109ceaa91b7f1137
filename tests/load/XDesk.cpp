#include "tests/load/XDesk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// ---------------------------------------------------------------- XSession

XSession::XSession()
{
    m_dir = ShortTempDir("tolvane-x");
    fs::create_directories(m_dir + "/runtime");
    chmod((m_dir + "/runtime").c_str(), 0700);
    // The session is the shared starter's (it starts Xvfb and openbox again
    // when either does not come up): its program here names the display on
    // descriptor 3 and then waits for its input to end, which is this
    // object's end, or this process's.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    try {
        const char* waiter = "printf '%s\\n' \"$DISPLAY\" >&3; exec 3>&-; exec cat >/dev/null";
        m_session = Child(
            {"sh", TOLVANE_X11_SESSION, "sh", "-c", waiter},
            SpawnOptions().StdIn(Stream::Pipe()).StdOut(Stream::File(m_dir + "/session.log")).ErrToOut().Fd(fds[1], 3));
    } catch (...) {
        close(fds[0]), close(fds[1]);
        Stop();
        throw;
    }
    close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    // Three tries of a display and a window manager, each bounded at 30 s
    // a step by the starter itself.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    while (Clock::now() < deadline && line.find('\n') == std::string::npos && !m_session.Ended()) {
        if (poll(&p, 1, 100) > 0) {
            char buf[64];
            const ssize_t k = read(fds[0], buf, sizeof buf);
            if (k <= 0)
                break;
            line.append(buf, static_cast<size_t>(k));
        }
    }
    close(fds[0]);
    if (line.size() < 3 || line[0] != ':' || line.find('\n') == std::string::npos) {
        const std::string log = ReadFile(m_dir + "/session.log");
        Stop();
        throw std::runtime_error("no X session came up: " + log);
    }
    m_display = line.substr(0, line.find('\n'));
}

XSession::~XSession()
{
    Stop();
}

void XSession::Stop()
{
    // End of its input: the waiting program ends, and the starter stops
    // the window manager and Xvfb.
    m_session.CloseIn();
    m_session.Wait();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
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
    return {"--connect-file", WritePrivateFile(dir, connect + "\n")};
}

} // namespace tolvane::test
