// A front desk as an operator has it: the real frontdesk program in a real X
// session of its own (Xvfb with the openbox window manager), driven by the
// keyboard through the X server (xdotool), with every message box that comes
// up noted and dismissed by a key press.
//
//     XSession x;                                  // a display of its own
//     DeskRun run = RunDesk(x, frontdesk, ConnectFileArgs(dir, conn),
//                           {Keys("Down Tab"), Type("desk1"), Keys("Return")});
//     // run.stdOut == "IDOK\n", run.exitCode == 0, run.boxes lists the boxes seen
#pragma once

#include "tests/support/Process.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tolvane::test {

// A virtual X display with a window manager (tests/support/x11-session.sh),
// both stopped when it goes away. Its short-lived files (a log, a runtime
// folder) live under /tmp, never under the build tree.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& Display() const { return m_display; }
    // The environment a program of this session runs with.
    std::map<std::string, std::string> Environment() const;
    // xdotool on this display; returns its output, trimmed of the last newline.
    std::string Xdotool(const std::vector<std::string>& args, int* exitCode = nullptr) const;

private:
    void Stop();  // the session and its folder
    std::string m_dir;
    std::string m_display;
    Child m_session;  // the shared X-session starter, running a program that waits
};

// One step of what the operator does at the keyboard.
struct KeyStep {
    enum Kind { keys, text } kind;
    std::string what;  // key names separated by spaces, or a text to type
};
inline KeyStep Keys(const std::string& names) { return {KeyStep::keys, names}; }
inline KeyStep Type(const std::string& text) { return {KeyStep::text, text}; }

// One run of frontdesk, as it ended.
struct DeskRun {
    bool windowShown = false;       // the dialog's window came up and was active
    bool hung = false;              // it did not end within the bound and was killed
    int exitCode = -1;              // the exit code, or 128 + the signal
    int signal = 0;                 // the signal that ended it, 0 when it exited
    std::string stdOut, stdErr;
    std::vector<std::string> boxes; // the titles of the message boxes it showed, in order

    bool Crashed() const { return signal != 0 && !hung; }
};

// What RunDesk does while the steps are being typed: called after each step
// with its index, so that a test can do something at a chosen moment
// (stop a server, kill the desk).
using StepHook = std::function<void(size_t step, pid_t desk)>;

// Starts frontdesk in the session, waits for its dialog to be the active
// window, types the steps into it and then waits for the program to end,
// pressing Enter on every message box that comes up meanwhile. A program that
// has not ended boundSeconds after the last step is killed and marked hung.
DeskRun RunDesk(const XSession& x, const std::string& frontdesk, const std::vector<std::string>& args,
                const std::vector<KeyStep>& steps, const std::string& workDir, const StepHook& hook = {},
                int boundSeconds = 60);

// The arguments that give a desk its connection through a file in dir that
// only its owner can read ("--connect-file" FILE), so that no password stands
// on the desk's command line, where ps shows it to every user.
std::vector<std::string> ConnectFileArgs(const std::string& dir, const std::string& connect);

// The dialog's caption, the title of its window.
extern const char kDialogTitle[];

} // namespace tolvane::test
