// tolvane_goals: the project's speed and memory goals, measured side by
// side with the plain program a user would write, on SQLite, PostgreSQL and
// MariaDB (throwaway servers, started as the tests start them).
//
//   tolvane_goals [--small | --large] [--reps N] [--engines SQLite,PostgreSQL,MariaDB]
//
// Each hotel has realistic rows: every column filled, dates set, the
// extensions inserted in shuffled order, four Chinese grade names; its
// extensions are digits, of mixed case or Chinese names (Hotel.h), each
// hotel at 10,000 and 100,000 extensions (--large: 100,000 and 1,000,000),
// and every desk runs in this environment's locale and in zh_CN.UTF-8. The
// dialog's work (open to ready, then picks) runs once per process, in
// turn: Tolvane (tolvane_goals_desk, frontdesk's steps) and the raw
// baseline (tolvane_goals_plain: ODBC C API and Qt, source beside this
// file) back to back, and on the digits hotel the peer (tolvane_goals_qtsql:
// Qt SQL over QODBC) and, on SQLite, the floor (tolvane_goals_sqlite3: the
// sqlite3 C API). Each run gives the dialog's span (connected to ready), the
// whole process (exec to ready), its peak memory and the moments of its
// start-up. A ratio is Tolvane / raw for each pair of runs, and the table
// shows the median of the pairs' ratios; a round runs three pairs (in
// alternating order) on the hotels of 10,000 extensions, whose opens take
// tens of milliseconds, and one on the larger ones. --small runs one round on small hotels, for
// CI: it shows that the program works, not the goals.
#include "bench/GoalsOut.h"
#include "bench/goals/Hotel.h"
#include "bench/goals/RawSession.h"
#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/support/DbServers.h"
#include "tests/support/Process.h"

#include <afx/afxdb.h>
#include <afx/core/PassHash.h>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using tolvane::test::Child;
using tolvane::test::Engine;
using tolvane::test::SpawnOptions;
using tolvane::test::Stream;

