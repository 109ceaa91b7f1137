// Sets environment variables for one test, and puts the old values, the
// program's locale and its time zone back afterwards.
#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv() : m_strLocale(std::setlocale(LC_ALL, nullptr)) {}
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::setlocale(LC_ALL, m_strLocale.c_str());
        tzset();
    }

    // Sets (or, with a null value, removes) one variable, then does what a
    // program does after its environment changes: loads the locale it names
    // (which fails, harmlessly, when that locale is not installed: the date
    // rule reads only the name) and the time zone.
    ScopedEnv& Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        std::setlocale(LC_ALL, "");
        tzset();
        return *this;
    }

    // Makes `name` the user's locale for dates: LANG set, and LC_ALL and
    // LC_TIME removed so that neither takes precedence.
    ScopedEnv& UserLocale(const char* name)
    {
        return Set("LC_ALL", nullptr).Set("LC_TIME", nullptr).Set("LANG", name);
    }

private:
    std::string m_strLocale;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
