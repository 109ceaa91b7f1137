// What the benchmarks of whole programs share (phonedb's import and its
// listing next to the engines' own clients): running a command line with its
// time and peak memory, quoting for the shell, and the texts of their goal
// lines (bench/GoalsOut.h writes them).
#pragma once

#include "tests/support/Process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// Runs a command through the shell and returns its time in seconds; its
// peak resident set in kB in *pPeakKb. A failing command ends the program.
// Its standard streams are the benchmark's own.
inline double RunSeconds(const std::string& command, long* pPeakKb = nullptr)
{
    using tolvane::test::Stream;
    const auto start = std::chrono::steady_clock::now();
    int nExit = -1;
    long nPeakKb = 0;
    try {
        tolvane::test::Child child(
            {"/bin/sh", "-c", command},
            tolvane::test::SpawnOptions().StdIn(Stream::Inherit()).StdOut(Stream::Inherit()).StdErr(Stream::Inherit()));
        nExit = child.Wait();
        nPeakKb = child.Usage().ru_maxrss;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "bench: cannot run %s: %s\n", command.c_str(), e.what());
        std::exit(1);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (nExit != 0) {
        std::fprintf(stderr, "bench: failed (exit %d): %s\n", nExit, command.c_str());
        std::exit(1);
    }
    if (pPeakKb)
        *pPeakKb = nPeakKb;
    return s;
}

// A text as one word of the shell.
inline std::string ShellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Times of a program and of its baseline taken in turns, round by round:
// their medians, the ratio of the medians, and the lowest and highest of
// the rounds' ratios.
struct SideBySideTimes {
    double tool = 0, plain = 0, ratio = 0, lowest = 0, highest = 0;
};
inline SideBySideTimes Summarize(std::vector<double> tool, std::vector<double> plain)
{
    SideBySideTimes t;
    for (size_t i = 0; i < tool.size() && i < plain.size(); ++i) {
        const double r = tool[i] / plain[i];
        t.lowest = i == 0 ? r : std::min(t.lowest, r);
        t.highest = i == 0 ? r : std::max(t.highest, r);
    }
    std::sort(tool.begin(), tool.end());
    std::sort(plain.begin(), plain.end());
    t.tool = tool[tool.size() / 2];
    t.plain = plain[plain.size() / 2];
    t.ratio = t.tool / t.plain;
    return t;
}

// A count of rows or rooms as the tables write it: 100k, 1M.
inline std::string CountText(int n)
{
    if (n % 1000000 == 0)
        return std::to_string(n / 1000000) + "M";
    if (n % 1000 == 0)
        return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

// A number with a fixed count of decimals.
inline std::string Fixed(double value, int nDecimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", nDecimals, value);
    return text;
}

}  // namespace bench
