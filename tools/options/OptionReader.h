// COptionReader: how every program reads its command line.
//
// An option that takes a value is written "--name VALUE" or "--name=VALUE";
// a flag is "--name" alone. "--" ends the options: what follows is operands.
// A mistake (an unknown option, a missing value, a value given to a flag)
// throws CUsageError with one line saying what is wrong; ReportUsageError
// prints it and one line pointing to --help, never the whole help.
//
//     COptionReader reader;
//     bool bHelp = false;
//     std::optional<std::string> format;
//     reader.AddFlag("--help", bHelp);
//     reader.AddValue("--format", format, "tsv, csv or table");
//     std::vector<std::string> operands = reader.Read(argc, argv);
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A mistake on the command line, said in one line.
class CUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The exit status of a usage mistake, the same for every program.
constexpr int kExitUsage = 2;

class COptionReader {
public:
    // What Read does with an option it does not know: refuse it, or keep
    // it, in order among the operands, for a library that reads its own
    // (Qt's -platform NAME, say).
    enum class Unknown { refuse, keep };
    explicit COptionReader(Unknown unknown = Unknown::refuse) : m_unknown(unknown) {}

    // A flag, set to true when given.
    void AddFlag(const std::string& strName, bool& bTarget);
    // An option with a value; strWhat names the value in the message for a
    // missing one ("--since needs a row's serial number"). Given twice, the
    // later value is taken.
    void AddValue(const std::string& strName, std::optional<std::string>& target,
                  const std::string& strWhat = "a value");
    // An option whose every value, in order, goes to onValue (for one that
    // may be given more than once, or whose value is checked as it is read;
    // what onValue throws leaves Read as it is).
    void AddHandler(const std::string& strName, std::function<void(const std::string&)> onValue,
                    const std::string& strWhat = "a value");

    // Reads argv[1] to argv[argc - 1]; returns the operands, in order.
    std::vector<std::string> Read(int argc, const char* const* argv) const;

private:
    struct Option {
        std::string strName;
        bool* pFlag = nullptr;
        std::optional<std::string>* pValue = nullptr;
        std::string strWhat;
        std::function<void(const std::string&)> onValue;
    };
    const Option* Find(const std::string& strName) const;

    Unknown m_unknown;
    std::vector<Option> m_options;
};

// Prints "PROGRAM: MESSAGE" and "PROGRAM: PROGRAM --help lists WHAT" (the
// options, or the commands and their options) on standard error; returns
// kExitUsage.
int ReportUsageError(const char* pszProgram, const std::exception& e, const char* pszWhat = "the options");
