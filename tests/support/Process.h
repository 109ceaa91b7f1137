// Starting other programs from tests and benchmarks: one way, posix_spawn,
// for every child a test or benchmark runs (servers, the sqlite3 shell,
// frontdesk, phonectl, the X tools).
//
//     Child shell({"sqlite3", "-batch", file}, SpawnOptions().StdIn(Stream::Pipe()).StdOut(Stream::Pipe()));
//     shell.WriteIn("BEGIN IMMEDIATE;\n");
//     ...
//     int rc = shell.Wait();
//
// A Child that goes away while its program still runs kills it (SIGKILL)
// and reaps it, so that no test leaves a process behind. Spawn starts a
// program whose end the caller looks after itself (a server, a watchdog).
// The program is looked up in PATH unless its name holds a '/'. Every
// descriptor the parent opens here is close-on-exec, so that a child holds
// no other child's pipe open.
#pragma once

#include "tests/support/SpawnArgs.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// Where one of a child's standard streams goes.
struct Stream {
    enum Kind { null, inherit, file, appendFile, pipe, terminal } kind = null;
    std::string path;

    static Stream Null() { return {null, {}}; }
    static Stream Inherit() { return {inherit, {}}; }
    static Stream File(const std::string& path) { return {file, path}; }            // truncated
    static Stream AppendTo(const std::string& path) { return {appendFile, path}; }  // appended
    static Stream Pipe() { return {pipe, {}}; }
    // The program's side of a pseudo-terminal (PseudoTerminal::Path()), read
    // and written; with NewSession() it is the child's controlling terminal.
    static Stream Terminal(const std::string& path) { return {terminal, path}; }
};

// A new pseudo-terminal. This process keeps its master side (Fd()); a child
// started with Stream::Terminal(Path()) on its standard streams and
// NewSession() sits at it as a user at a terminal.
class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// What a program wrote on its standard output and error.
struct Output {
    std::string out;
    std::string err;
};

// How a child starts: its extra environment, its standard streams (all
// /dev/null unless set), descriptors of the parent it gets under other
// numbers, and whether it leads a session of its own.
struct SpawnOptions {
    std::map<std::string, std::string> env;  // set anew or added to this process's own
    Stream in, out, err;
    bool bErrToOut = false;                // standard error where standard output goes
    std::vector<std::pair<int, int>> fds;  // (descriptor here, number in the child)
    bool bNewSession = false;

    SpawnOptions& Env(std::map<std::string, std::string> e)
    {
        env = std::move(e);
        return *this;
    }
    SpawnOptions& StdIn(Stream s)
    {
        in = std::move(s);
        return *this;
    }
    SpawnOptions& StdOut(Stream s)
    {
        out = std::move(s);
        return *this;
    }
    SpawnOptions& StdErr(Stream s)
    {
        err = std::move(s);
        return *this;
    }
    SpawnOptions& ErrToOut()
    {
        bErrToOut = true;
        return *this;
    }
    SpawnOptions& Fd(int here, int inChild)
    {
        fds.emplace_back(here, inChild);
        return *this;
    }
    SpawnOptions& NewSession()
    {
        bNewSession = true;
        return *this;
    }
};

// The ends of the pipes Spawn made, the parent's side; -1 where none.
struct ChildPipes {
    int in = -1;   // write end: the child's standard input
    int out = -1;  // read end: the child's standard output
    int err = -1;  // read end: the child's standard error
};

// Starts argv[0] with the options; throws std::system_error when it cannot
// be started (not found, not executable). The caller reaps the process.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, ChildPipes* pPipes = nullptr);

// The exit code of a wait status, or 128 + the signal that ended it.
int ExitCode(int status);

// A program running in the background, owned by the object.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const SpawnOptions& options);
    // The shape the desk tests use: extra environment, output to files.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& outFile = "/dev/null", const std::string& errFile = "/dev/null");
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    // True once the program has ended; its status is then in Status().
    bool Ended();
    // Waits for the end; returns the exit code, or 128 + the signal.
    int Wait();
    int Status() const { return m_status; }
    bool Signalled() const { return m_signal != 0; }
    int Signal() const { return m_signal; }
    void Kill(int signal);
    // What the program used, once it has ended (peak memory: ru_maxrss, KB).
    const rusage& Usage() const { return m_usage; }

    // The parent's ends of the pipes asked for; -1 where none.
    int InFd() const { return m_pipes.in; }
    int OutFd() const { return m_pipes.out; }
    int ErrFd() const { return m_pipes.err; }
    // Writes all of text to the program's standard input; false when it has
    // stopped reading (this process gets no SIGPIPE for that).
    bool WriteIn(const std::string& text);
    // Writes input to the program's standard input and closes it, while
    // reading its standard output and error (those that are pipes) to their
    // ends, so that neither side waits on a full pipe. Input the program no
    // longer reads is dropped.
    Output Communicate(const std::string& input = std::string());
    // Closes the program's standard input: it reads end of file.
    void CloseIn();
    // Reads the program's standard output up to its end (the program's end,
    // or its closing of the stream).
    std::string ReadAllOut();

private:
    void Record(int status);
    void Release();  // kills a running program, reaps it, closes the pipes
    pid_t m_pid = -1;
    int m_status = -1;
    int m_signal = 0;
    rusage m_usage{};
    ChildPipes m_pipes;
};

// Runs a program to its end with the options and returns its exit code (or
// 128 + the signal).
int RunToEnd(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Runs a program to its end and returns what it wrote on standard output
// (standard error is dropped); exitCode gets its exit code. input, if any,
// is its standard input.
std::string RunForOutput(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         int& exitCode, const std::string& input = std::string());

// Writes text to a new file in dir that only its owner can read (made so,
// not changed to it afterwards) and returns its path: a connection string
// with a password handed to a program by file, as ps shows a command line
// to every user.
std::string WritePrivateFile(const std::string& dir, const std::string& text);

}  // namespace tolvane::test
