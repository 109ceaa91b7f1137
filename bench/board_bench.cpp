// tolvane_board_bench: one refresh of the desk board (deskboard's reading of
// the links, the queue, the alerts, today's wakeups and the last 200
// commands) over a queue with a long history, next to the same over a queue
// that holds only today's rows.
//
//   Refresh/history:<engine>  1,000,000 rows: 990,000 finished on earlier
//                             days, then 10,000 of today
//   Refresh/today:<engine>    the same 10,000 rows of today alone
//
// Today's rows are the same in both: 2,000 wakeups for today in every state,
// the other commands, 50 rows still queued; the same rooms, links and
// alerts. The two run interleaved and repeated, so their ratio is measured
// side by side in one run; the goal is at most 1.2 in time and in memory.
// Memory is the board's heap: the most bytes held at once during a refresh
// above what was held before it, counted by this program's operator new.
#include "bench/SideBySide.h"
#include "board/BoardSource.h"
#include "tests/support/DbServers.h"
#include "tests/support/DeskTime.h"
#include "TableTime.h"

#include <afx/db/CDatabase.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

using tolvane::test::Engine;

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void Count(void* p)
{
    if (!p)
        return;
    long long now = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    Count(p);
    return p;
}
void operator delete(void* p) noexcept
{
    if (p)
        g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr int kHistoryRows = 990000;
constexpr int kTodayRows = 10000;

struct Fixture {
    tolvane::test::TestDatabase tdb;
    std::unique_ptr<board::CBoardSource> source;
    long nRows = 0;
};

// 990,000 rows finished three days ago and before, in one statement on the server.
void FillHistory(CDatabase& db, Engine engine, std::time_t now)
{
    const std::string old = tolvane::tables::IsoUtc(now - 3 * 86400);
    const std::string columns = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], "
                                "[comment], [operator], [reserve1], [reserve2]) ";
    const std::string n = std::to_string(kHistoryRows);
    if (engine == Engine::SQLite)
        db.ExecuteSQL(CString(columns + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              n +
                              ") SELECT 8000 + i % 500, i % 8, 2 + i % 3, 1, CASE WHEN i % 8 = 4 THEN '01-02-2026 "
                              "07:00:00' ELSE '' END, 'desk', '', '" +
                              old + "' FROM n"));
    else
        db.ExecuteSQL(CString(columns +
                              "SELECT (8000 + i % 500)::text, i % 8, 2 + i % 3, 1, CASE WHEN i % 8 = 4 THEN "
                              "'01-02-2026 07:00:00' ELSE '' END, 'desk', '', '" +
                              old + "' FROM generate_series(1, " + n + ") AS g(i)"));
}

// Today's 10,000 rows, the same for both queues.
void FillToday(CDatabase& db, std::time_t now)
{
    static const char* reasons[] = {"",          "the exchange is retrying", "wakeup answered", "wakeup not answered",
                                    "line busy", "refused by the exchange"};
    static const int process[] = {2, 2, 3, 4, 4, 4};
    const std::string changed = tolvane::tables::IsoUtc(now - 600);
    for (int i = 0; i < kTodayRows;) {
        std::string sql = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [comment], "
                          "[operator], [reserve1], [reserve2]) VALUES ";
        for (int j = 0; j < 200 && i < kTodayRows; ++j, ++i) {
            const std::string ext = std::to_string(8000 + i % 500);
            const bool bQueued = i >= kTodayRows - 50;
            const bool bWakeup = i % 5 == 0;
            const int k = (i / 5) % 6;
            std::string comment = bWakeup ? tolvane::test::WakeupText(now - 3600 + (i % 120) * 60) : "";
            if (j)
                sql += ", ";
            sql += "('" + ext + "', " + (bWakeup ? "4" : std::to_string(i % 4)) + ", " +
                   (bQueued ? "1" : std::to_string(bWakeup ? process[k] : 2)) + ", 1, '" + comment + "', 'desk', '" +
                   (bQueued || !bWakeup ? "" : reasons[k]) + "', '" + (bQueued ? "" : changed) + "')";
        }
        db.ExecuteSQL(CString(sql));
    }
}

