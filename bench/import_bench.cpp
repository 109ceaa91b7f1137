// tolvane_import_bench: `phonedb import rooms` of a 100,000-room CSV file
// next to the engine's own bulk loader reading the same file: sqlite3's
// .import, psql's \copy (COPY ... FROM STDIN) and mariadb's LOAD DATA LOCAL
// INFILE, each into a fresh phoneRoom. The two run in turns, three rounds per
// engine, the order swapped every round; the medians and their ratio are
// reported.
//
//   tolvane_import_bench [ROWS]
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

double Seconds(const std::string& command)
{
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
    const int nRows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string csv = WriteRooms(TestDataDir() + "/rooms.csv", nRows);
    std::printf("%d rooms, %s\n", nRows, csv.c_str());
    std::printf("%-11s %14s %14s %8s\n", "engine", "phonedb (s)", "plain (s)", "ratio");
    for (Engine engine : AllEngines()) {
        std::vector<double> tool, plain;
        for (int round = 0; round < 3; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool bTool = (turn == 0) == (round % 2 == 0);
                TestDatabase tdb = CreateTestDatabase(engine);
                std::string conn = tdb.connect;
                double s = bTool ? Seconds("TOLVANE_CONNECT=" + Quoted(conn) + " " PHONEDB_EXE " import rooms " +
                                           Quoted(csv) + " >/dev/null")
                                 : Seconds(PlainLoad(tdb, csv));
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
        std::printf("%-11s %14.2f %14.2f %7.1fx\n", EngineName(engine), tool[1], plain[1], tool[1] / plain[1]);
        std::fflush(stdout);
    }
    StopServers();
    return 0;
}