namespace {

struct Sizes {
    int nSmall = 10000;    // extensions of the small hotels
    int nBig = 100000;     // extensions of the large hotels
    int nQueue = 1000000;  // phoneCtrl rows of the long history
    int nPicks = 200;
    int nReps = 5;
    int nInsertReps = 41;
    // Pairs of runs a round makes on a hotel whose open takes tens of
    // milliseconds (up to kShortHotel extensions): one round moves such a
    // ratio a lot, so both programs run that many more times, interleaved.
    int nShortPairs = 3;
};

constexpr int kShortHotel = 10000;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The statements the dialog sends, as the layer writes them for the engine.
struct Statements {
    std::string rooms, grades, pick;
};

Statements StatementsOf(const tolvane::test::TestDatabase& tdb)
{
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    Statements s;
    CPhRoomSet room(&db);
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    s.rooms = room.GetSQL().str();
    room.m_strFilter = "maincode = ?";
    room.m_strFilterValues.Add("8000001");
    room.Requery();
    s.pick = room.GetSQL().str();
    CPhLevel grade(&db);
    grade.m_strSort = "phoneGrade";
    grade.Open(CRecordset::snapshot);
    s.grades = grade.GetSQL().str();
    return s;
}

// ---------------------------------------------------------------- one run

// What one program's run gave.
struct RunResult {
    double readyMs = 0;    // the dialog's work: connected to ready
    double pickMs = 0;     // one pick
    double peakMB = 0;     // peak resident memory of the whole process
    double wholeMs = 0;    // the whole process: exec to ready
    double loadMs = 0;     // exec to main: loading the libraries, static start-up
    double appMs = 0;      // main to the application made (Qt's start-up)
    double connectMs = 0;  // application to connected
};

// Nanoseconds on CLOCK_MONOTONIC, the clock the programs stamp their
// moments with (GoalRun.h).
long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string ProgramDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// A locale a desk runs in: its label and the variables that set it.
struct Locale {
    std::string label;
    std::map<std::string, std::string> env;
};

// The locale of this environment, as the programs will see it.
Locale DefaultLocale()
{
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"})
        if (!name && std::getenv(var) && *std::getenv(var))
            name = std::getenv(var);
    return {std::string("default (") + (name ? name : "C") + ")", {}};
}

Locale ChineseLocale()
{
    return {"zh_CN.UTF-8", {{"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}};
}

// Runs one program of the benchmark in a process of its own and reads its
// figures, its peak resident memory and the moments of its start-up.
RunResult RunProgram(const std::string& program, const std::string& connect, const Statements& s, int nRooms,
                     int nPicks, const Locale& locale)
{
    const std::string path = ProgramDir() + "/" + program;
    // The connection by a private file, each written once: it holds the
    // server's password, which a command line would show to every user.
    static std::map<std::string, std::string> files;
    std::string& file = files[connect];
    if (file.empty())
        file = tolvane::test::WritePrivateFile(tolvane::test::TestDataDir(), connect + "\n");
    const std::vector<std::string> args = {
        path,         "--connect-file", file,      "--rooms-sql",          s.rooms,   "--grades-sql",        s.grades,
        "--pick-sql", s.pick,           "--rooms", std::to_string(nRooms), "--picks", std::to_string(nPicks)};
    const long long startNs = MonotonicNs();
    Child child(args, SpawnOptions().Env(locale.env).StdOut(Stream::Pipe()).StdErr(Stream::Inherit()));
    const std::string text = child.ReadAllOut();
    const int status = child.Wait();
    if (status != 0)
        throw std::runtime_error(program + " failed (status " + std::to_string(status) + ")");
    std::map<std::string, double> figures;
    std::istringstream in(text);
    for (std::string key; in >> key;)
        in >> figures[key];
    RunResult r;
    r.readyMs = figures["ready_ms"];
    r.pickMs = figures["pick_ms"];
    if (r.readyMs <= 0 || figures["ready_ns"] <= 0)
        throw std::runtime_error(program + " reported nothing");
    auto ms = [&](double fromNs, double toNs) { return (toNs - fromNs) / 1e6; };
    r.wholeMs = ms(static_cast<double>(startNs), figures["ready_ns"]);
    r.loadMs = ms(static_cast<double>(startNs), figures["main_ns"]);
    r.appMs = ms(figures["main_ns"], figures["app_ns"]);
    r.connectMs = ms(figures["app_ns"], figures["connected_ns"]);
    if (figures["peak_kb"] <= 0)
        throw std::runtime_error(program + " reported no peak memory");
    r.peakMB = figures["peak_kb"] / 1024.0;
    return r;
}

// ---------------------------------------------------------------- nine inserts

// Nine command rows through the layer's record set, and through nine
// executions of one prepared, parameterised insert, nReps times; the
// milliseconds of each go to layer and plain.
void NineInserts(const tolvane::test::TestDatabase& tdb, int nReps, std::vector<double>& layer,
                 std::vector<double>& plain)
{
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    CPhCtlSet ctl(&db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot);
    ctl.AddNew();
    ctl.Update();  // the insert statement, as the layer writes it
    const std::string insertSql = ctl.GetSQL().str();
    goals::RawSession raw(tdb.connect);

    for (int rep = 0; rep < nReps; ++rep) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < 9; ++i) {
            ctl.AddNew();
            ctl.m_maincode = "8000001";
            ctl.m_command = static_cast<BYTE>(i);
            ctl.m_process = 1;
            ctl.m_newStatus = 1;
            ctl.m_toMaincode = "";
            ctl.m_comment = "03-15-2027 07:05:00";
            ctl.m_operator = "张三";
            ctl.m_reserve1 = "";
            ctl.m_reserve2 = "";
            ctl.Update();
        }
        layer.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        plain.push_back(raw.NineInserts(insertSql));
    }
}

// ---------------------------------------------------------------- the table

enum class Unit { ms, ms3, mb };

std::string Format(Unit unit, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, unit == Unit::mb ? "%.1f MB" : unit == Unit::ms3 ? "%.3f ms" : "%.1f ms", v);
    return b;
}

// One line of the table: a goal on one hotel, with a figure and a baseline
// from each pair of runs (and, where measured, the peer's and the floor's).
// The ratio is the median of the pairs' ratios; a target of 0 marks a line
// that informs and judges nothing.
struct Goal {
    std::string id;    // "G1"
    std::string what;  // "open-to-ready, 100k extensions, digits, default (C), SQLite"
    double target = 0;
    Unit unit = Unit::ms;
    std::vector<double> figure, baseline, peer, floor;

