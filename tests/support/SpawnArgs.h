// The argument and environment vectors a test hands to posix_spawn: its own
// environment with some variables set anew, and the null-ended pointer
// arrays into strings that the caller keeps alive.
#pragma once

#include <unistd.h>  // environ (g++ defines _GNU_SOURCE)

#include <map>
#include <string>
#include <vector>

namespace tolvane::test {

// This process's environment, each variable of env replacing or adding one.
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('='))))
            out.push_back(entry);
    }
    for (const auto& [key, value] : env)
        out.push_back(key + "=" + value);
    return out;
}

// Pointers to texts, then a null: an argv or envp while texts lives.
inline std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

} // namespace tolvane::test