void FillRest(CDatabase& db, Engine engine, std::time_t now)
{
    auto stamp = [&](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        return (engine == Engine::PostgreSQL ? "TIMESTAMP '" : "'") + std::string(text) + "'";
    };
    for (int i = 0; i < 500; i += 100) {
        std::string sql = "INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus]) VALUES ";
        for (int j = 0; j < 100; ++j)
            sql += std::string(j ? ", " : "") + "('" + std::to_string(8000 + i + j) + "', 'R" +
                   std::to_string(100 + i + j) + "', 1)";
        db.ExecuteSQL(CString(sql));
    }
    db.ExecuteSQL(CString("INSERT INTO [dbo].[phoneLink] ([linkName], [state], [since], [peer], [heartbeat]) VALUES "
                          "('front-1', 'up', " +
                          stamp(now - 3600) + ", '10.0.0.5:5010', " + stamp(now) + ")"));
    for (int i = 0; i < 40; ++i)
        db.ExecuteSQL(CString("INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [maincode], [text], [raisedAt], "
                              "[ackOperator], [ackAt]) VALUES ('row-failed:" +
                              std::to_string(i) + "', 'row-failed', '8001', 'row failed', " + stamp(now - 7200 + i) +
                              ", " + (i % 2 ? "'desk', " + stamp(now - 3600) : std::string("NULL, NULL")) + ")"));
}

std::unique_ptr<Fixture> MakeFixture(Engine engine, bool bHistory, std::time_t now)
{
    auto f = std::make_unique<Fixture>();
    f->tdb = tolvane::test::CreateTestDatabase(engine);
    {
        CDatabase db;
        db.OpenEx(f->tdb.connect.c_str(), CDatabase::noOdbcDialog);
        if (bHistory)
            FillHistory(db, engine, now);
        FillToday(db, now);
        FillRest(db, engine, now);
        if (engine == Engine::PostgreSQL)
            db.ExecuteSQL("ANALYZE");
        db.Close();
    }
    f->nRows = (bHistory ? kHistoryRows : 0) + kTodayRows;
    f->source = std::make_unique<board::CBoardSource>(f->tdb.connect);
    // The first refresh connects and finds today's floor, once a day.
    board::Snapshot s = f->source->Refresh(now);
    if (!s.problem.empty())
        throw std::runtime_error("the board cannot read the database: " + s.problem);
    return f;
}

std::time_t g_now;
std::map<std::string, double> g_peakBytes;
std::map<std::string, size_t> g_wakeups;

void Refresh(benchmark::State& state, Fixture* f, std::string name)
{
    long long peak = 0;
    size_t nWakeups = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak = before;
        board::Snapshot s = f->source->Refresh(g_now);
        peak = std::max(peak, g_peak.load() - before);
        nWakeups = s.wakeups.size();
        if (!s.problem.empty())
            state.SkipWithError(s.problem.c_str());
        benchmark::DoNotOptimize(s);
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["wakeups"] = static_cast<double>(nWakeups);
    g_peakBytes[name] = std::max(g_peakBytes[name], static_cast<double>(peak));
    g_wakeups[name] = nWakeups;
}

}  // namespace

int main(int argc, char** argv)
{
    tolvane::test::UseLocalOdbcConfig();
    bench::InitializeSideBySide(&argc, argv, 7);
    // Today's wakeups are read in the desk's locale and zone.
    setenv("LC_ALL", "C", 1);
    g_now = std::time(nullptr);
    // Noon, so that every wakeup of today's rows falls on today.
    g_now = tolvane::test::NoonOf(g_now);

    std::vector<std::pair<std::string, std::unique_ptr<Fixture>>> fixtures;
    try {
        for (Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
            const std::string e = tolvane::test::EngineName(engine);
            fixtures.emplace_back("history:" + e, MakeFixture(engine, true, g_now));
            fixtures.emplace_back("today:" + e, MakeFixture(engine, false, g_now));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane_board_bench: setting up failed: %s\n", e.what());
        return 1;
    }
    for (auto& [name, f] : fixtures) {
        auto* b = benchmark::RegisterBenchmark(("Refresh/" + name).c_str(), Refresh, f.get(), name);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->ReportAggregatesOnly(true);
        b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    }

    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\none refresh: a queue of %d rows (%d of today) next to one of the %d rows of today alone\n",
                kHistoryRows + kTodayRows, kTodayRows, kTodayRows);
    for (const char* engine : {"SQLite", "PostgreSQL"}) {
        const std::string h = std::string("history:") + engine, t = std::string("today:") + engine;
        const double peakRatio = g_peakBytes[t] > 0 ? g_peakBytes[h] / g_peakBytes[t] : 0;
        std::printf("%s: time %.2f (median), %.2f (min); memory %.2f (%.0f / %.0f bytes at most); %zu / %zu wakeups "
                    "shown; goal at most 1.2\n",
                    engine, reporter.Ratio("median", "Refresh/" + h, "Refresh/" + t),
                    reporter.Ratio("min", "Refresh/" + h, "Refresh/" + t), peakRatio, g_peakBytes[h], g_peakBytes[t],
                    g_wakeups[h], g_wakeups[t]);
    }
    fixtures.clear();
    tolvane::test::StopServers();
    return 0;
}
