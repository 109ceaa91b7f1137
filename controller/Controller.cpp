#include "Controller.h"

#include <afx/db/CDBException.h>

#include <algorithm>
#include <map>
#include <thread>

namespace phonectl {

namespace {

using std::chrono::milliseconds;

fias::Record Stamped(const char* type)
{
    fias::Record record(type);
    record.Add("DA", fias::DateNow()).Add("TI", fias::TimeNow());
    return record;
}

// Sleeps up to duration, waking early when stop is set.
void Pause(milliseconds duration, const std::atomic<bool>& stop)
{
    auto end = std::chrono::steady_clock::now() + duration;
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(20));
}

// What is left of the time until deadline, never less than nothing.
milliseconds Left(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, milliseconds(0));
}

int Digits(const std::string& text, int fallback)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3)
        return fallback;
    return std::stoi(text);
}

} // namespace

CController::CController(ControllerConfig config, std::function<void(const std::string&)> log)
    : m_config(std::move(config)), m_log(std::move(log))
{
}

CController::~CController() = default;

bool CController::OpenDatabase(const std::atomic<bool>& stop)
{
    while (!stop) {
        try {
            if (m_db.IsOpen())
                m_db.Close();
            m_pQueue.reset();
            m_db.OpenEx(m_config.connect.c_str(), CDatabase::noOdbcDialog);
            m_pQueue = std::make_unique<CPhoneQueue>(m_db);
            Log("database: connected to " + m_db.GetDBMSName().str());
            return true;
        } catch (CDBException& e) {
            // The layer's message never holds the password.
            Log("database: cannot connect: " + e.m_strError.str() + "; trying again in 5 s");
            Pause(milliseconds(5000), stop);
        }
    }
    return false;
}

bool CController::EstablishLink(const std::atomic<bool>& stop)
{
    try {
        if (m_config.listenAt) {
            if (!m_pListener) {
                m_pListener = std::make_unique<fias::Listener>(*m_config.listenAt);
                Log("link: listening on " + m_config.listenAt->host + ":" + std::to_string(m_pListener->Port()));
            }
            if (!m_bWaitingLogged) {
                Log("link: down, waiting for the exchange");
                m_bWaitingLogged = true;
            }
            m_pLink = m_pListener->Accept(milliseconds(500));
            if (!m_pLink)
                return false;
        } else {
            try {
                m_pLink = fias::ConnectTo(*m_config.exchange, milliseconds(2000));
            } catch (const fias::LinkError& e) {
                if (!m_bWaitingLogged) {
                    Log(std::string("link: down, connecting to the exchange again every second (") + e.what() + ")");
                    m_bWaitingLogged = true;
                }
                Pause(milliseconds(1000), stop);
                return false;
            }
        }
    } catch (const fias::LinkError& e) {
        Log(std::string("link: ") + e.what() + "; trying again in 5 s");
        m_pListener.reset();
        Pause(milliseconds(5000), stop);
        return false;
    }

    // The front office's side of the link start: LS, then the exchange's
    // LS, its description (LD, LR records) and LA, which is answered.
    m_caps = LinkCapabilities();
    m_nOutstandingAlive = 0;
    m_bExchangeEnding = false;
    m_pending.clear();
    std::string description;
    try {
        Send(Stamped("LS"));
        auto deadline = Clock::now() + m_config.answerTimeout;
        for (;;) {
            milliseconds left = Left(deadline);
            if (left.count() == 0)
                throw fias::LinkError("the exchange did not start the link (no LA)");
            std::optional<fias::Received> got = Receive(left);
            if (!got || !got->record)
                continue;
            const fias::Record& record = *got->record;
            if (record.Type() == "LD") {
                description = "interface " + record.Get("IF", "?") + " version " + record.Get("V#", "?");
            } else if (record.Type() == "LR") {
                m_caps.Describe(record.Get("RI"), record.Get("FL"));
            } else if (record.Type() == "LA") {
                Send(Stamped("LA"));
                break;
            } else if (record.Type() == "LE") {
                throw fias::LinkError("the exchange ended the link at its start");
            } else if (record.Type() != "LS") {
                m_pending.push_back(record);
            }
        }
    } catch (const fias::LinkError& e) {
        Log(std::string("link: start failed: ") + e.what());
        m_pLink.reset();
        return false;
    }
    m_bWaitingLogged = false;
    Log("link: up with " + m_pLink->Peer() + (description.empty() ? "" : " (" + description + ")"));
    return true;
}

void CController::EndLink(const std::string& why)
{
    if (!m_pLink)
        return;
    Log("link: down: " + why);
    m_pLink.reset();
    m_pending.clear();
}

