// Runs a program as the tests' user would: arguments, standard input from a
// text, extra environment, and what it writes and returns.
#pragma once

#include <map>
#include <string>
#include <vector>

struct CToolResult {
    int nExitCode = -1;  // the exit status, or 128 + signal when killed
    std::string strOut;
    std::string strErr;
};

// Runs strProgram with args; strInput is written to its standard input,
// which is then closed. env adds to (or replaces in) the test's environment.
CToolResult RunTool(const std::string& strProgram, const std::vector<std::string>& args,
                    const std::string& strInput = std::string(),
                    const std::map<std::string, std::string>& env = {});

// One step of a conversation with a program on a terminal: wait until the
// terminal shows strPrompt, then type strTyped.
struct CTerminalStep {
    std::string strPrompt;
    std::string strTyped;
};

// Runs strProgram on a new pseudo-terminal, as if a user sat at it, going
// through steps in order. strOut gets everything the terminal showed
// (standard output and error together, and whatever it echoed). A prompt
// that never comes ends the run with the program killed.
CToolResult RunOnTerminal(const std::string& strProgram, const std::vector<std::string>& args,
                          const std::vector<CTerminalStep>& steps,
                          const std::map<std::string, std::string>& env = {});
