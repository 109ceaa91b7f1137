// tolvane_controller_bench: how fast phonectl carries queued rows out to the
// exchange, next to a plain program doing the least of that work, and how
// long a desk's row takes from its commit to the exchange.
//
//   PlainInsert/<engine>  rows appended to phoneCtrl one statement each, as
//                         the desk appends them: plain ODBC, a prepared
//                         INSERT with bound values, auto-commit.
//   PlainLink/<engine>    the plain program a user would write to carry the
//                         queue: it selects up to 100 queued rows in serial
//                         order (one block fetch), writes their records to
//                         a socket to a simulated exchange in one write,
//                         and marks the batch sent with one UPDATE, until no
//                         row is queued.
//   QueueToLink/<engine>  the same rows queued at once, then the time until
//                         phonectl (the real program, with its default
//                         settings, over a real link on 127.0.0.1 to the
//                         simulated exchange, strict profile) has sent and
//                         marked every one.
//
// The throughput of both is timed from the moment their exchange read the
// first record to the moment every row is marked: phonectl finds rows only
// when it next looks at the queue (every poll interval when idle), and the
// time it takes to look is its latency, measured apart below. The time from
// the commit, that wait included, is printed beside it.
//
// All take the same realistic rows: the nine command codes as desks write
// them, over 200 extensions, shuffled. They run interleaved and repeated
// (random interleaving), so the ratios of their rows per second are
// measured side by side in one run.
//
// After them, the latency from a desk's commit (its INSERT returned, in
// auto-commit) to the moment the exchange has read the record's last byte,
// median and 99th percentile, at an idle queue (one row at a time, at
// random moments of the poll cycle) and while other desks queue 50 rows a
// second; the target is the poll interval plus 50 ms.
//
// Each goal's line also goes to the summary of every benchmark
// (bench/GoalsOut.h: with TOLVANE_GOALS_OUT naming a file).
#include "bench/GoalsOut.h"
#include "bench/PlainOdbc.h"
#include "bench/SideBySide.h"
#include "tests/support/DbServers.h"
#include "tests/support/Process.h"
#include "tools/fias-exchange/Exchange.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <map>
#include <memory>
#include <random>
#include <thread>

using namespace tolvane::test;

namespace {

constexpr int kRows = 2000;
constexpr int kExtensions = 200;
// phonectl's poll interval here, and the latency target built on it.
constexpr int kPollMs = 200;
constexpr int kLatencySlackMs = 50;
constexpr int kIdleSamples = 60;
constexpr int kLoadRowsPerSecond = 50;
constexpr int kLoadSeconds = 6;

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

// ---------------------------------------------------------------- the plain program

// A TCP connection to 127.0.0.1:port.
int ConnectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect to the exchange: " + std::string(std::strerror(errno)));
    return fd;
}

// One row's record as a plain program formats it: the record type and
// fields for the command, the extension, the date and time of sending.
void AppendRecord(std::string& out, const char* maincode, int command, int newStatus, const char* comment,
                  const char* stamp)
{
    char body[600];
    switch (command) {
    case 0: std::snprintf(body, sizeof body, "%s|RN%s|GSN|%s", newStatus ? "GI" : "GO", maincode, stamp); break;
    case 1: std::snprintf(body, sizeof body, "RE|RN%s|CS%d|%s", maincode, newStatus - 1, stamp); break;
    case 2: std::snprintf(body, sizeof body, "RE|RN%s|DN%d|%s", maincode, newStatus, stamp); break;
    case 3: std::snprintf(body, sizeof body, "RE|RN%s|ML%d|%s", maincode, newStatus, stamp); break;
    case 4: std::snprintf(body, sizeof body, "WR|RN%s|%s", maincode, stamp); break;
    case 6: std::snprintf(body, sizeof body, "GC|RN%s|RO%s|%s", comment, maincode, stamp); break;
    case 7: std::snprintf(body, sizeof body, "XL|RN%s|MT%s|%s", maincode, comment, stamp); break;
    case 12: std::snprintf(body, sizeof body, "RE|RN%s|RS%d|%s", maincode, newStatus, stamp); break;
    default: return;  // no record carries it
    }
    out += '\x02';
    out += body;
    out += '\x03';
}