void CController::Send(const fias::Record& record, const std::string& who)
{
    m_pLink->Send(record);
    m_lastSent = Clock::now();
    if (record.Type() != "LA")
        Log(who + "sent " + record.Body());
}

std::optional<fias::Received> CController::Receive(milliseconds timeout)
{
    std::optional<fias::Received> got = m_pLink->Receive(timeout);
    if (got && got->record)
        Log("received " + got->body);
    else if (got)
        Log("link: unreadable record: " + got->error);
    return got;
}

void CController::TakeOrKeep(const fias::Record& record)
{
    if (!TakeLinkRecord(record))
        m_pending.push_back(record);
}

// LA, LE, LS, LD and LR are the link's own; true when record was one.
bool CController::TakeLinkRecord(const fias::Record& record)
{
    const std::string& type = record.Type();
    if (type == "LA") {
        if (m_nOutstandingAlive > 0)
            --m_nOutstandingAlive;
        else
            Send(Stamped("LA"));  // the exchange's own alive check
        return true;
    }
    if (type == "LE") {
        m_bExchangeEnding = true;
        return true;
    }
    if (type == "LR") {
        m_caps.Describe(record.Get("RI"), record.Get("FL"));
        return true;
    }
    return type == "LS" || type == "LD";
}

void CController::Collect()
{
    while (m_pLink) {
        std::optional<fias::Received> got = Receive(milliseconds(0));
        if (!got)
            return;
        if (got->record)
            TakeOrKeep(*got->record);
    }
}

void CController::Pump(milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    do {
        std::optional<fias::Received> got = Receive(Left(deadline));
        if (!got)
            break;
        if (!got->record)
            continue;
        if (!TakeLinkRecord(*got->record))
            Dispatch(*got->record);
        if (m_bExchangeEnding)
            break;
    } while (Clock::now() < deadline);
}

void CController::AwaitAcknowledgement()
{
    // The exchange answers LA after it has read everything sent before it.
    Send(Stamped("LA"));
    ++m_nOutstandingAlive;
    auto deadline = Clock::now() + m_config.answerTimeout;
    while (m_nOutstandingAlive > 0 && !m_bExchangeEnding) {
        milliseconds left = Left(deadline);
        if (left.count() == 0)
            throw fias::LinkError("the exchange did not acknowledge (no LA)");
        std::optional<fias::Received> got = Receive(left);
        if (got && got->record)
            TakeOrKeep(*got->record);
    }
}

void CController::KeepAlive()
{
    auto now = Clock::now();
    if (m_nOutstandingAlive > 0) {
        if (now > m_aliveDeadline)
            throw fias::LinkError("the exchange did not answer the alive check");
        return;
    }
    if (now - m_lastSent >= m_config.aliveInterval) {
        Send(Stamped("LA"));
        ++m_nOutstandingAlive;
        m_aliveDeadline = now + m_config.answerTimeout;
    }
}

int CController::RunBatch(const std::atomic<bool>& stop)
{
    int nDone = 0;
    try {
        std::vector<QueuedRow> rows = m_pQueue->Claim(m_config.nBatchRows);
        if (rows.empty()) {
            m_pQueue->Commit();
            return 0;
        }
        // The batch's extensions read at once; the copies follow what each
        // sent row leaves in phoneRoom, for the rows after it.
        std::vector<std::string> maincodes;
        for (const QueuedRow& row : rows) {
            maincodes.push_back(row.maincode);
            if (row.nCommand == 6 && !row.comment.empty())
                maincodes.push_back(row.comment);
        }
        std::sort(maincodes.begin(), maincodes.end());
        maincodes.erase(std::unique(maincodes.begin(), maincodes.end()), maincodes.end());
        std::map<std::string, RoomState> rooms = m_pQueue->Rooms(maincodes);
        auto find = [&rooms](const std::string& maincode) -> std::optional<RoomState> {
            auto it = rooms.find(maincode);
            return it == rooms.end() ? std::nullopt : std::optional<RoomState>(it->second);
        };

        std::vector<long> sent;
        for (const QueuedRow& row : rows) {
            if (stop || m_bExchangeEnding)
                break;
            std::optional<RoomState> target;
            if (row.nCommand == 6 && !row.comment.empty())
                target = find(row.comment);
            Plan plan = PlanFor(row, find(row.maincode), target, m_caps);
            const std::string who = "#" + std::to_string(row.nSerialNo) + " " + row.maincode + " " + plan.what;
            if (!plan.failure.empty()) {
                m_pQueue->MarkFailed(row.nSerialNo, plan.failure);
                Log(who + ": failed: " + plan.failure);
            } else {
                for (const fias::Record& record : plan.records)
                    Send(record, who + ": ");
                sent.push_back(row.nSerialNo);
                for (const RoomChange& change : plan.changes) {
                    m_pQueue->Apply(change);
                    auto it = rooms.find(change.maincode);
                    if (it != rooms.end())
                        ApplyChange(it->second, change);
                }
            }
            ++nDone;
            Collect();
        }
        m_pQueue->MarkSent(sent);
        if (!m_bExchangeEnding)
            AwaitAcknowledgement();
        m_pQueue->Commit();
    } catch (...) {
        m_pQueue->Rollback();
        throw;
    }
    return nDone;
}

