/*
 * Starts a program as a child process and hands back its exit status and what it wrote, either
 * over three pipes or on a pseudo-terminal. Both ways build the argument list alike and take the
 * exit code last, once the output is collected. On the terminal a loop alternates between
 * answering the next awaited prompt and reading more output, until the terminal reports its end or
 * stays silent too long.
 */
#include "RunTool.h"

#include "tests/support/Process.h"

#include <cerrno>
#include <system_error>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

using tolvane::test::Child;
using tolvane::test::PseudoTerminal;
using tolvane::test::SpawnOptions;
using tolvane::test::Stream;

namespace {

std::vector<std::string> CommandLine(const std::string& strProgram, const std::vector<std::string>& args)
{
    // The program comes first because argv[0] is its own name; args start at argv[1].
    std::vector<std::string> argv{strProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

CToolResult RunTool(const std::string& strProgram, const std::vector<std::string>& args,
                    const std::string& strInput, const std::map<std::string, std::string>& env)
{
    Child child(CommandLine(strProgram, args),
                SpawnOptions().Env(env).StdIn(Stream::Pipe()).StdOut(Stream::Pipe()).StdErr(Stream::Pipe()));
    // Output is drained before Wait: a child blocked on a full pipe would never exit.
    tolvane::test::Output output = child.Communicate(strInput);
    CToolResult result;
    result.strOut = std::move(output.out);
    result.strErr = std::move(output.err);
    result.nExitCode = child.Wait();
    return result;
}

CToolResult RunOnTerminal(const std::string& strProgram, const std::vector<std::string>& args,
                          const std::vector<CTerminalStep>& steps, const std::map<std::string, std::string>& env)
{
    PseudoTerminal terminal;
    const Stream atTerminal = Stream::Terminal(terminal.Path());
    Child child(CommandLine(strProgram, args),
                SpawnOptions().Env(env).StdIn(atTerminal).StdOut(atTerminal).StdErr(atTerminal).NewSession());

    CToolResult result;
    size_t seen = 0;  // how much of the output the steps have looked at
    size_t step = 0;
    bool open = true;
    while (open) {
        if (step < steps.size()) {
            // The search covers all text gathered so far, so a prompt split over two reads is
            // still found.
            size_t at = result.strOut.find(steps[step].strPrompt, seen);
            if (at != std::string::npos) {
                // Moving past the match makes a second step with the same prompt wait for a second
                // showing.
                seen = at + steps[step].strPrompt.size();
                const std::string& typed = steps[step].strTyped;
                if (::write(terminal.Fd(), typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                    throw std::system_error(errno, std::generic_category(), "write to the terminal");
                ++step;
                // The next prompt may be in strOut already, so look again before waiting for
                // output that might not come.
                continue;
            }
        }
        pollfd pfd{terminal.Fd(), POLLIN, 0};
        // The 30 seconds count from each call, so a long run that keeps writing is not cut off.
        int n = ::poll(&pfd, 1, 30000);  // a guard against a prompt that never comes
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            child.Kill(SIGKILL);
            break;
        }
        char buf[1024];
        ssize_t k = ::read(terminal.Fd(), buf, sizeof buf);
        if (k > 0)
            result.strOut.append(buf, static_cast<size_t>(k));
        else if (k == 0 || errno != EINTR)
            open = false;  // EIO: the program has ended and closed the terminal
    }
    result.nExitCode = child.Wait();
    return result;
}