// Carries every queued row of table to the socket: a block of up to 100
// queued rows in serial order, their records in one write, the block
// marked sent in one statement, until none is queued; returns the rows.
int PlainCarry(bench::PlainConnection& c, const std::string& table, int fd)
{
    constexpr SQLULEN kBatch = 100;
    const std::string select = "SELECT serialNo, maincode, command, newStatus, comment FROM " + table +
                               " WHERE process = 1 ORDER BY serialNo LIMIT " + std::to_string(kBatch);
    const std::string mark = "UPDATE " + table + " SET process = 2 WHERE process = 1 AND serialNo BETWEEN ? AND ?";
    bench::PlainStatement sel(c), upd(c);
    bench::Ok(SQLPrepare(sel.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, sel.h, "SQLPrepare");
    bench::Ok(SQLPrepare(upd.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(mark.c_str())), SQL_NTS), SQL_HANDLE_STMT,
              upd.h, "SQLPrepare");
    SQLINTEGER serial[kBatch], command[kBatch], newStatus[kBatch];
    char maincode[kBatch][256], comment[kBatch][1024];
    SQLLEN ind[5][kBatch];
    SQLULEN nFetched = 0;
    bench::Ok(SQLSetStmtAttr(sel.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBatch), 0), SQL_HANDLE_STMT,
              sel.h, "SQL_ATTR_ROW_ARRAY_SIZE");
    bench::Ok(SQLSetStmtAttr(sel.h, SQL_ATTR_ROWS_FETCHED_PTR, &nFetched, 0), SQL_HANDLE_STMT, sel.h,
              "SQL_ATTR_ROWS_FETCHED_PTR");
    bench::Ok(SQLBindCol(sel.h, 1, SQL_C_SLONG, serial, 0, ind[0]), SQL_HANDLE_STMT, sel.h, "bind");
    bench::Ok(SQLBindCol(sel.h, 2, SQL_C_CHAR, maincode, sizeof maincode[0], ind[1]), SQL_HANDLE_STMT, sel.h, "bind");
    bench::Ok(SQLBindCol(sel.h, 3, SQL_C_SLONG, command, 0, ind[2]), SQL_HANDLE_STMT, sel.h, "bind");
    bench::Ok(SQLBindCol(sel.h, 4, SQL_C_SLONG, newStatus, 0, ind[3]), SQL_HANDLE_STMT, sel.h, "bind");
    bench::Ok(SQLBindCol(sel.h, 5, SQL_C_CHAR, comment, sizeof comment[0], ind[4]), SQL_HANDLE_STMT, sel.h, "bind");
    SQLINTEGER first = 0, last = 0;
    bench::Ok(SQLBindParameter(upd.h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &first, 0, nullptr),
              SQL_HANDLE_STMT, upd.h, "bind");
    bench::Ok(SQLBindParameter(upd.h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &last, 0, nullptr),
              SQL_HANDLE_STMT, upd.h, "bind");
    int nCarried = 0;
    std::string out;
    for (;;) {
        bench::Ok(SQLExecute(sel.h), SQL_HANDLE_STMT, sel.h, "SQLExecute");
        const SQLRETURN rc = SQLFetchScroll(sel.h, SQL_FETCH_NEXT, 0);
        bench::Ok(rc, SQL_HANDLE_STMT, sel.h, "SQLFetchScroll");
        const size_t n = rc == SQL_NO_DATA ? 0 : nFetched;
        SQLCloseCursor(sel.h);
        if (n == 0)
            return nCarried;
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "DA%y%m%d|TI%H%M%S|", &tm);
        out.clear();
        for (size_t r = 0; r < n; ++r)
            AppendRecord(out, ind[1][r] == SQL_NULL_DATA ? "" : maincode[r], command[r], newStatus[r],
                         ind[4][r] == SQL_NULL_DATA ? "" : comment[r], stamp);
        for (size_t done = 0; done < out.size();) {
            const ssize_t k = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (k <= 0)
                throw std::runtime_error("writing to the exchange failed: " + std::string(std::strerror(errno)));
            done += static_cast<size_t>(k);
        }
        first = serial[0];
        last = serial[n - 1];
        bench::Ok(SQLExecute(upd.h), SQL_HANDLE_STMT, upd.h, "SQLExecute");
        nCarried += static_cast<int>(n);
    }
}

