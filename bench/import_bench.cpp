// tolvane_import_bench: `phonedb import` of a 100,000-room CSV file (with
// its four grades in the same run, as the rooms' grades must be known) next
// to the engine's own bulk loader reading the same rooms file: sqlite3's
// .import, psql's \copy (COPY ... FROM STDIN) and mariadb's LOAD DATA LOCAL
// INFILE, each into a fresh phoneRoom. The two run in turns, three rounds per
// engine, the order swapped every round; the medians, their ratio and
// phonedb's peak memory (its largest resident set) are reported, with the
// targets (the ratio at most 2.5, 4 on PostgreSQL) and each goal's line
// for the summary (TOLVANE_GOALS_OUT).
//
//   tolvane_import_bench [ROWS] [--memory-only]
//
// --memory-only runs phonedb once per engine and reports its peak memory
// alone, against its target of 30 MB (for 1,000,000 rooms, whose plain
// loads take long: make bench-large).
#include "GoalsOut.h"
#include "ToolRun.h"
#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace tolvane::test;
using namespace bench;

namespace {

const char kColumns[] = "Maincode,Room,CheckStatus,GradeStatus,KeyStatus,Keyword,DNDStatus,MWStatus,WakeupStatus,"
                        "WakeupTime,RoomStatus,InRoom,DateTime";

// A hotel's rooms as a property system exports them, in no particular order.
std::string WriteRooms(const std::string& path, int nRows)
{
    static const char* const kStatus[] = {"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A"};
    std::vector<int> order(static_cast<size_t>(nRows));
    for (int i = 0; i < nRows; ++i)
        order[static_cast<size_t>(i)] = i;
    std::mt19937 rng(4711);
    std::shuffle(order.begin(), order.end(), rng);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kColumns << "\n";
    for (int i : order) {
        const bool in = i % 3 != 0;
        const bool wake = i % 7 == 0;
        out << (100000 + i) << ",\"" << (i / 100) << "楼 " << i % 100 << "号\"," << in << "," << 1 + i % 4 << ","
            << (i % 11 == 0) << "," << (i % 11 == 0 ? std::to_string(1000 + i % 9000) : "") << "," << (i % 13 == 0)
            << "," << (i % 5 == 0) << "," << wake << "," << (wake ? "2024-05-07 06:30:00" : "") << ","
            << kStatus[i % 10] << "," << in << ",2024-05-06 14:30:00\n";
    }
    return path;
}

std::string WriteGrades(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "phoneGrade,Description\n1,1 - 内线\n2,2 - 市话\n3,3 - 国内长途\n4,4 - 国际长途\n";
    return path;
}

long Count(const TestDatabase& tdb)
{
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    struct CCount : CRecordset {
        explicit CCount(CDatabase* p) : CRecordset(p) { m_nFields = 1; }
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            pFX->SetFieldType(CFieldExchange::outputColumn);
            RFX_Long(pFX, "[n]", m_n);
        }
        long m_n = 0;
    } set(&db);
    set.Open(CRecordset::forwardOnly, "SELECT COUNT(*) FROM [dbo].[phoneRoom]");
    long n = set.m_n;
    set.Close();
    return n;
}

// The engine's own loader, as an administrator would run it.
std::string PlainLoad(const TestDatabase& tdb, const std::string& csv)
{
    switch (tdb.engine) {
    case Engine::SQLite:
        return "sqlite3 " + ShellQuoted(tdb.name) + " -cmd '.mode csv' " +
               ShellQuoted(".import --skip 1 " + csv + " phoneRoom");
    case Engine::PostgreSQL:
        // The password goes by the environment, as psql reads it.
        setenv("PGPASSWORD", tdb.password.c_str(), 1);
        return "psql -q -h 127.0.0.1 -p " + std::to_string(tdb.port) + " -U postgres -d " + tdb.name + " -c " +
               ShellQuoted("\\copy dbo.phoneRoom (" + std::string(kColumns) + ") FROM '" + csv +
                           "' WITH (FORMAT csv, HEADER true)");
    case Engine::MariaDB:
        setenv("MYSQL_PWD", tdb.password.c_str(), 1);
        return "mariadb --local-infile=1 -h 127.0.0.1 -P " + std::to_string(tdb.port) + " -u tolvane " + tdb.name +
               " -e " +
               ShellQuoted(
                   "LOAD DATA LOCAL INFILE '" + csv +
                   "' INTO TABLE phoneRoom CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY "
                   "'\"' LINES TERMINATED BY '\\n' IGNORE 1 LINES (Maincode, Room, CheckStatus, GradeStatus, "
                   "KeyStatus, Keyword, DNDStatus, MWStatus, WakeupStatus, @wakeup, RoomStatus, InRoom, DateTime) "
                   "SET WakeupTime = NULLIF(@wakeup, '')");
    }
    return std::string();
}

