// tolvane_import_bench: `phonedb import` of a 100,000-room CSV file (with
// its four grades in the same run, as the rooms' grades must be known) next
// to the engine's own bulk loader reading the same rooms file: sqlite3's
// .import, psql's \copy (COPY ... FROM STDIN) and mariadb's LOAD DATA LOCAL
// INFILE, each into a fresh phoneRoom. The two run in turns, three rounds per
// engine, the order swapped every round; the medians, their ratio and
// phonedb's peak memory (its largest resident set) are reported.
//
//   tolvane_import_bench [ROWS] [--memory-only]
//
// --memory-only runs phonedb once per engine and reports its peak memory
// alone (for 1,000,000 rooms, whose plain loads take long).
#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace tolvane::test;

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

// The value of a connection string's attribute.
std::string Attribute(const std::string& conn, const std::string& key)
{
    size_t at = conn.find(key + "=");
    if (at == std::string::npos)
        return std::string();
    at += key.size() + 1;
    return conn.substr(at, conn.find(';', at) - at);
}

std::string WriteGrades(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "phoneGrade,Description\n1,1 - 内线\n2,2 - 市话\n3,3 - 国内长途\n4,4 - 国际长途\n";
    return path;
}

// Runs a command through the shell; its time, and its peak resident set in
// kB in *pPeakKb.
double Seconds(const std::string& command, long* pPeakKb = nullptr)
{
    if (pPeakKb) {
        const auto start = std::chrono::steady_clock::now();
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            std::fprintf(stderr, "import_bench: cannot run %s\n", command.c_str());
            std::exit(1);
        }
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "import_bench: failed (%d): %s\n", status, command.c_str());
            std::exit(1);
        }
        *pPeakKb = usage.ru_maxrss;
        return s;
    }

    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "import_bench: failed (%d): %s\n", rc, command.c_str());
        std::exit(1);
    }
    return s;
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

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The engine's own loader, as an administrator would run it.
std::string PlainLoad(const TestDatabase& tdb, const std::string& csv)
{
    switch (tdb.engine) {
    case Engine::SQLite:
        return "sqlite3 " + Quoted(tdb.name) + " -cmd '.mode csv' " + Quoted(".import --skip 1 " + csv + " phoneRoom");
    case Engine::PostgreSQL:
        // The password goes by the environment, as psql reads it.
        setenv("PGPASSWORD", tdb.password.c_str(), 1);
        return "psql -q -h 127.0.0.1 -p " + Attribute(tdb.connect, "Port") + " -U postgres -d " + tdb.name +
               " -c " +
               Quoted("\\copy dbo.phoneRoom (" + std::string(kColumns) + ") FROM '" + csv +
                      "' WITH (FORMAT csv, HEADER true)");
    case Engine::MariaDB:
        setenv("MYSQL_PWD", tdb.password.c_str(), 1);
        return "mariadb --local-infile=1 -h 127.0.0.1 -P " + Attribute(tdb.connect, "Port") + " -u tolvane " +
               tdb.name + " -e " +
               Quoted("LOAD DATA LOCAL INFILE '" + csv +
                      "' INTO TABLE phoneRoom CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY "
                      "'\"' LINES TERMINATED BY '\\n' IGNORE 1 LINES (Maincode, Room, CheckStatus, GradeStatus, "
                      "KeyStatus, Keyword, DNDStatus, MWStatus, WakeupStatus, @wakeup, RoomStatus, InRoom, DateTime) "
                      "SET WakeupTime = NULLIF(@wakeup, '')");
    }
    return std::string();
}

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
    auto toolCommand = [&](const TestDatabase& tdb) {
        return "TOLVANE_CONNECT=" + Quoted(tdb.connect) + " exec " PHONEDB_EXE " import grades " + Quoted(grades) +
               " rooms " + Quoted(csv) + " >/dev/null";
    };
    if (bMemoryOnly) {
        std::printf("%-11s %14s %16s\n", "engine", "phonedb (s)", "peak memory (MB)");
        for (Engine engine : AllEngines()) {
            TestDatabase tdb = CreateTestDatabase(engine);
            long peak = 0;
            const double s = Seconds(toolCommand(tdb), &peak);
            if (Count(tdb) != nRows) {
                std::fprintf(stderr, "import_bench: phonedb loaded %ld rows, not %d\n", Count(tdb), nRows);
                return 1;
            }
            std::printf("%-11s %14.2f %16.1f\n", EngineName(engine), s, peak / 1024.0);
            std::fflush(stdout);
        }
        StopServers();
        return 0;
    }
    std::printf("%-11s %14s %14s %8s %16s\n", "engine", "phonedb (s)", "plain (s)", "ratio", "peak memory (MB)");
    for (Engine engine : AllEngines()) {
        std::vector<double> tool, plain;
        long peak = 0;
        for (int round = 0; round < 3; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool bTool = (turn == 0) == (round % 2 == 0);
                TestDatabase tdb = CreateTestDatabase(engine);
                long runPeak = 0;
                double s = bTool ? Seconds(toolCommand(tdb), &runPeak) : Seconds(PlainLoad(tdb, csv));
                peak = std::max(peak, runPeak);
                if (Count(tdb) != nRows) {
                    std::fprintf(stderr, "import_bench: %s loaded %ld rows, not %d\n", bTool ? "phonedb" : "plain",
                                 Count(tdb), nRows);
                    return 1;
                }
                (bTool ? tool : plain).push_back(s);
            }
        }
        std::sort(tool.begin(), tool.end());
        std::sort(plain.begin(), plain.end());
        std::printf("%-11s %14.2f %14.2f %7.2fx %16.1f\n", EngineName(engine), tool[1], plain[1], tool[1] / plain[1],
                    peak / 1024.0);
        std::fflush(stdout);
    }
    StopServers();
    return 0;
}
