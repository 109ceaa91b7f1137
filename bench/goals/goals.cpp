// tolvane_goals: the project's speed and memory goals, measured side by
// side with the plain program a user would write, on SQLite, PostgreSQL and
// MariaDB (throwaway servers, started as the tests start them).
//
//   tolvane_goals [--small] [--reps N] [--engines SQLite,PostgreSQL,MariaDB]
//
// Each hotel has realistic rows: every column filled, dates set, the
// extensions inserted in shuffled order, four Chinese grade names. The
// dialog's work (open to ready, then picks) runs once per process, in
// turn: Tolvane (tolvane_goals_desk, frontdesk's steps), the raw baseline
// (tolvane_goals_plain: ODBC C API and Qt, source beside this file), the
// peer (tolvane_goals_qtsql: Qt SQL over QODBC) and, on SQLite, the floor
// (tolvane_goals_sqlite3: the sqlite3 C API). A ratio is Tolvane / raw for
// each round, and the table shows the median round. --small runs one round
// on small hotels, for CI: it shows that the program works, not the goals.
#include "bench/goals/Hotel.h"
#include "bench/goals/RawSession.h"
#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/support/DbServers.h"

#include <afx/afxdb.h>
#include <afx/core/PassHash.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using tolvane::test::Engine;

namespace {

struct Sizes {
    int nBig = 100000;     // extensions of the large hotel
    int nSmall = 10000;    // extensions of the small hotel
    int nQueue = 1000000;  // phoneCtrl rows of the long history
    int nPicks = 200;
    int nReps = 7;
    int nInsertReps = 41;
};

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
    std::string rooms, grades, ctl, pick;
};

Statements StatementsOf(const tolvane::test::TestDatabase& tdb)
{
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    Statements s;
    CPhCtlSet ctl(&db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot);
    s.ctl = ctl.GetSQL().str();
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

struct RunResult {
    double readyMs = 0;
    double pickMs = 0;
    double peakMB = 0;
};

std::string ProgramDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// Runs one program of the benchmark in a process of its own and reads its
// figures and its peak resident memory.
RunResult RunProgram(const std::string& program, const std::string& connect, const Statements& s, int nRooms,
                     int nPicks)
{
    const std::string path = ProgramDir() + "/" + program;
    std::vector<std::string> args = {path, "--connect", connect, "--rooms-sql", s.rooms, "--grades-sql", s.grades,
                                     "--ctl-sql", s.ctl, "--pick-sql", s.pick, "--rooms", std::to_string(nRooms),
                                     "--picks", std::to_string(nPicks)};
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed (status " + std::to_string(status) + ")");
    RunResult r;
    std::istringstream in(text);
    for (std::string key; in >> key;) {
        double v = 0;
        in >> v;
        if (key == "ready_ms") r.readyMs = v;
        else if (key == "pick_ms") r.pickMs = v;
    }
    if (r.readyMs <= 0)
        throw std::runtime_error(program + " reported nothing");
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

// ---------------------------------------------------------------- nine inserts

// Nine command rows through the layer's record set, and through nine
// executions of one prepared, parameterised insert.
std::tuple<double, double, double> NineInserts(const tolvane::test::TestDatabase& tdb, int nReps)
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

    std::vector<double> layer, plain;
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
    std::vector<double> ratios;
    for (size_t i = 0; i < layer.size(); ++i)
        ratios.push_back(layer[i] / plain[i]);
    return {Median(layer), Median(plain), Median(ratios)};
}

// ---------------------------------------------------------------- the table

struct Row {
    std::string goal, figure, baseline;
    double ratio;
    double target;
    std::string peer, floor;
};

std::string Ms(double v) { char b[64]; std::snprintf(b, sizeof b, "%.1f ms", v); return b; }
std::string Ms3(double v) { char b[64]; std::snprintf(b, sizeof b, "%.3f ms", v); return b; }
std::string MB(double v) { char b[64]; std::snprintf(b, sizeof b, "%.1f MB", v); return b; }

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

} // namespace

