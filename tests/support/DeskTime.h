// Times as the desk tests and benchmarks write them: a wakeup time as the
// desk's dialog writes it into a queue row's comment (local time), and noon
// of a day, from which a wakeup a few hours either way falls on that day
// whatever the clock says.
#pragma once

#include <ctime>
#include <string>

namespace tolvane::test {

// "12-25-2026 07:30:00" for a local time.
inline std::string WakeupText(std::time_t local)
{
    std::tm tm{};
    localtime_r(&local, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &tm);
    return text;
}

// Noon, local time, of t's day.
inline std::time_t NoonOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace tolvane::test