// The import's time may be this many times the engine's own loader's:
// COPY is PostgreSQL's own protocol, which no ODBC driver speaks.
double RatioTarget(Engine engine)
{
    return engine == Engine::PostgreSQL ? 4.0 : 2.5;
}

// Peak memory of an import at any size, in MB.
constexpr double kPeakMbTarget = 30;

} // namespace

int main(int argc, char** argv)
{
    int nRows = 100000;
    bool bMemoryOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--memory-only")
            bMemoryOnly = true;
        else
            nRows = std::atoi(argv[i]);
    }
    const std::string csv = WriteRooms(TestDataDir() + "/rooms.csv", nRows);
    const std::string grades = WriteGrades(TestDataDir() + "/grades.csv");
    std::printf("%d rooms, %s\n", nRows, csv.c_str());
    // Its progress lines (and any message) go to a file the failed command names.
    const std::string log = TestDataDir() + "/import.log";
    auto toolCommand = [&](const TestDatabase& tdb) {
        return "TOLVANE_CONNECT=" + ShellQuoted(tdb.connect) + " exec " PHONEDB_EXE " import grades " +
               ShellQuoted(grades) + " rooms " + ShellQuoted(csv) + " >/dev/null 2>" + ShellQuoted(log);
    };
    if (bMemoryOnly) {
        std::printf("%-11s %14s %16s %8s\n", "engine", "phonedb (s)", "peak memory (MB)", "target");
        for (Engine engine : AllEngines()) {
            TestDatabase tdb = CreateTestDatabase(engine);
            long peak = 0;
            const double s = RunSeconds(toolCommand(tdb), &peak);
            if (Count(tdb) != nRows) {
                std::fprintf(stderr, "import_bench: phonedb loaded %ld rows, not %d\n", Count(tdb), nRows);
                return 1;
            }
            const double mb = peak / 1024.0;
            const bool bMet = mb <= kPeakMbTarget;
            std::printf("%-11s %14.2f %16.1f %8s %s\n", EngineName(engine), s, mb,
                        ("<= " + Fixed(kPeakMbTarget, 0)).c_str(), bMet ? "met" : "NOT MET");
            std::fflush(stdout);
            AppendGoalLine("import peak memory", std::string(EngineName(engine)) + ", " + CountText(nRows) + " rooms",
                           Fixed(mb, 1) + " MB", "<= " + Fixed(kPeakMbTarget, 0) + " MB", bMet);
        }
        StopServers();
        return 0;
    }
    std::printf("%-11s %14s %14s %8s %8s %16s\n", "engine", "phonedb (s)", "plain (s)", "ratio", "target",
                "peak memory (MB)");
    for (Engine engine : AllEngines()) {
        std::vector<double> tool, plain;
        long peak = 0;
        for (int round = 0; round < 3; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool bTool = (turn == 0) == (round % 2 == 0);
                TestDatabase tdb = CreateTestDatabase(engine);
                long runPeak = 0;
                double s = bTool ? RunSeconds(toolCommand(tdb), &runPeak) : RunSeconds(PlainLoad(tdb, csv));
                peak = std::max(peak, runPeak);
                if (Count(tdb) != nRows) {
                    std::fprintf(stderr, "import_bench: %s loaded %ld rows, not %d\n", bTool ? "phonedb" : "plain",
                                 Count(tdb), nRows);
                    return 1;
                }
                (bTool ? tool : plain).push_back(s);
            }
        }
        const SideBySideTimes times = Summarize(tool, plain);
        const double ratio = times.ratio;
        const double target = RatioTarget(engine);
        const bool bMet = ratio <= target;
        std::printf("%-11s %14.2f %14.2f %7.2fx %8s %16.1f %s\n", EngineName(engine), times.tool, times.plain, ratio,
                    ("<= " + Fixed(target, 1) + "x").c_str(), peak / 1024.0, bMet ? "met" : "NOT MET");
        std::fflush(stdout);
        AppendGoalLine("import", std::string(EngineName(engine)) + ", " + CountText(nRows) + " rooms",
                       RatioWithSpread(ratio, times.lowest, times.highest), "<= " + Fixed(target, 1), bMet);
    }
    StopServers();
    return 0;
}