    void Add(double f, double b)
    {
        figure.push_back(f);
        baseline.push_back(b);
    }
    std::vector<double> Ratios() const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < figure.size(); ++i)
            ratios.push_back(baseline[i] > 0 ? figure[i] / baseline[i] : 0);
        return ratios;
    }
    double Ratio() const { return Median(Ratios()); }
    // "1.07 (1.02-1.12)": the median ratio and the rounds' lowest and highest.
    std::string RatioText() const
    {
        const std::vector<double> ratios = Ratios();
        if (ratios.empty())
            return "-";
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        return bench::RatioWithSpread(Ratio(), *lowest, *highest);
    }
    std::string TargetText() const
    {
        char b[32] = "-";
        if (target > 0)
            std::snprintf(b, sizeof b, target < 2 ? "<= %.2f" : "<= %.0f", target);
        return b;
    }
    bool Met() const { return target <= 0 || Ratio() <= target; }
};

// The goals in the order they were first named.
class GoalTable {
public:
    Goal& At(const std::string& id, const std::string& what, double target, Unit unit)
    {
        for (Goal& g : m_goals)
            if (g.id == id && g.what == what)
                return g;
        m_goals.push_back(Goal{id, what, target, unit, {}, {}, {}, {}});
        return m_goals.back();
    }

    void Print(const char* peerTitle, const char* floorTitle) const
    {
        std::printf("| goal | figure | baseline | ratio (pairs' range) | target | verdict | %s | %s |\n", peerTitle,
                    floorTitle);
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const Goal& g : m_goals) {
            auto side = [&](const std::vector<double>& v) {
                return v.empty() ? std::string("-") : Format(g.unit, Median(v));
            };
            std::printf("| %s %s | %s | %s | %s | %s | %s | %s | %s |\n", g.id.c_str(), g.what.c_str(),
                        Format(g.unit, Median(g.figure)).c_str(), Format(g.unit, Median(g.baseline)).c_str(),
                        g.RatioText().c_str(), g.TargetText().c_str(),
                        g.target <= 0 ? "-"
                        : g.Met()     ? "met"
                                      : "NOT MET",
                        side(g.peer).c_str(), side(g.floor).c_str());
        }
    }

    // One line a goal: its target and its worst line, so that the table of
    // targets reads at a glance.
    void PrintWorst() const
    {
        std::printf("| goal | target | lines | met | worst ratio | on |\n|---|---|---|---|---|---|\n");
        std::vector<std::string> ids;
        for (const Goal& g : m_goals)
            if (g.target > 0 && std::find(ids.begin(), ids.end(), g.id) == ids.end())
                ids.push_back(g.id);
        for (const std::string& id : ids) {
            const Goal* pWorst = nullptr;
            int nLines = 0, nMet = 0;
            for (const Goal& g : m_goals) {
                if (g.id != id)
                    continue;
                ++nLines;
                nMet += g.Met();
                if (!pWorst || g.Ratio() / g.target > pWorst->Ratio() / pWorst->target)
                    pWorst = &g;
            }
            std::printf("| %s | <= %.2f | %d | %d | %.2f | %s |\n", id.c_str(), pWorst->target, nLines, nMet,
                        pWorst->Ratio(), pWorst->what.c_str());
        }
    }

    // Every judged line, for the summary of all the benchmarks (GoalsOut.h).
    void Append(const std::string& suffix) const
    {
        for (const Goal& g : m_goals)
            if (g.target > 0)
                bench::AppendGoalLine(g.id, g.what + suffix, g.RatioText(), g.TargetText(), g.Met());
    }

    int NotMet() const
    {
        return static_cast<int>(std::count_if(m_goals.begin(), m_goals.end(), [](const Goal& g) { return !g.Met(); }));
    }

private:
    std::vector<Goal> m_goals;
};