void CController::HandlePending()
{
    while (!m_pending.empty() && m_pLink) {
        fias::Record record = m_pending.front();
        m_pending.pop_front();
        Dispatch(record);
    }
}

void CController::Dispatch(const fias::Record& record)
{
    const std::string& type = record.Type();
    if (type == "RE")
        OnRoomReport(record);
    else if (type == "WA")
        OnWakeupAnswer(record);
    else if (type == "DR")
        OnResyncRequest();
    else
        Log("ignored " + record.Body() + " (not a record the front office takes)");
}

void CController::OnRoomReport(const fias::Record& record)
{
    const std::string ext = record.Get("RN");
    std::optional<RoomState> room = m_pQueue->Room(ext);
    if (!room) {
        Log("room report for unknown extension " + ext + " ignored");
        return;
    }
    RoomChange change{ext, {}};
    if (record.Has("RS")) {
        int nStatus = Digits(record.Get("RS"), -1);
        if (std::optional<std::string> code = CodeForMaidStatus(nStatus, room->roomStatus))
            change.columns.push_back({"RoomStatus", ColumnValue::OfText(*code)});
        else
            Log("room status " + record.Get("RS") + " for " + ext + " has no code at the desk; ignored");
    }
    for (const auto& [field, column] : {std::pair<const char*, const char*>{"DN", "DNDStatus"}, {"ML", "MWStatus"}}) {
        int nValue = Digits(record.Get(field), -1);
        if (nValue == 0 || nValue == 1)
            change.columns.push_back({column, ColumnValue::Of(nValue)});
    }
    if (change.columns.empty())
        return;
    m_pQueue->Apply(change);
    std::string what;
    for (const auto& [column, value] : change.columns)
        what += " " + column + "=" + (value.kind == ColumnValue::Text ? value.text : std::to_string(value.nNumber));
    Log("phoneRoom " + ext + ":" + what);
}

void CController::OnWakeupAnswer(const fias::Record& record)
{
    const std::string ext = record.Get("RN");
    long nRow = m_pQueue->AnswerWakeup(ext, record.Get("DA"), record.Get("TI"), record.Get("AS", "OK"));
    if (nRow)
        Log("#" + std::to_string(nRow) + " " + ext + " wakeup answered " + record.Get("AS", "OK"));
    else
        Log("wakeup answer for " + ext + " matches no sent wakeup row; wakeup state cleared");
}

void CController::OnResyncRequest()
{
    std::vector<RoomState> rooms = m_pQueue->CheckedIn();
    Log("resync: sending the state of " + std::to_string(rooms.size()) + " checked-in extensions");
    Send(Stamped("DS"));
    for (const RoomState& room : rooms)
        for (const fias::Record& record : ResyncRecords(room, m_caps))
            Send(record);
    Send(Stamped("DE"));
}

int CController::Run(const std::atomic<bool>& stop)
{
    if (!OpenDatabase(stop))
        return 0;
    while (!stop) {
        if (!m_pLink) {
            EstablishLink(stop);
            continue;
        }
        try {
            HandlePending();
            if (m_pLink && !m_bExchangeEnding)
                Pump(milliseconds(0));
            int nDone = m_bExchangeEnding ? 0 : RunBatch(stop);
            HandlePending();
            if (nDone == 0 && !m_bExchangeEnding && !stop) {
                Pump(m_config.pollInterval);
                KeepAlive();
            }
            if (m_bExchangeEnding) {
                m_pLink->Close();
                EndLink("ended by the exchange (LE)");
            }
        } catch (const fias::LinkError& e) {
            EndLink(e.what());
        } catch (CDBException& e) {
            Log("database: " + e.m_strError.str() + "; connecting again");
            if (!OpenDatabase(stop))
                break;
        }
    }
    if (m_pLink) {
        try {
            m_pLink->Send(Stamped("LE"));
            Log("sent LE");
            m_pLink->Drain(milliseconds(1000), [](const fias::Received&) {});
        } catch (const fias::LinkError&) {
        }
        EndLink("stopped");
    }
    Log("stopped");
    return 0;
}

} // namespace phonectl
