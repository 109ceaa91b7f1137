// Desks confirming at the same time on one database: every confirmation is a
// new frontdesk process in an X session of its own desk, driven by the
// keyboard, and every row it queues is looked for afterwards.
//
//   tolvane_load [--engine SQLite|PostgreSQL|MariaDB]... [--desks N] [--runs M]
//
// Desk k (1..N) works on extension 80kk: it picks it in the list with the
// Down key, types a wakeup time that encodes the run's number, sets
// do-not-disturb, types the information text "desk k run c", signs as
// operator "desk<k>" and presses Enter. Each run queues three rows, codes 2,
// 4 and 7, in that order. The report gives, per engine, the rows expected,
// found, lost and duplicated, whether each desk's rows came in the order it
// confirmed them, the message boxes and the crashes; the program exits 1 on
// any loss, duplicate, stray or out-of-order row, box, crash or hang.
#include "tests/load/XDesk.h"
#include "tests/phone/PhoneTestDb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tolvane::test;
using phonetest::CtlRow;
using phonetest::PhoneTestDb;
using phonetest::RoomRow;

namespace {

struct Options {
    std::vector<Engine> engines;
    int desks = 8;
    int runs = 25;
};

std::string Maincode(int desk)
{
    char text[16];
    std::snprintf(text, sizeof text, "80%02d", desk);
    return text;
}
std::string Operator(int desk) { return "desk" + std::to_string(desk); }
std::string PassWord(int desk) { return "pw-" + std::to_string(desk) + "-load"; }

// The run's number in the wakeup time's hours, minutes and seconds, on a
// date no stored row holds.
std::string WakeupText(int run)
{
    char text[32];
    std::snprintf(text, sizeof text, "12-24-2026 %02d:%02d:%02d", run / 3600, run / 60 % 60, run % 60);
    return text;
}
std::string InfoText(int desk, int run) { return "desk " + std::to_string(desk) + " run " + std::to_string(run); }

// The three rows of one run, in the order the dialog queues them.
std::vector<CtlRow> RowsOfRun(int desk, int run)
{
    return {phonetest::Expected(Maincode(desk), Operator(desk), 2, 1),
            phonetest::Expected(Maincode(desk), Operator(desk), 4, 1, WakeupText(run)),
            phonetest::Expected(Maincode(desk), Operator(desk), 7, 1, InfoText(desk, run))};
}

// What the operator of desk k types for run c. The extension list is sorted,
// so extension 80kk is the k-th item: k presses of Down from no selection.
std::vector<KeyStep> StepsOfRun(int desk, int run)
{
    std::string downs;
    for (int i = 0; i < desk; ++i)
        downs += "Down ";
    return {Keys(downs + "Tab Tab Tab"),     // the extension; past check-in and grade to the wakeup field
            Type(WakeupText(run)),
            Keys("Tab Tab Down"),            // past the message lamp; do-not-disturb "1 - 设置"
            Keys("Tab Tab Tab Tab"),         // past change-room, room password and room status
            Type(InfoText(desk, run)),
            Keys("Tab"), Type(Operator(desk)),
            Keys("Tab"), Type(PassWord(desk)),
            Keys("Return")};
}

std::string Key(const CtlRow& r)
{
    std::ostringstream os;
    os << r;
    return os.str();
}

struct DeskTally {
    int runs = 0, idok = 0, crashes = 0, hung = 0, noWindow = 0, otherEnd = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> notes;  // the first few odd ends, for the report
};

struct EngineReport {
    Engine engine;
    int desks = 0, runs = 0;
    size_t expected = 0, found = 0, lost = 0, duplicated = 0, stray = 0;
    int outOfOrderDesks = 0;
    std::vector<std::string> orderNotes;
    int boxes = 0, crashes = 0, hung = 0, noWindow = 0, otherEnd = 0;
    std::map<std::string, int> boxTitles;
    std::vector<std::string> notes;
    double seconds = 0;