// 100000 as "100k", 1000000 as "1M", 200 as "200".
std::string Count(int n)
{
    if (n >= 1000000 && n % 1000000 == 0)
        return std::to_string(n / 1000000) + "M";
    if (n >= 1000 && n % 1000 == 0)
        return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

int CoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

const char kUsage[] = "usage: tolvane_goals [--small | --large] [--reps N] [--engines SQLite,PostgreSQL,MariaDB]\n";

// The runs of one engine: every hotel shape in both locales at both sizes,
// Tolvane and the raw program back to back (which goes first changes from
// one to the next), the peer and the floor on the digits hotel.
void MeasureEngine(Engine e, const Sizes& sizes, GoalTable& goalTable, GoalTable& startTable)
{
    const std::string name = tolvane::test::EngineName(e);
    const std::vector<goals::Shape> shapes = {goals::Shape::digits, goals::Shape::mixedCase, goals::Shape::chinese};
    const std::vector<Locale> locales = {DefaultLocale(), ChineseLocale()};
    const std::vector<int> counts = {sizes.nSmall, sizes.nBig};
    std::fprintf(stderr, "%s: making the hotels...\n", name.c_str());
    std::map<std::pair<goals::Shape, int>, tolvane::test::TestDatabase> hotels;
    for (goals::Shape shape : shapes)
        for (int n : counts)
            hotels.emplace(std::make_pair(shape, n), goals::MakeHotel(e, n, 0, shape));
    const auto history = goals::MakeHotel(e, sizes.nSmall, sizes.nQueue);
    const Statements sql = StatementsOf(history);
    const bool bFloor = e == Engine::SQLite;
    const std::string small = Count(sizes.nSmall), big = Count(sizes.nBig), queue = Count(sizes.nQueue);

    int nPair = 0;
    for (int rep = 0; rep < sizes.nReps; ++rep) {
        std::fprintf(stderr, "%s: round %d of %d\n", name.c_str(), rep + 1, sizes.nReps);
        for (goals::Shape shape : shapes) {
            for (const Locale& locale : locales) {
                const std::string hotel = goals::ShapeName(shape) + ", " + locale.label + ", " + name;
                std::map<int, double> deskReadyMs;  // the median of the round's runs
                for (int n : counts) {
                    const tolvane::test::TestDatabase& tdb = hotels.at({shape, n});
                    auto run = [&](const char* program) {
                        return RunProgram(program, tdb.connect, sql, n, sizes.nPicks, locale);
                    };
                    const std::string at = Count(n) + " extensions, " + hotel;
                    const int nPairs = n <= kShortHotel ? sizes.nShortPairs : 1;
                    std::vector<double> readyMs;
                    RunResult t, r;
                    for (int nRun = 0; nRun < nPairs; ++nRun) {
                        if (nPair++ % 2) {
                            r = run("tolvane_goals_plain");
                            t = run("tolvane_goals_desk");
                        } else {
                            t = run("tolvane_goals_desk");
                            r = run("tolvane_goals_plain");
                        }
                        readyMs.push_back(t.readyMs);
                        goalTable.At("G1", "open-to-ready, " + at, 1.2, Unit::ms).Add(t.readyMs, r.readyMs);
                        goalTable.At("G1w", "whole process, exec to ready, " + at, 1.15, Unit::ms)
                            .Add(t.wholeMs, r.wholeMs);
                    }
                    deskReadyMs[n] = Median(readyMs);
                    const bool bMain = shape == goals::Shape::digits && locale.env.empty();
                    if (bMain && n == sizes.nSmall) {
                        // G3: the desk on the long history and on the empty
                        // queue back to back, which goes first changing from
                        // round to round, as for every other pair.
                        auto desk = [&](const tolvane::test::TestDatabase& db) {
                            return RunProgram("tolvane_goals_desk", db.connect, sql, n, sizes.nPicks, locale);
                        };
                        RunResult tq, te;
                        if (rep % 2) {
                            te = desk(tdb);
                            tq = desk(history);
                        } else {
                            tq = desk(history);
                            te = desk(tdb);
                        }
                        const std::string g3 = small + " with " + queue + " queue rows / empty, " + name;
                        goalTable.At("G3", "open-to-ready, " + g3, 1.1, Unit::ms).Add(tq.readyMs, te.readyMs);
                        goalTable.At("G3", "peak memory, " + g3, 1.1, Unit::mb).Add(tq.peakMB, te.peakMB);
                        const std::string where = ", " + Count(n) + " extensions, " + name;
                        auto info = [&](const char* id, const std::string& what) -> Goal& {
                            return startTable.At(id, what + where, 0, Unit::ms);
                        };
                        info("S1", "exec to main (libraries loaded)").Add(t.loadMs, r.loadMs);
                        info("S2", "main to the application made (Qt)").Add(t.appMs, r.appMs);
                        info("S3", "connecting").Add(t.connectMs, r.connectMs);
                        info("S4", "the dialog's work, connected to ready").Add(t.readyMs, r.readyMs);
                        info("S5", "whole process, exec to ready").Add(t.wholeMs, r.wholeMs);
                    }
                    if (bMain && n == sizes.nBig) {
                        const RunResult p = run("tolvane_goals_qtsql");
                        RunResult f;
                        if (bFloor)  // the floor opens the database file itself
                            f = RunProgram("tolvane_goals_sqlite3", tdb.name, sql, n, sizes.nPicks, locale);
                        Goal& g1 = goalTable.At("G1", "open-to-ready, " + at, 1.2, Unit::ms);
                        g1.peer.push_back(p.readyMs);
                        Goal& g4 = goalTable.At("G4", "picking an extension, " + at, 1.2, Unit::ms3);
                        g4.Add(t.pickMs, r.pickMs);
                        g4.peer.push_back(p.pickMs);
                        Goal& g6 = goalTable.At("G6", "peak memory, " + at, 1.2, Unit::mb);
                        g6.Add(t.peakMB, r.peakMB);
                        g6.peer.push_back(p.peakMB);
                        if (bFloor) {
                            g1.floor.push_back(f.readyMs);
                            g4.floor.push_back(f.pickMs);
                            g6.floor.push_back(f.peakMB);
                        }
                    }
                }
                goalTable.At("G2", "open-to-ready growth " + big + " / " + small + ", " + hotel, 11, Unit::ms)
                    .Add(deskReadyMs[sizes.nBig], deskReadyMs[sizes.nSmall]);
            }
        }
    }
    Goal& g5 = goalTable.At("G5", "nine inserts, " + name, 1.1, Unit::ms);
    NineInserts(history, sizes.nInsertReps, g5.figure, g5.baseline);
}

} // namespace