int main(int argc, char** argv)
{
    Sizes sizes;
    std::vector<Engine> engines = tolvane::test::AllEngines();
    bool bSmall = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--small") {
            bSmall = true;
            sizes = Sizes{2000, 200, 20000, 3, 1, 3};
        } else if (a == "--reps" && i + 1 < argc) {
            sizes.nReps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--engines" && i + 1 < argc) {
            engines.clear();
            std::string list = argv[++i];
            for (Engine e : tolvane::test::AllEngines())
                if (list.find(tolvane::test::EngineName(e)) != std::string::npos)
                    engines.push_back(e);
        } else {
            std::fprintf(stderr, "usage: tolvane_goals [--small] [--reps N] [--engines SQLite,PostgreSQL,MariaDB]\n");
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
    const Clock::time_point begin = Clock::now();
    std::vector<Row> rows;
    try {
        for (Engine e : engines) {
            const std::string name = tolvane::test::EngineName(e);
            std::fprintf(stderr, "%s: making the hotels...\n", name.c_str());
            const auto big = goals::MakeHotel(e, sizes.nBig, 0);
            const auto small = goals::MakeHotel(e, sizes.nSmall, 0);
            const auto history = goals::MakeHotel(e, sizes.nSmall, sizes.nQueue);
            const Statements sql = StatementsOf(big);
            const bool bFloor = e == Engine::SQLite;

            std::vector<double> g1, g1t, g1r, g1peer, g1floor, g2, g2a, g2b, g3t, g3ta, g3tb, g3m, g3ma, g3mb;
            std::vector<double> g4, g4t, g4r, g4peer, g4floor, g6, g6t, g6r, g6peer, g6floor;
            for (int rep = 0; rep < sizes.nReps; ++rep) {
                std::fprintf(stderr, "%s: round %d of %d\n", name.c_str(), rep + 1, sizes.nReps);
                RunResult t = RunProgram("tolvane_goals_desk", big.connect, sql, sizes.nBig, sizes.nPicks);
                RunResult r = RunProgram("tolvane_goals_plain", big.connect, sql, sizes.nBig, sizes.nPicks);
                RunResult p = RunProgram("tolvane_goals_qtsql", big.connect, sql, sizes.nBig, sizes.nPicks);
                RunResult f;
                if (bFloor)
                    f = RunProgram("tolvane_goals_sqlite3", big.name, sql, sizes.nBig, sizes.nPicks);
                RunResult t10 = RunProgram("tolvane_goals_desk", small.connect, sql, sizes.nSmall, sizes.nPicks);
                RunResult tq = RunProgram("tolvane_goals_desk", history.connect, sql, sizes.nSmall, sizes.nPicks);
                g1.push_back(t.readyMs / r.readyMs); g1t.push_back(t.readyMs); g1r.push_back(r.readyMs);
                g1peer.push_back(p.readyMs); g1floor.push_back(f.readyMs);
                g2.push_back(t.readyMs / t10.readyMs); g2a.push_back(t.readyMs); g2b.push_back(t10.readyMs);
                g3t.push_back(tq.readyMs / t10.readyMs); g3ta.push_back(tq.readyMs); g3tb.push_back(t10.readyMs);
                g3m.push_back(tq.peakMB / t10.peakMB); g3ma.push_back(tq.peakMB); g3mb.push_back(t10.peakMB);
                g4.push_back(t.pickMs / r.pickMs); g4t.push_back(t.pickMs); g4r.push_back(r.pickMs);
                g4peer.push_back(p.pickMs); g4floor.push_back(f.pickMs);
                g6.push_back(t.peakMB / r.peakMB); g6t.push_back(t.peakMB); g6r.push_back(r.peakMB);
                g6peer.push_back(p.peakMB); g6floor.push_back(f.peakMB);
            }
            auto [insLayer, insPlain, insRatio] = NineInserts(small, sizes.nInsertReps);
            const std::string k = Count(sizes.nBig);
            const std::string k10 = Count(sizes.nSmall);
            const std::string q = Count(sizes.nQueue);
            rows.push_back({"G1 open-to-ready, " + k + " extensions, " + name, Ms(Median(g1t)), Ms(Median(g1r)),
                            Median(g1), 1.3, Ms(Median(g1peer)), bFloor ? Ms(Median(g1floor)) : "-"});
            rows.push_back({"G2 open-to-ready " + k + " / " + k10 + ", " + name, Ms(Median(g2a)), Ms(Median(g2b)),
                            Median(g2), 11, "-", "-"});
            rows.push_back({"G3 open-to-ready, " + k10 + " with " + q + " queue rows / empty, " + name,
                            Ms(Median(g3ta)), Ms(Median(g3tb)), Median(g3t), 1.1, "-", "-"});
            rows.push_back({"G3 peak memory, " + k10 + " with " + q + " queue rows / empty, " + name,
                            MB(Median(g3ma)), MB(Median(g3mb)), Median(g3m), 1.1, "-", "-"});
            rows.push_back({"G4 picking an extension, " + k + ", " + name, Ms3(Median(g4t)), Ms3(Median(g4r)),
                            Median(g4), 1.2, Ms3(Median(g4peer)), bFloor ? Ms3(Median(g4floor)) : "-"});
            rows.push_back({"G5 nine inserts, " + name, Ms(insLayer), Ms(insPlain), insRatio, 1.1, "-",
                            "-"});
            rows.push_back({"G6 peak memory, " + k + " extensions, " + name, MB(Median(g6t)), MB(Median(g6r)),
                            Median(g6), 1.2, MB(Median(g6peer)), bFloor ? MB(Median(g6floor)) : "-"});
        }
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

    std::printf("\ntolvane_goals%s: %d cores, %d rounds, median of the rounds' ratios (Tolvane / raw)\n\n",
                bSmall ? " --small (sizes for CI; the goals are read from a full run)" : "", CoreCount(),
                sizes.nReps);
    std::printf("| goal | figure | baseline | ratio | target | verdict | peer (Qt SQL, QODBC) | floor (sqlite3 C API) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %.2f | <= %.1f | %s | %s | %s |\n", r.goal.c_str(), r.figure.c_str(),
                    r.baseline.c_str(), r.ratio, r.target, r.ratio <= r.target ? "met" : "NOT MET", r.peer.c_str(),
                    r.floor.c_str());
    std::printf("\nargon2id verify (libsodium, %s, interactive limits): %.0f ms%s, not part of G5\n",
                params.c_str(), verifyMs, ok ? "" : " (FAILED)");
    std::printf("whole run: %.0f s\n",
                std::chrono::duration<double>(Clock::now() - begin).count());
    tolvane::test::StopServers();
    if (!runtimeDir.empty())
        rmdir(runtimeDir.c_str());
    return 0;
}
