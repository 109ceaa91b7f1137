/*
 * Runs phonectl end to end: a test writes rooms and queue rows into a database, separate phonectl
 * processes work on them, and an exchange inside the test process records what they send. Every
 * start goes through Spawn, which files the log path under the pid for the log readers and the
 * destructor. A test starts the exchange before a controller that takes its port, then polls the
 * database or the log up to a deadline, because the processes run on their own time.
 */
#include "tests/controller/ControllerHarness.h"

#include "controller/PhoneQueue.h"
#include "controller/QueueRowSet.h"
#include "fias/FiasRecord.h"
#include "tests/support/Process.h"

#include "PhoneChargeSet.h"

#include <afx/afxdb.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace ctltest {

Harness::Harness(Engine engine) : m_db(engine) {}

Harness::~Harness()
{
    for (const auto& [pid, log] : m_logs) {
        // Signal 0 only asks whether the pid exists. A process already reaped by a stop or wait is
        // gone and skipped; one a failed test left behind is killed and reaped.
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    m_pExchange.reset();
}

fias::CExchange& Harness::StartExchange(fias::ExchangeOptions options)
{
    // Port 0 lets the system pick a free port, whatever the caller set, so a new exchange never
    // collides with an old one. The reference returned dies with StopExchange or the next
    // StartExchange.
    options.listenAt = {"127.0.0.1", 0};
    m_pExchange = std::make_unique<fias::CExchange>(std::move(options));
    return *m_pExchange;
}

pid_t Harness::Spawn(const std::vector<std::string>& settings)
{
    const std::string dir = tolvane::test::TestDataDir();
    // The test's own pid and a counter keep names apart between parallel test processes and
    // between controllers of one harness.
    const std::string config = dir + "/phonectl-" + std::to_string(getpid()) + "-" + std::to_string(++m_nConfigs) + ".conf";
    {
        // The block closes the stream, so the whole configuration is on disk before phonectl reads
        // it.
        std::ofstream out(config);
        out << "# written by the controller tests\n";
        out << "connect = " << m_db.Info().connect << "\n";
        out << "poll_interval_ms = 30\n";
        out << "desk_locale = C\n";
        for (const std::string& line : settings)
            out << line << "\n";
    }
    chmod(config.c_str(), 0600);
    const std::string log = config + ".log";
    // Standard input and output on /dev/null, the log on standard error;
    // the harness reaps the process itself (Stop, Kill, WaitForExit).
    const pid_t pid = tolvane::test::Spawn({PHONECTL_EXE, "--config", config},
                                           tolvane::test::SpawnOptions().StdErr(tolvane::test::Stream::File(log)));
    m_logs[pid] = log;
    return pid;
}

pid_t Harness::StartController(const std::vector<std::string>& settings)
{
    std::vector<std::string> all = settings;
    // Needs a running exchange: the port is known only once StartExchange has bound it.
    all.push_back("exchange = 127.0.0.1:" + std::to_string(m_pExchange->Port()));
    return Spawn(all);
}

pid_t Harness::StartListeningController(int nPort, const std::vector<std::string>& settings)
{
    std::vector<std::string> all = settings;
    all.push_back("listen = 127.0.0.1:" + std::to_string(nPort));
    return Spawn(all);
}

pid_t Harness::StartControllerTo(int nPort, const std::vector<std::string>& settings)
{
    std::vector<std::string> all = settings;
    all.push_back("exchange = 127.0.0.1:" + std::to_string(nPort));
    return Spawn(all);
}

int Harness::WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the process runs. An end by signal is reported as 128 plus its
        // number, so SIGKILL (9) gives 137. Success also reaps the process, so a second call can
        // only time out.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Harness::StopController(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Harness::KillController(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string Harness::ControllerLog(pid_t pid) const
{
    // The path stays in the map after the process ends, so a log can be read after StopController;
    // a pid this harness did not start throws out_of_range.
    std::ifstream in(m_logs.at(pid));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Harness::WaitForLog(pid_t pid, const std::string& text, std::chrono::seconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Searches from the start of the log each time, so text written before the call counts
        // too.
        if (ControllerLog(pid).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Harness::ReconnectDb()
{
    CDatabase& db = m_db.Database();
    if (db.IsOpen())
        db.Close();
    db.OpenEx(m_db.Info().connect.c_str(), CDatabase::noOdbcDialog);
}

void Harness::AddRooms(int nCount, int nFirst)
{
    for (int i = 0; i < nCount; ++i) {
        phonetest::RoomRow room(std::to_string(nFirst + i));
        room.check = 1;
        room.grade = 2;
        room.roomStatus = "OCI";
        room.room = "R" + std::to_string(nFirst + i);
        m_db.AddRoom(room);
    }
}

void Harness::EnsureChargeTable()
{
    try {
        // The condition matches no row, so the query only tests whether the table can be read; an
        // exception leads on to creating it.
        m_db.Exec("SELECT [chargeNo] FROM [dbo].[phoneCharge] WHERE 1 = 0");
        return;
    } catch (const CDBException&) {
    }
    const Engine engine = m_db.Info().engine;
    // Each engine spells a self-numbering key its own way.
    const std::string serial = engine == Engine::SQLite       ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                               : engine == Engine::PostgreSQL ? "INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY"
                                                              : "INTEGER AUTO_INCREMENT PRIMARY KEY";
    m_db.Exec("CREATE TABLE [dbo].[phoneCharge] ([chargeNo] " + serial +
              ", [postingNo] VARCHAR(32) NOT NULL UNIQUE, [maincode] VARCHAR(255) NOT NULL, [amount] VARCHAR(32) NULL, "
              "[postedAt] TIMESTAMP NULL, [raw] VARCHAR(255) NOT NULL, [receivedAt] TIMESTAMP NOT NULL)");
}

std::vector<std::vector<std::string>> Harness::Charges()
{
    using tolvane::tables::CPhoneChargeSet;
    return tolvane::tables::ReadEveryRow<CPhoneChargeSet>(
        m_db.Database(), "[chargeNo]", [](const CPhoneChargeSet& set) {
            return std::vector<std::string>{set.m_postingNo.str(), set.m_maincode.str(), set.m_amount.str()};
        });
}

phonectl::RoomState Harness::RoomOf(const std::string& maincode)
{
    phonectl::CPhoneQueue queue(m_db.Database());
    std::optional<phonectl::RoomState> room = queue.Room(maincode);
    // An unknown extension gives a default RoomState, not an error.
    return room ? *room : phonectl::RoomState();
}

void Harness::Queue(const std::vector<NewRow>& rows)
{
    // Each row binds two parameters, so a statement carries at most 400; 450 rows go as 200, 200
    // and 50.
    const size_t kChunk = 200;
    for (size_t i = 0; i < rows.size(); i += kChunk) {
        std::string sql = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [comment], "
                          "[operator]) VALUES ";
        std::vector<std::string> params;
        for (size_t j = i; j < rows.size() && j < i + kChunk; ++j) {
            if (j > i)
                sql += ", ";
            // The numbers are written into the statement, while extension and comment are bound,
            // so quotes or separators in them cannot break it. Process 1 marks the row queued.
            sql += "(?, " + std::to_string(rows[j].nCommand) + ", 1, " + std::to_string(rows[j].nNewStatus) +
                   ", ?, 'desk')";
            params.push_back(rows[j].maincode);
            params.push_back(rows[j].comment);
        }
        m_db.Exec(sql, params);
    }
}

std::vector<QueueRow> Harness::Rows()
{
    phonectl::CQueueRowSet set(&m_db.Database());
    // Serial order is queue order, which lets tests address rows by position.
    set.m_strSort = "[serialNo]";
    return set.ReadAll();
}

bool Harness::WaitForRows(const std::function<bool(const std::vector<QueueRow>&)>& pred, std::chrono::seconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred(Rows()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Harness::WaitUntilNoneQueued(std::chrono::seconds timeout)
{
    // Failed rows count as done too, and an empty table passes at once, so queue the rows first.
    return WaitForRows(
        [](const std::vector<QueueRow>& rows) {
            for (const QueueRow& r : rows)
                if (r.nProcess == 1)
                    return false;
            return true;
        },
        timeout);
}

bool Harness::WaitUntilSent(size_t nRows)
{
    return WaitForRows([nRows](const std::vector<QueueRow>& rows) {
        // Counts only state 2: rows since answered (3) or failed (4) drop out. "At least", because
        // the controller goes on sending between polls.
        return static_cast<size_t>(std::count_if(rows.begin(), rows.end(),
                                                 [](const QueueRow& r) { return r.nProcess == 2; })) >= nRows;
    });
}

std::map<long, int> MessageIdCounts(const std::vector<fias::ReceivedRecord>& records)
{
    std::map<long, int> counts;
    for (const fias::ReceivedRecord& r : records) {
        if (r.body.rfind("XL|", 0) != 0)
            continue;
        fias::Record record = fias::ParseBody(r.body);
        // Tests match these ids to the rows' serial numbers. A record without MI counts under 0;
        // ids 5, 6, 5 give 5 twice and 6 once.
        ++counts[std::stol(record.Get("MI", "0"))];
    }
    return counts;
}

} // namespace ctltest
