/*
 * Matches command-line arguments against options registered beforehand and returns what is left as
 * operands. The Add methods store each name with a pointer to the caller's variable or with a
 * handler, so those variables must outlive Read. Read writes through the pointers as it goes: when
 * it throws, the options before the mistake have already taken effect.
 */
#include "OptionReader.h"

#include <cstdio>

void COptionReader::AddFlag(const std::string& strName, bool& bTarget)
{
    m_options.push_back(Option{strName, &bTarget, nullptr, std::string(), {}});
}

void COptionReader::AddValue(const std::string& strName, std::optional<std::string>& target, const std::string& strWhat)
{
    m_options.push_back(Option{strName, nullptr, &target, strWhat, {}});
}

void COptionReader::AddHandler(const std::string& strName, std::function<void(const std::string&)> onValue,
                               const std::string& strWhat)
{
    m_options.push_back(Option{strName, nullptr, nullptr, strWhat, std::move(onValue)});
}

// With a name registered twice, the first registration is the one found.
const COptionReader::Option* COptionReader::Find(const std::string& strName) const
{
    for (const Option& option : m_options)
        if (option.strName == strName)
            return &option;
    return nullptr;
}

std::vector<std::string> COptionReader::Read(int argc, const char* const* argv) const
{
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            for (++i; i < argc; ++i)
                operands.emplace_back(argv[i]);
            break;
        }
        // An empty argument and a lone "-" are operands too.
        if (arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        // Only an argument starting with "--" is split at its first '='; "-o=x" is looked up
        // whole, since substr up to npos takes everything.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(name);
        if (!option) {
            if (m_unknown == Unknown::keep) {
                operands.push_back(arg);
                continue;
            }
            throw CUsageError("unknown option " + name);
        }
        if (option->pFlag) {
            if (equals != std::string::npos)
                throw CUsageError(name + " takes no value");
            *option->pFlag = true;
        } else {
            std::string value;
            // "--format=" gives an empty value, while a bare "--format" takes the next argument
            // even if that starts with '-'.
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            else
                throw CUsageError(name + " needs " + option->strWhat);
            if (option->onValue)
                option->onValue(value);
            else
                *option->pValue = std::move(value);
        }
    }
    return operands;
}

int ReportUsageError(const char* pszProgram, const std::exception& e, const char* pszWhat)
{
    std::fprintf(stderr, "%s: %s\n%s: %s --help lists %s\n", pszProgram, e.what(), pszProgram, pszProgram, pszWhat);
    return kExitUsage;
}