int main(int argc, char** argv)
{
    Sizes sizes;
    std::vector<Engine> engines = tolvane::test::AllEngines();
    const char* pszKind = "";
    bool bSmall = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--small") {
            pszKind = " --small (sizes for CI; the goals are read from a full run)";
            bSmall = true;
            sizes = Sizes{200, 2000, 20000, 3, 1, 3, 1};
        } else if (a == "--large") {
            pszKind = " --large";
            sizes = Sizes{100000, 1000000, 1000000, 200, 3, 41, 1};
        } else if (a == "--reps" && i + 1 < argc) {
            sizes.nReps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--engines" && i + 1 < argc) {
            engines.clear();
            std::string list = argv[++i];
            for (Engine e : tolvane::test::AllEngines())
                if (list.find(tolvane::test::EngineName(e)) != std::string::npos)
                    engines.push_back(e);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private run-time folder; a machine without a login session has none.
    std::string runtimeDir;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char templ[] = "/tmp/tolvane-goals-XXXXXX";
        if (mkdtemp(templ)) {
            runtimeDir = templ;
            setenv("XDG_RUNTIME_DIR", templ, 1);
        }
    }
    tolvane::test::UseLocalOdbcConfig();
    tolvane::test::UseBenchmarkServers();
    const Clock::time_point begin = Clock::now();
    GoalTable goalTable, startTable;
    try {
        for (Engine e : engines)
            MeasureEngine(e, sizes, goalTable, startTable);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane_goals: %s\n", e.what());
        tolvane::test::StopServers();
        return 2;
    }

    // The pass word check, slow on purpose, on its own line.
    const CString hash = AfxHashPassword("bench pass word");
    const Clock::time_point start = Clock::now();
    const BOOL ok = AfxVerifyPassword(hash, "bench pass word");
    const double verifyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::string params = hash.str();
    const size_t at = params.find("$m=");
    params = at == std::string::npos ? "?" : params.substr(at + 1, params.find('$', at + 1) - at - 1);

    std::printf("\ntolvane_goals%s: %d cores, %d rounds (%d pairs of runs a round at %d extensions or fewer), "
                "median of the pairs' ratios (Tolvane / raw)\n\n",
                pszKind, CoreCount(), sizes.nReps, sizes.nShortPairs, kShortHotel);
    goalTable.Print("peer (Qt SQL, QODBC)", "floor (sqlite3 C API)");
    std::printf("\nThe goals' worst lines:\n\n");
    goalTable.PrintWorst();
    std::printf("\nWhere the start-up time goes (Tolvane / raw, for information):\n\n");
    startTable.Print("-", "-");
    std::printf("\nargon2id verify (libsodium, %s, interactive limits): %.0f ms%s, not part of G5\n",
                params.c_str(), verifyMs, ok ? "" : " (FAILED)");
    std::printf("goals not met: %d\n", goalTable.NotMet());
    goalTable.Append(bSmall ? " (small sizes, not the goals)" : "");
    std::printf("whole run: %.0f s\n", std::chrono::duration<double>(Clock::now() - begin).count());
    tolvane::test::StopServers();
    if (!runtimeDir.empty())
        rmdir(runtimeDir.c_str());
    return 0;
}
