// What the Google Benchmark programs share so that each reports ratios
// measured side by side in one run: every benchmark repeated, the
// repetitions of all of them run in random interleaving (so a busy moment
// of the machine falls on the product and its baseline alike), and a
// reporter that keeps the aggregates for the ratio lines printed after the
// table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// benchmark::Initialize with nRepetitions repetitions in random
// interleaving; flags on the command line come after these and win. As
// benchmark::Initialize does, it leaves in argc and argv only the arguments
// that are not the benchmark library's, for the program's own use (Qt's).
inline void InitializeSideBySide(int* pArgc, char** argv, int nRepetitions)
{
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true";
    reps = "--benchmark_repetitions=" + std::to_string(nRepetitions);
    std::vector<char*> args(argv, argv + *pArgc);
    args.insert(args.begin() + 1, {reps.data(), interleave.data()});
    args.push_back(nullptr);
    int argc = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&argc, args.data());
    // The two defaults are the library's own and are gone: what is left
    // fits where the program's arguments were.
    for (int i = 0; i < argc; ++i)
        argv[i] = args[static_cast<size_t>(i)];
    argv[argc] = nullptr;
    *pArgc = argc;
}

// The console table, keeping each benchmark's aggregates (real time a
// repetition) by name ("PlainOdbc/Bound/SQLite", "BM_Fill/sorted:1").
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            m_seconds[run.aggregate_name + " " + name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The statistic ("median", "min", ...) of one benchmark; 0 when it did
    // not run.
    double Time(const std::string& statistic, const std::string& name) const
    {
        auto it = m_seconds.find(statistic + " " + name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }
    // Time(a) / Time(b), 0 when either did not run.
    double Ratio(const std::string& statistic, const std::string& a, const std::string& b) const
    {
        const double ta = Time(statistic, a), tb = Time(statistic, b);
        return ta > 0 && tb > 0 ? ta / tb : 0.0;
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace bench
