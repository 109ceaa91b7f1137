// The goal lines every benchmark program adds to the summary that `make
// bench` prints at its end (bench/goals-summary.sh). When the environment
// variable TOLVANE_GOALS_OUT names a file, each line is appended to it as
//   goal<TAB>case<TAB>measured<TAB>target<TAB>met|NOT MET
// and a program run on its own, without the variable, writes nothing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Tabs and line ends in a field would break the line's columns.
inline std::string GoalField(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Appends one goal line; false when the file cannot be written (the program
// says so on standard error, and its own table stays the record).
inline bool AppendGoalLine(const std::string& goal, const std::string& what, const std::string& measured,
                           const std::string& target, bool bMet)
{
    const char* path = std::getenv("TOLVANE_GOALS_OUT");
    if (!path || !*path)
        return true;
    std::FILE* f = std::fopen(path, "a");
    if (!f) {
        std::perror(path);
        return false;
    }
    const std::string line = GoalField(goal) + '\t' + GoalField(what) + '\t' + GoalField(measured) + '\t' +
                             GoalField(target) + '\t' + (bMet ? "met" : "NOT MET") + '\n';
    const bool bWritten = std::fputs(line.c_str(), f) >= 0;
    const bool bClosed = std::fclose(f) == 0;
    if (!bWritten || !bClosed)
        std::perror(path);
    return bWritten && bClosed;
}

// "1.07 (1.02-1.12)": a median ratio with the lowest and highest of the
// rounds it was taken from.
inline std::string RatioWithSpread(double median, double lowest, double highest)
{
    char b[96];
    std::snprintf(b, sizeof b, "%.2f (%.2f-%.2f)", median, lowest, highest);
    return b;
}

}  // namespace bench