    bool Passed() const
    {
        return found == expected && lost == 0 && duplicated == 0 && stray == 0 && outOfOrderDesks == 0 &&
               boxes == 0 && crashes == 0 && hung == 0 && noWindow == 0 && otherEnd == 0;
    }
};

void RunDeskLoop(int desk, int runs, const std::string& connect, const std::string& workDir, DeskTally& tally)
{
    try {
        XSession x;
        std::vector<std::string> args = ConnectFileArgs(workDir, connect);
        args.push_back("--ask-operator");
        for (int run = 1; run <= runs; ++run) {
            DeskRun r = RunDesk(x, TOLVANE_FRONTDESK, args, StepsOfRun(desk, run), workDir);
            ++tally.runs;
            tally.boxes.insert(tally.boxes.end(), r.boxes.begin(), r.boxes.end());
            std::string note;
            if (r.hung) {
                ++tally.hung;
                note = "hung";
            } else if (r.Crashed()) {
                ++tally.crashes;
                note = "crashed with signal " + std::to_string(r.signal);
            } else if (!r.windowShown) {
                ++tally.noWindow;
                note = "no dialog, exit " + std::to_string(r.exitCode);
            } else if (r.exitCode == 0 && r.stdOut == "IDOK\n") {
                ++tally.idok;
            } else {
                ++tally.otherEnd;
                note = "exit " + std::to_string(r.exitCode) + ", printed '" + r.stdOut + "'";
            }
            if (!note.empty() && tally.notes.size() < 5)
                tally.notes.push_back(Operator(desk) + " run " + std::to_string(run) + ": " + note +
                                      (r.stdErr.empty() ? "" : "; stderr: " + r.stdErr.substr(0, 6000)));
        }
    } catch (const std::exception& e) {
        tally.notes.push_back(Operator(desk) + ": " + e.what());
        ++tally.otherEnd;
    }
}

EngineReport RunEngine(Engine engine, const Options& options)
{
    EngineReport report;
    report.engine = engine;
    report.desks = options.desks;
    report.runs = options.runs;

    PhoneTestDb db(engine);
    db.AddStandardGrades();
    for (int desk = 1; desk <= options.desks; ++desk) {
        RoomRow room(Maincode(desk));
        room.check = 1;
        room.grade = 2;
        room.roomStatus = "OCI";
        db.AddRoom(room);
        db.AddOperator(Operator(desk), PassWord(desk));
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<DeskTally> tallies(static_cast<size_t>(options.desks));
    {
        std::vector<std::thread> threads;
        for (int desk = 1; desk <= options.desks; ++desk)
            threads.emplace_back(RunDeskLoop, desk, options.runs, db.Info().connect, TestDataDir(),
                                 std::ref(tallies[static_cast<size_t>(desk - 1)]));
        for (std::thread& t : threads)
            t.join();
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const DeskTally& t : tallies) {
        report.crashes += t.crashes;
        report.hung += t.hung;
        report.noWindow += t.noWindow;
        report.otherEnd += t.otherEnd;
        report.boxes += static_cast<int>(t.boxes.size());
        for (const std::string& b : t.boxes)
            ++report.boxTitles[b];
        report.notes.insert(report.notes.end(), t.notes.begin(), t.notes.end());
    }

    // Every expected row by its full content; each must be found exactly once.
    const std::vector<CtlRow> rows = db.CtlRows();
    std::map<std::string, int> expectedCount;
    for (int desk = 1; desk <= options.desks; ++desk)
        for (int run = 1; run <= options.runs; ++run)
            for (const CtlRow& r : RowsOfRun(desk, run))
                ++expectedCount[Key(r)];
    for (const auto& [key, n] : expectedCount)
        report.expected += static_cast<size_t>(n);
    std::map<std::string, int> foundCount;
    for (const CtlRow& r : rows)
        ++foundCount[Key(r)];
    for (const auto& [key, n] : expectedCount) {
        auto it = foundCount.find(key);
        const int have = it == foundCount.end() ? 0 : it->second;
        report.found += static_cast<size_t>(std::min(have, n));
        if (have < n)
            report.lost += static_cast<size_t>(n - have);
        if (have > n)
            report.duplicated += static_cast<size_t>(have - n);
    }
    for (const auto& [key, n] : foundCount)
        if (!expectedCount.count(key))
            report.stray += static_cast<size_t>(n);

    // Each desk's rows, in serialNo order, must be its runs' rows in the
    // order it confirmed them.
    for (int desk = 1; desk <= options.desks; ++desk) {
        std::vector<CtlRow> mine;
        for (const CtlRow& r : rows)
            if (r.op == Operator(desk))
                mine.push_back(r);
        std::vector<CtlRow> want;
        for (int run = 1; run <= options.runs; ++run)
            for (const CtlRow& r : RowsOfRun(desk, run))
                want.push_back(r);
        if (mine != want) {
            ++report.outOfOrderDesks;
            size_t at = 0;
            while (at < mine.size() && at < want.size() && mine[at] == want[at])
                ++at;
            std::ostringstream os;
            os << Operator(desk) << ": " << mine.size() << " rows; first difference at row " << at + 1;
            if (at < want.size())
                os << ", expected " << want[at];
            if (at < mine.size())
                os << ", found " << mine[at];
            report.orderNotes.push_back(os.str());
        }
    }
    return report;
}

void Print(const std::vector<EngineReport>& reports)
{
    std::printf("\n%-11s %-12s %8s %6s %5s %10s %6s %12s %5s %7s %4s %9s %8s\n", "engine", "desks x runs",
                "expected", "found", "lost", "duplicated", "stray", "out of order", "boxes", "crashes", "hung",
                "other end", "seconds");
    for (const EngineReport& r : reports) {
        std::string shape = std::to_string(r.desks) + " x " + std::to_string(r.runs);
        std::printf("%-11s %-12s %8zu %6zu %5zu %10zu %6zu %12d %5d %7d %4d %9d %8.1f\n", EngineName(r.engine),
                    shape.c_str(), r.expected, r.found, r.lost, r.duplicated, r.stray, r.outOfOrderDesks, r.boxes,
                    r.crashes, r.hung, r.noWindow + r.otherEnd, r.seconds);
    }
    for (const EngineReport& r : reports) {
        std::printf("%s: each desk's rows %s\n", EngineName(r.engine),
                    r.outOfOrderDesks == 0 ? "came in the order it confirmed them" : "are NOT in order:");
        for (const std::string& n : r.orderNotes)
            std::printf("  %s\n", n.c_str());
        for (const auto& [title, n] : r.boxTitles)
            std::printf("  message box '%s': %d\n", title.c_str(), n);
        for (const std::string& n : r.notes)
            std::printf("  %s\n", n.c_str());
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: tolvane_load [--engine SQLite|PostgreSQL|MariaDB]... [--desks N] [--runs M]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--engine") {
            bool known = false;
            for (Engine e : AllEngines())
                if (value == EngineName(e)) {
                    options.engines.push_back(e);
                    known = true;
                }
            if (!known)
                return Usage();
        } else if (arg == "--desks" || arg == "--runs") {
            const int n = std::atoi(value.c_str());
            if (n < 1 || (arg == "--desks" && n > 99) || n > 86399)
                return Usage();
            (arg == "--desks" ? options.desks : options.runs) = n;
        } else {
            return Usage();
        }
    }
    if (options.engines.empty())
        options.engines = AllEngines();

    std::vector<EngineReport> reports;
    bool passed = true;
    for (Engine engine : options.engines) {
        std::printf("%s: %d desks x %d confirmations...\n", EngineName(engine), options.desks, options.runs);
        std::fflush(stdout);
        try {
            reports.push_back(RunEngine(engine, options));
            passed = passed && reports.back().Passed();
        } catch (const CDBException& e) {
            std::printf("%s: %s\n", EngineName(engine), e.m_strError.GetString());
            passed = false;
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", EngineName(engine), e.what());
            passed = false;
        }
    }
    Print(reports);
    std::printf("%s\n", passed ? "PASSED" : "FAILED");
    return passed ? 0 : 1;
}
