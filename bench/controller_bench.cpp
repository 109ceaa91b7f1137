// tolvane_controller_bench: how fast phonectl carries queued rows out to the
// exchange, next to how fast a desk program can append them at all.
//
//   PlainInsert/<engine>  rows appended to phoneCtrl one statement each, as
//                         the desk appends them: plain ODBC, a prepared
//                         INSERT with bound values, auto-commit.
//   QueueToLink/<engine>  rows queued at once, then the time until phonectl
//                         (the real program, over a real link on 127.0.0.1
//                         to the simulated exchange) has sent every one and
//                         the exchange has read it.
//
// Both take the same realistic rows: the nine command codes as desks write
// them, over 200 extensions, shuffled. The two run interleaved and repeated
// (random interleaving), so the ratio of their rows per second is measured
// side by side in one run.
#include "bench/PlainOdbc.h"
#include "bench/SideBySide.h"
#include "tests/support/DbServers.h"
#include "tests/support/Process.h"
#include "tools/fias-exchange/Exchange.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <thread>

using namespace tolvane::test;

namespace {

constexpr int kRows = 2000;
constexpr int kExtensions = 200;

struct Row {
    std::string maincode;
    int nCommand;
    int nNewStatus;
    std::string comment;
};

std::vector<Row> RealisticRows()
{
    std::mt19937 random(20261223);
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        std::string ext = std::to_string(8000 + i % kExtensions);
        switch (i % 9) {
        case 0: rows.push_back({ext, 0, static_cast<int>(i % 2), ""}); break;
        case 1: rows.push_back({ext, 1, 1 + i % 4, ""}); break;
        case 2: rows.push_back({ext, 2, static_cast<int>(i % 2), ""}); break;
        case 3: rows.push_back({ext, 3, static_cast<int>(i % 2), ""}); break;
        case 4: rows.push_back({ext, 12, 1 + i % 8, ""}); break;
        case 5: rows.push_back({ext, 4, 0, "05/0" + std::to_string(1 + i % 9) + "/2027 06:30:00"}); break;
        case 6: rows.push_back({ext, 7, 0, "请送早餐 " + std::to_string(i)}); break;
        case 7: rows.push_back({ext, 5, 1, "2468"}); break;
        default: rows.push_back({ext, 6, 0, std::to_string(8000 + (i + 1) % kExtensions)}); break;
        }
    }
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

void Exec(bench::PlainConnection& c, const std::string& sql)
{
    bench::PlainStatement s(c);
    bench::Ok(SQLExecDirect(s.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, s.h, sql.c_str());
}

std::string Table(Engine engine, const char* name)
{
    return std::string(engine == Engine::PostgreSQL ? "dbo." : "") + name;
}

// The INSERT a desk program writes, bound and run once per row, each on its own.
void InsertRows(bench::PlainConnection& c, const std::string& table, const std::vector<Row>& rows)
{
    bench::PlainStatement s(c);
    std::string sql = "INSERT INTO " + table +
                      " (maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, reserve2)"
                      " VALUES (?, ?, 1, ?, '', ?, 'desk', '', '')";
    bench::Ok(SQLPrepare(s.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT,
              s.h, "SQLPrepare");
    char maincode[256], comment[1024];
    SQLSMALLINT command = 0, newStatus = 0;
    SQLLEN nMain = SQL_NTS, nComment = SQL_NTS;
    bench::Ok(SQLBindParameter(s.h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, maincode, sizeof maincode,
                               &nMain), SQL_HANDLE_STMT, s.h, "bind");
    bench::Ok(SQLBindParameter(s.h, 2, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &command, 0, nullptr),
              SQL_HANDLE_STMT, s.h, "bind");
    bench::Ok(SQLBindParameter(s.h, 3, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &newStatus, 0, nullptr),
              SQL_HANDLE_STMT, s.h, "bind");
    bench::Ok(SQLBindParameter(s.h, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, comment, sizeof comment,
                               &nComment), SQL_HANDLE_STMT, s.h, "bind");
    for (const Row& row : rows) {
        std::snprintf(maincode, sizeof maincode, "%s", row.maincode.c_str());
        std::snprintf(comment, sizeof comment, "%s", row.comment.c_str());
        command = static_cast<SQLSMALLINT>(row.nCommand);
        newStatus = static_cast<SQLSMALLINT>(row.nNewStatus);
        bench::Ok(SQLExecute(s.h), SQL_HANDLE_STMT, s.h, "SQLExecute");
    }
}

// All rows in one transaction, so that they are queued at one moment.
void QueueAtOnce(bench::PlainConnection& c, const std::string& table, const std::vector<Row>& rows)
{
    bench::Ok(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, c.dbc, "autocommit off");
    InsertRows(c, table, rows);
    bench::Ok(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT), SQL_HANDLE_DBC, c.dbc, "commit");
    bench::Ok(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
              SQL_HANDLE_DBC, c.dbc, "autocommit on");
}

long Count(bench::PlainConnection& c, const std::string& sql)
{
    bench::PlainStatement s(c);
    bench::Ok(SQLExecDirect(s.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, s.h, sql.c_str());
    SQLINTEGER n = 0;
    SQLLEN ind = 0;
    bench::Ok(SQLFetch(s.h), SQL_HANDLE_STMT, s.h, "SQLFetch");
    bench::Ok(SQLGetData(s.h, 1, SQL_C_SLONG, &n, 0, &ind), SQL_HANDLE_STMT, s.h, "SQLGetData");
    return n;
}

// One engine's database, exchange and running phonectl, kept for the run.
struct Setup {
    TestDatabase tdb;
    std::unique_ptr<bench::PlainConnection> conn;
    std::unique_ptr<fias::CExchange> exchange;
    Child controller;
    std::vector<Row> rows = RealisticRows();

    explicit Setup(Engine engine) : tdb(CreateTestDatabase(engine))
    {
        conn = std::make_unique<bench::PlainConnection>(tdb.connect);
        for (int i = 0; i < kExtensions; ++i)
            Exec(*conn, "INSERT INTO " + Table(engine, "phoneRoom") +
                            " (Maincode, Room, CheckStatus, GradeStatus, RoomStatus) VALUES ('" +
                            std::to_string(8000 + i) + "', '" + std::to_string(100 + i) + "', 1, 2, 'OCI')");
        Exec(*conn, "CREATE TABLE " + Table(engine, "phoneCtrlPlain") + " (serialNo " +
                        (engine == Engine::SQLite       ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                         : engine == Engine::PostgreSQL ? "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                                        : "INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY") +
                        ", maincode VARCHAR(255), command SMALLINT NOT NULL DEFAULT 0,"
                        " process SMALLINT NOT NULL DEFAULT 0, newStatus SMALLINT NOT NULL DEFAULT 0,"
                        " toMaincode VARCHAR(255), comment VARCHAR(255), operator VARCHAR(255),"
                        " reserve1 VARCHAR(255), reserve2 VARCHAR(255))");
        fias::ExchangeOptions options;
        options.bResyncOnStart = false;
        exchange = std::make_unique<fias::CExchange>(options);
        const std::string config = TestDataDir() + "/bench-phonectl-" + EngineName(engine) + ".conf";
        {
            std::ofstream out(config);
            out << "connect = " << tdb.connect << "\nexchange = 127.0.0.1:" << exchange->Port()
                << "\npoll_interval_ms = 10\nbatch_rows = 100\ndesk_locale = C\n";
        }
        chmod(config.c_str(), 0600);
        controller = Child({PHONECTL_EXE, "--config", config}, SpawnOptions());
        exchange->WaitFor([&] { return exchange->LinksUp() == 1; }, std::chrono::seconds(20));
    }
    ~Setup()
    {
        controller.Kill(SIGTERM);
        controller.Wait();
    }
};

Setup& For(Engine engine)
{
    static std::map<Engine, std::unique_ptr<Setup>> setups;
    auto& p = setups[engine];
    if (!p)
        p = std::make_unique<Setup>(engine);
    return *p;
}

void PlainInsert(benchmark::State& state, Engine engine)
{
    // A table of the same columns, so that the running controller leaves
    // these rows alone.
    Setup& s = For(engine);
    const std::string plain = Table(engine, "phoneCtrlPlain");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        InsertRows(*s.conn, plain, s.rows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void QueueToLink(benchmark::State& state, Engine engine)
{
    Setup& s = For(engine);
    const std::string ctl = Table(engine, "phoneCtrl");
    const std::string queued = "SELECT COUNT(*) FROM " + ctl + " WHERE process = 1";
    for (auto _ : state) {
        size_t nBefore = s.exchange->Records().size();
        QueueAtOnce(*s.conn, ctl, s.rows);
        auto start = std::chrono::steady_clock::now();
        while (Count(*s.conn, queued) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (s.exchange->Records().size() <= nBefore)
            state.SkipWithError("the exchange received nothing");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK_CAPTURE(PlainInsert, SQLite, Engine::SQLite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueToLink, SQLite, Engine::SQLite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainInsert, PostgreSQL, Engine::PostgreSQL)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueToLink, PostgreSQL, Engine::PostgreSQL)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    // Side by side: each pair repeated, in random interleaving.
    bench::InitializeSideBySide(&argc, argv, 3);
    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d rows a run\n", kRows);
    for (const char* pszEngine : {"SQLite", "PostgreSQL"}) {
        const std::string engine = pszEngine;
        // Times of the same rows: the inverse of the rows-a-second ratio.
        const double ratio = reporter.Ratio("median", "PlainInsert/" + engine, "QueueToLink/" + engine);
        if (ratio > 0)
            std::printf("rows a second to the link / rows a second appended = %.2f on %s (median)\n", ratio,
                        engine.c_str());
    }
    StopServers();
    return 0;
}