// One engine's database, exchange and running phonectl, kept for the run.
struct Setup {
    TestDatabase tdb;
    std::unique_ptr<bench::PlainConnection> conn;
    std::unique_ptr<fias::CExchange> exchange;
    std::unique_ptr<fias::CExchange> plainExchange;  // the plain program's peer
    int plainSocket = -1;
    Child controller;
    std::vector<Row> rows = RealisticRows();
    // The controller's runs from the commit, the poll's wait included.
    std::vector<double> fromCommit;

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
        // phonectl's peer speaks as real exchanges do (it rings a wakeup at
        // its time rather than answering it at once), in UTF-8 so that the
        // Chinese texts go; the plain program's peer only reads.
        fias::ExchangeOptions strict = options;
        strict.profile = fias::Profile::Strict;
        strict.encoding = "UTF-8";
        exchange = std::make_unique<fias::CExchange>(strict);
        std::ostringstream text;
        text << "connect = " << tdb.connect << "\nexchange = 127.0.0.1:" << exchange->Port()
             << "\npoll_interval_ms = " << kPollMs << "\ndesk_locale = C\n";
        // Made readable by its owner alone: it holds the server's password.
        const std::string config = WritePrivateFile(TestDataDir(), text.str());
        controller = Child({PHONECTL_EXE, "--config", config}, SpawnOptions());
        exchange->WaitFor([&] { return exchange->LinksUp() == 1; }, std::chrono::seconds(20));
        plainExchange = std::make_unique<fias::CExchange>(options);
        plainSocket = ConnectTo(plainExchange->Port());
    }
    ~Setup()
    {
        controller.Kill(SIGTERM);
        controller.Wait();
        if (plainSocket >= 0)
            close(plainSocket);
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

// The seconds from the first record exchange read after nBefore to end.
double SinceFirstRecord(const fias::CExchange& exchange, size_t nBefore, std::chrono::system_clock::time_point end)
{
    const std::vector<fias::ReceivedRecord> got = exchange.Records();
    for (size_t i = nBefore; i < got.size(); ++i)
        if (!got[i].type.empty() && got[i].type != "LA" && got[i].type != "LS")
            return std::chrono::duration<double>(end - got[i].at).count();
    return 0;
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

void PlainLink(benchmark::State& state, Engine engine)
{
    Setup& s = For(engine);
    const std::string plain = Table(engine, "phoneCtrlPlain");
    for (auto _ : state) {
        // Only this run's rows queued: PlainInsert leaves its rows there.
        Exec(*s.conn, "DELETE FROM " + plain);
        QueueAtOnce(*s.conn, plain, s.rows);
        const size_t nBefore = s.plainExchange->Records().size();
        const int nCarried = PlainCarry(*s.conn, plain, s.plainSocket);
        const auto end = std::chrono::system_clock::now();
        // The first record read by the exchange, so that its time is there.
        s.plainExchange->WaitFor([&] { return s.plainExchange->Records().size() > nBefore; }, std::chrono::seconds(10));
        state.SetIterationTime(SinceFirstRecord(*s.plainExchange, nBefore, end));
        if (nCarried != kRows)
            state.SkipWithError("the plain program carried another number of rows");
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
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto end = std::chrono::system_clock::now();
        s.fromCommit.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (s.exchange->Records().size() <= nBefore)
            state.SkipWithError("the exchange received nothing");
        else
            state.SetIterationTime(SinceFirstRecord(*s.exchange, nBefore, end));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---------------------------------------------------------------- latency

bool IsLinkRecord(const std::string& type)
{
    return type == "LS" || type == "LA" || type == "LD" || type == "LR" || type == "LE" || type == "DS" || type == "DE";
}

// The data records the exchange has read so far (link records left out).
std::vector<fias::ReceivedRecord> DataRecords(const fias::CExchange& exchange)
{
    std::vector<fias::ReceivedRecord> out;
    for (fias::ReceivedRecord& r : exchange.Records())
        if (!IsLinkRecord(r.type))
            out.push_back(std::move(r));
    return out;
}

size_t CountDataRecords(const fias::CExchange& exchange)
{
    return DataRecords(exchange).size();
}

// Waits until the exchange has read no new record for a while: what
// earlier runs queued has all arrived.
void WaitQuiet(const fias::CExchange& exchange)
{
    size_t n = exchange.Records().size();
    for (int quiet = 0; quiet < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        const size_t now = exchange.Records().size();
        quiet = now == n ? quiet + 1 : 0;
        n = now;
    }
}

// A do-not-disturb row for extension i: one record on the link.
Row LatencyRow(int i)
{
    return {std::to_string(8000 + i % kExtensions), 2, i % 2, ""};
}

// The milliseconds from each row's commit to the moment the exchange had
// read its record, matching the rows to the data records that came after
// nBefore, in order.
std::vector<double> Latencies(const fias::CExchange& exchange, size_t nBefore, const std::vector<Row>& rows,
                              const std::vector<std::chrono::system_clock::time_point>& committed)
{
    exchange.WaitFor([&] { return CountDataRecords(exchange) >= nBefore + rows.size(); }, std::chrono::seconds(30));
    const std::vector<fias::ReceivedRecord> got = DataRecords(exchange);
    if (got.size() < nBefore + rows.size())
        throw std::runtime_error("the exchange received " + std::to_string(got.size() - nBefore) + " of " +
                                 std::to_string(rows.size()) + " records");
    std::vector<double> ms;
    for (size_t i = 0; i < rows.size(); ++i) {
        const fias::ReceivedRecord& r = got[nBefore + i];
        if (r.body.find("RN" + rows[i].maincode + "|") == std::string::npos)
            throw std::runtime_error("record " + r.body + " came for the row of " + rows[i].maincode);
        ms.push_back(std::chrono::duration<double, std::milli>(r.at - committed[i]).count());
    }
    return ms;
}

// One row at a time, each committed at a random moment of the poll cycle
// and waited for before the next.
std::vector<double> IdleLatency(Setup& s, Engine engine)
{
    const std::string ctl = Table(engine, "phoneCtrl");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, kPollMs);
    WaitQuiet(*s.exchange);
    std::vector<double> ms;
    for (int i = 0; i < kIdleSamples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const size_t nBefore = CountDataRecords(*s.exchange);
        const std::vector<Row> one = {LatencyRow(i)};
        InsertRows(*s.conn, ctl, one);
        const std::vector<std::chrono::system_clock::time_point> at = {std::chrono::system_clock::now()};
        ms.push_back(Latencies(*s.exchange, nBefore, one, at).front());
    }
    return ms;
}

// Rows queued at kLoadRowsPerSecond for kLoadSeconds, as desks at work
// queue them, each row's latency measured.
std::vector<double> LoadedLatency(Setup& s, Engine engine)
{
    const std::string ctl = Table(engine, "phoneCtrl");
    WaitQuiet(*s.exchange);
    const size_t nBefore = CountDataRecords(*s.exchange);
    std::vector<Row> rows;
    std::vector<std::chrono::system_clock::time_point> committed;
    const auto period = std::chrono::microseconds(1000000 / kLoadRowsPerSecond);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoadRowsPerSecond * kLoadSeconds; ++i) {
        std::this_thread::sleep_until(next);
        next += period;
        rows.push_back(LatencyRow(i));
        InsertRows(*s.conn, ctl, {rows.back()});
        committed.push_back(std::chrono::system_clock::now());
    }
    return Latencies(*s.exchange, nBefore, rows, committed);
}

// The nearest-rank percentile p (0..100) of v.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

} // namespace

#define TOLVANE_CONTROLLER_BENCH(engine)                                                                               \
    BENCHMARK_CAPTURE(PlainInsert, engine, Engine::engine)                                                             \
        ->UseManualTime()                                                                                              \
        ->Iterations(3)                                                                                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(QueueToLink, engine, Engine::engine)                                                             \
        ->UseManualTime()                                                                                              \
        ->Iterations(3)                                                                                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(PlainLink, engine, Engine::engine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)

TOLVANE_CONTROLLER_BENCH(SQLite);
TOLVANE_CONTROLLER_BENCH(PostgreSQL);
TOLVANE_CONTROLLER_BENCH(MariaDB);

namespace {

// One goal's line for the summary of every benchmark (bench/GoalsOut.h).
// Returns whether it was met.
bool Goal(const std::string& goal, const std::string& which, const std::string& measured, const std::string& target,
          bool bMet)
{
    bench::AppendGoalLine(goal, which, measured, target, bMet);
    return bMet;
}

std::string Fixed(double value, int nDigits, const char* unit = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", nDigits, value, unit);
    return text;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    const auto began = std::chrono::steady_clock::now();
    // Side by side: each pair repeated, in random interleaving.
    bench::InitializeSideBySide(&argc, argv, 3);
    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d rows a run; phonectl with its default batch, polling every %d ms; throughput timed from the "
                "first record on the wire to the last row marked\n\n",
                kRows, kPollMs);
    std::printf("| goal | figure | baseline | ratio | target | verdict |\n|---|---|---|---|---|---|\n");
    int nNotMet = 0;
    try {
        for (Engine engine : {Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB}) {
            const std::string name = EngineName(engine);
            // MariaDB's figures are reported; the targets are SQLite's and PostgreSQL's.
            const bool bTarget = engine != Engine::MariaDB;
            // Times of the same rows, in seconds (the benchmarks report
            // milliseconds): a ratio of times is the inverse ratio of rows a second.
            const double tPlain = reporter.Time("median", "PlainLink/" + name) / 1000;
            const double tLink = reporter.Time("median", "QueueToLink/" + name) / 1000;
            const double tInsert = reporter.Time("median", "PlainInsert/" + name) / 1000;
            if (tPlain <= 0 || tLink <= 0)
                continue;  // left out by a filter
            Setup& s = For(engine);
            const double ratio = tPlain / tLink;
            const bool bMet = Goal("controller throughput", name, Fixed(ratio, 3, "x"),
                                   bTarget ? ">= 0.5x" : ">= 0.5x (reported)", ratio >= 0.5);
            nNotMet += bTarget && !bMet;
            std::printf("| controller throughput, queue to link, %s | %.0f rows/s | %.0f rows/s (plain program) | "
                        "%.3f | >= 0.50%s | %s |\n",
                        name.c_str(), kRows / tLink, kRows / tPlain, ratio, bTarget ? "" : " (reported)",
                        bMet ? "met" : "NOT MET");
            const double tCommit = Median(s.fromCommit);
            if (tCommit > 0)
                std::printf("| controller from the commit, the poll's wait included, %s | %.0f rows/s | %.0f rows/s "
                            "(plain program) | %.3f | - | - |\n",
                            name.c_str(), kRows / tCommit, kRows / tPlain, tPlain / tCommit);
            if (tInsert > 0)
                std::printf("| controller throughput / plain inserts, %s | %.0f rows/s | %.0f rows/s | %.2f | - "
                            "| - |\n",
                            name.c_str(), kRows / tLink, kRows / tInsert, tInsert / tLink);
            const double target = kPollMs + kLatencySlackMs;
            const std::vector<std::pair<std::string, std::vector<double>>> runs = {
                {"idle queue", IdleLatency(s, engine)},
                {std::to_string(kLoadRowsPerSecond) + " rows/s", LoadedLatency(s, engine)}};
            for (const auto& [what, ms] : runs) {
                const double p99 = Percentile(ms, 99), median = Percentile(ms, 50);
                const bool bLatencyMet = Goal("controller latency p99, " + what, name, Fixed(p99, 1, " ms"),
                                              "<= " + Fixed(target, 0, " ms") + (bTarget ? "" : " (reported)"),
                                              p99 <= target);
                nNotMet += bTarget && !bLatencyMet;
                std::printf("| latency commit to last byte, %s, %zu rows, %s | p99 %.1f ms | median %.1f ms | - | "
                            "p99 <= %.0f ms%s | %s |\n",
                            what.c_str(), ms.size(), name.c_str(), p99, median, target, bTarget ? "" : " (reported)",
                            bLatencyMet ? "met" : "NOT MET");
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane_controller_bench: %s\n", e.what());
        StopServers();
        return 2;
    }
    std::printf("\ngoals not met: %d (SQLite and PostgreSQL); the run took %.0f s\n", nNotMet,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    StopServers();
    return 0;
}
