// What the controller's tests share: a phone database on one engine, the
// simulated exchange in this process on a 127.0.0.1 port, and phonectl
// processes started on them with a configuration file of their own.
#pragma once

#include "controller/CommandMap.h"
#include "tests/phone/PhoneTestDb.h"
#include "tools/fias-exchange/Exchange.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ctltest {

using phonetest::Engine;

// One phoneCtrl row as the controller left it: nProcess, the reason
// (reserve1) and the time of its last change (reserve2).
using QueueRow = phonectl::QueuedRow;

// A row to queue: extension, code, newStatus, comment.
struct NewRow {
    std::string maincode;
    int nCommand;
    int nNewStatus;
    std::string comment;
};

class Harness {
public:
    explicit Harness(Engine engine);
    ~Harness();

    phonetest::PhoneTestDb& Db() { return m_db; }
    // Opens the test's connection again, after its server was stopped and
    // started again.
    void ReconnectDb();

    // The exchange, listening: phonectl connects to it.
    fias::CExchange& StartExchange(fias::ExchangeOptions options = {});
    void StopExchange() { m_pExchange.reset(); }
    fias::CExchange& Exchange() { return *m_pExchange; }

    // Starts phonectl connecting to the exchange (or, with listenPort,
    // listening there); settings are extra configuration lines.
    pid_t StartController(const std::vector<std::string>& settings = {});
    pid_t StartListeningController(int nPort, const std::vector<std::string>& settings = {});
    // Starts phonectl connecting to an exchange on 127.0.0.1:nPort.
    pid_t StartControllerTo(int nPort, const std::vector<std::string>& settings = {});
    // Waits (bounded) for the process to end; its exit status, or -1 when
    // it still runs after timeout.
    int WaitForExit(pid_t pid, std::chrono::milliseconds timeout);
    // SIGTERM, then waits; returns the exit status.
    int StopController(pid_t pid);
    void KillController(pid_t pid);  // SIGKILL
    std::string ControllerLog(pid_t pid) const;
    // Waits (bounded) until the controller's log holds text; false on timeout.
    bool WaitForLog(pid_t pid, const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(60));

    // Rooms 8101.. with check-in 1, grade 2, status OCI; Room "R" + number.
    void AddRooms(int nCount, int nFirst = 8101);
    // phoneCharge, made as the schema gives it when the database has none yet.
    void EnsureChargeTable();
    // phoneCharge's rows: postingNo, maincode, amount.
    std::vector<std::vector<std::string>> Charges();
    // The extension's phoneRoom row as the controller reads it.
    phonectl::RoomState RoomOf(const std::string& maincode);
    // Appends rows as the desk does, many to a statement.
    void Queue(const std::vector<NewRow>& rows);
    std::vector<QueueRow> Rows();
    // Waits (bounded) until every row has left the queued state; false on timeout.
    bool WaitUntilNoneQueued(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits (bounded) until at least nRows rows are sent; false on timeout.
    bool WaitUntilSent(size_t nRows);
    bool WaitForRows(const std::function<bool(const std::vector<QueueRow>&)>& pred,
                     std::chrono::seconds timeout = std::chrono::seconds(30));

private:
    pid_t Spawn(const std::vector<std::string>& settings);

    phonetest::PhoneTestDb m_db;
    std::unique_ptr<fias::CExchange> m_pExchange;
    std::map<pid_t, std::string> m_logs;
    int m_nConfigs = 0;
};

// The information-text message ids (MI) the exchange received, with how
// many times each came, and per link the order they came in per extension.
std::map<long, int> MessageIdCounts(const std::vector<fias::ReceivedRecord>& records);

} // namespace ctltest
