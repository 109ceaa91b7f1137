// tolvane_rows_bench: `phonedb rows` over a queue of ROWS rows (100,000 by
// default; make bench-large: 1,000,000) next to the engine's own client
// printing the same rows in the same order and format: sqlite3 in its list
// mode with tabs, psql unaligned with tabs and no header or footer, mariadb
// in its batch mode without column names. Both
// write to a file. The output of the two is compared once, byte for byte;
// then they run in turns, five rounds per engine, the order swapped every
// round, and the medians, their ratio against the target of 1.5 and each
// goal's line for the summary (TOLVANE_GOALS_OUT) are reported.
//
//   tolvane_rows_bench [ROWS]
#include "GoalsOut.h"
#include "ToolRun.h"
#include "tests/support/DbServers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tolvane::test;
using namespace bench;

namespace {

const char kColumns[] = "serialNo, maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, "
                        "reserve2";
constexpr double kRatioTarget = 1.5;
constexpr int kRounds = 5;

// The rows a busy hotel's queue holds after a while: finished rows of every
// command, some with a time in the comment, Chinese and Latin operators.
// The engine's own client fills them (the audit trigger left out: it is not
// what is listed) and, on PostgreSQL, gathers the table's statistics, as
// autovacuum does within a minute of a large change: without them the
// planner reads and sorts the whole table for every block of rows.
std::string FillCommand(const TestDatabase& tdb, int nRows)
{
    const std::string n = std::to_string(nRows);
    if (tdb.engine == Engine::SQLite)
        return "sqlite3 " + ShellQuoted(tdb.name) + " " +
               ShellQuoted("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + n +
                           ") INSERT INTO phoneCtrl (" + kColumns +
                           ") SELECT x, printf('8%05d', x % 20000), 1 + x % 13, 2, x % 3, '', CASE WHEN x % 4 = 0 "
                           "THEN '05-07-2024 06:30:00' ELSE '' END, CASE WHEN x % 2 = 0 THEN '王前台' ELSE "
                           "'desk2' END, '', '2024-05-06 14:30:00' FROM n");
    const std::string select = std::string("SELECT x, ") +
                               (tdb.engine == Engine::MariaDB ? "CONCAT('8', LPAD(x % 20000, 5, '0'))"
                                                              : "'8' || lpad((x % 20000)::text, 5, '0')") +
                               ", 1 + x % 13, 2, x % 3, '', CASE WHEN x % 4 = 0 THEN '05-07-2024 06:30:00' ELSE '' "
                               "END, CASE WHEN x % 2 = 0 THEN '王前台' ELSE 'desk2' END, '', '2024-05-06 14:30:00'";
    if (tdb.engine == Engine::MariaDB) {
        // Counted with digits (a recursive query stops at 1,000 rows); the
        // trigger's audit rows are not what is listed.
        setenv("MYSQL_PWD", tdb.password.c_str(), 1);
        const std::string digits = "(SELECT 0 v UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL "
                                   "SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL "
                                   "SELECT 8 UNION ALL SELECT 9)";
        std::string from = "(SELECT 1";
        for (int p = 1, k = 0; p < nRows; p *= 10, ++k)
            from += " + " + std::to_string(p) + " * d" + std::to_string(k) + ".v";
        from += " AS x FROM ";
        for (int p = 1, k = 0; p < nRows; p *= 10, ++k)
            from += (k ? ", " : "") + digits + " d" + std::to_string(k);
        from += ") n WHERE x <= " + n;
        return "mariadb -h 127.0.0.1 -P " + std::to_string(tdb.port) + " -u tolvane " + tdb.name + " -e " +
               ShellQuoted("DROP TRIGGER IF EXISTS phoneCtrl_audit; INSERT INTO "
                           "phoneCtrl (" +
                           std::string(kColumns) + ") " + select + " FROM " + from + "; ANALYZE TABLE phoneCtrl") +
               " >/dev/null";
    }
    setenv("PGPASSWORD", tdb.password.c_str(), 1);
    return "psql -q -X -h 127.0.0.1 -p " + std::to_string(tdb.port) + " -U postgres -d " + tdb.name + " -c " +
           ShellQuoted("SET session_replication_role = replica; INSERT INTO dbo.phoneCtrl (" + std::string(kColumns) +
                       ") SELECT x, '8' || lpad((x % 20000)::text, 5, '0'), 1 + x % 13, 2, x % 3, '', CASE WHEN x "
                       "% 4 = 0 THEN '05-07-2024 06:30:00' ELSE '' END, CASE WHEN x % 2 = 0 THEN '王前台' ELSE "
                       "'desk2' END, '', '2024-05-06 14:30:00' FROM generate_series(1, " +
                       n + ") AS x; ANALYZE dbo.phoneCtrl");
}

// The engine's own client printing the queue as phonedb rows does.
std::string PlainCommand(const TestDatabase& tdb, const std::string& out)
{
    const std::string select = "SELECT " + std::string(kColumns) + " FROM " +
                               (tdb.engine == Engine::PostgreSQL ? "dbo.phoneCtrl" : "phoneCtrl") +
                               " ORDER BY serialNo";
    if (tdb.engine == Engine::SQLite)
        return "sqlite3 -list -separator \"$(printf '\\t')\" " + ShellQuoted(tdb.name) + " " + ShellQuoted(select) +
               " >" + ShellQuoted(out);
    if (tdb.engine == Engine::MariaDB)
        // Batch mode: tab-separated, no column names; tabs, line ends and
        // backslashes in a text written as phonedb writes them.
        return "mariadb -B -N -h 127.0.0.1 -P " + std::to_string(tdb.port) + " -u tolvane " + tdb.name + " -e " +
               ShellQuoted(select) + " >" + ShellQuoted(out);
    return "psql -q -X -A -t -F \"$(printf '\\t')\" -h 127.0.0.1 -p " + std::to_string(tdb.port) + " -U postgres -d " +
           tdb.name + " -c " + ShellQuoted(select) + " >" + ShellQuoted(out);
}

std::string ToolCommand(const TestDatabase& tdb, const std::string& out)
{
    return "TOLVANE_CONNECT=" + ShellQuoted(tdb.connect) + " exec " PHONEDB_EXE " rows >" + ShellQuoted(out);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line where two outputs differ, for the message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    const size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    auto line = [&](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
    return "phonedb: \"" + line(a) + "\"\n  plain:   \"" + line(b) + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    const int nRows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string toolOut = TestDataDir() + "/rows-phonedb.tsv", plainOut = TestDataDir() + "/rows-plain.tsv";
    std::printf("phonedb rows over %d rows, next to the engine's own client\n", nRows);
    std::printf("%-11s %14s %14s %8s %8s %s\n", "engine", "phonedb (s)", "plain (s)", "ratio", "target", "");
    for (Engine engine : {Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB}) {
        TestDatabase tdb = CreateTestDatabase(engine);
        RunSeconds(FillCommand(tdb, nRows));
        std::vector<double> tool, plain;
        for (int round = 0; round < kRounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool bTool = (turn == 0) == (round % 2 == 0);
                (bTool ? tool : plain)
                    .push_back(RunSeconds(bTool ? ToolCommand(tdb, toolOut) : PlainCommand(tdb, plainOut)));
            }
            if (round == 0) {
                const std::string a = ReadAll(toolOut), b = ReadAll(plainOut);
                if (a != b || std::count(a.begin(), a.end(), '\n') != nRows) {
                    std::fprintf(stderr, "rows_bench: %s: the outputs differ (%zu and %zu bytes)\n  %s\n",
                                 EngineName(engine), a.size(), b.size(), FirstDifference(a, b).c_str());
                    return 1;
                }
            }
        }
        std::remove(toolOut.c_str());
        std::remove(plainOut.c_str());
        const SideBySideTimes times = Summarize(tool, plain);
        const double ratio = times.ratio;
        const bool bMet = ratio <= kRatioTarget;
        std::printf("%-11s %14.2f %14.2f %7.2fx %8s %s\n", EngineName(engine), times.tool, times.plain, ratio,
                    ("<= " + Fixed(kRatioTarget, 1) + "x").c_str(), bMet ? "met" : "NOT MET");
        std::fflush(stdout);
        AppendGoalLine("phonedb rows", std::string(EngineName(engine)) + ", " + CountText(nRows) + " rows",
                       RatioWithSpread(ratio, times.lowest, times.highest), "<= " + Fixed(kRatioTarget, 1), bMet);
    }
    StopServers();
    return 0;
}
