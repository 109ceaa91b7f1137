/*
 * Runs the link to the telephone exchange on one loop: Run opens the database, brings a link up,
 * and then alternates between records that came in and batches of queued rows going out. A batch
 * is one transaction: rows are claimed, framed, written, and settled up to the last byte the
 * peer's TCP acknowledged; the rest stay queued. While a batch or a pause is under way, incoming
 * records other than link records are set aside in m_pending, and HandlePending works through them
 * afterwards, so their database work stays out of the batch. Link faults drop the link, database
 * faults reopen the database, and the loop goes on.
 */
#include "Controller.h"

#include "FiasEncoding.h"
#include "FiasText.h"

#include <afx/db/CDBException.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <thread>

namespace phonectl {

namespace schema = tolvane::schema;

namespace {

using std::chrono::milliseconds;

// How long a new description (LD, LR records) may pause before it counts
// as complete and gets its LA: an exchange that waits for the front
// office's LA sends nothing more until then.
constexpr milliseconds kDescriptionPause{300};
// The longest back-off between two attempts at the database.
constexpr std::chrono::seconds kMaxBackoff{60};
// How long a stop waits for the exchange's TCP to acknowledge what was
// written, so that the whole stop stays within a second.
constexpr milliseconds kStopAckWait{400};
// How long a broken link's last bytes may take to be acknowledged.
constexpr milliseconds kBrokenAckWait{200};

// A link record (LS, LA, LE): its type and the time.
fias::Record LinkRecord(const char* type)
{
    // The date and the time are read one after the other, at the moment the record is built; build
    // it right before sending.
    fias::Record record(type);
    record.Add("DA", fias::DateNow()).Add("TI", fias::TimeNow());
    return record;
}

// What is left of the time until deadline, never less than nothing.
milliseconds Left(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, milliseconds(0));
}

// At most three digits, so stoi cannot overflow: "007" gives 7, while "1000", "-1", "4a" and the
// empty text give the fallback.
int Digits(const std::string& text, int fallback)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3)
        return fallback;
    return std::stoi(text);
}

// DA (YYMMDD) and TI (HHMMSS or HHMM) as the local time they name, or
// nullopt when they are not such digits.
std::optional<CTime> LocalTimeOf(const std::string& date, const std::string& time)
{
    auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    // The lengths are tested first, since the digits test alone also accepts an empty string;
    // after this line each substr and stoi below has two digits to work on.
    if (date.size() != 6 || (time.size() != 6 && time.size() != 4) || !digits(date) || !digits(time))
        return std::nullopt;
    // The two-digit year counts from 2000: "250314" with "0730" is 14 March 2025, 07:30:00.
    int y = 2000 + std::stoi(date.substr(0, 2)), mo = std::stoi(date.substr(2, 2)), d = std::stoi(date.substr(4, 2));
    int h = std::stoi(time.substr(0, 2)), mi = std::stoi(time.substr(2, 2));
    int sec = time.size() == 6 ? std::stoi(time.substr(4, 2)) : 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    return CTime(y, mo, d, h, mi, sec);
}

// The same instant written as UTC. Postings are stored this way, while wakeups from the room phone
// are stored as local time.
std::string Utc(const CTime& t)
{
    std::time_t value = t.GetTime();
    std::tm tm{};
    gmtime_r(&value, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

} // namespace

// Members are built in the order in which the class declares them, so m_config and m_log must
// stand before m_pCodec and m_pOutcomes, which read them. The parameters themselves have been
// moved from by then and must not be used.
CController::CController(ControllerConfig config, std::function<void(const std::string&)> log)
    : m_config(std::move(config))
    , m_log(std::move(log))
    , m_pCodec(std::make_shared<fias::TextCodec>(m_config.encoding))
    , m_pOutcomes(std::make_unique<COutcomes>(
          OutcomeSettings{m_config.connect, m_config.controllerName, m_config.nLinkAlertS, m_config.nWakeupOverdueMin},
          m_log))
{
}

CController::~CController() = default;

// ---------------------------------------------------------------------------
// Waiting

bool CController::Wait(milliseconds timeout)
{
    // Sleeps until something happens and says whether the link has something to read. A wake-up or
    // a stranger at the listener is dealt with here and gives false, as a timeout does, so callers
    // check their own conditions again after either answer. The positions in fds vary with what is
    // open, hence the three indexes.
    pollfd fds[3];
    nfds_t n = 0;
    int linkAt = -1, listenAt = -1, wakeAt = -1;
    if (m_pLink && m_pLink->IsOpen()) {
        linkAt = static_cast<int>(n);
        fds[n++] = {m_pLink->Fd(), POLLIN, 0};
    }
    // Watched only while there is a link: RefuseWhileUp names the link's peer, and without a link
    // TakeConnection is the one to accept.
    if (m_pListener && m_pLink) {
        listenAt = static_cast<int>(n);
        fds[n++] = {m_pListener->Fd(), POLLIN, 0};
    }
    if (m_wakeFd >= 0) {
        wakeAt = static_cast<int>(n);
        fds[n++] = {m_wakeFd, POLLIN, 0};
    }
    int rc = ::poll(fds, n, static_cast<int>(timeout.count()));
    // Zero is the timeout and a negative value an error, such as a signal interrupting the call;
    // both just end this wait early or on time.
    if (rc <= 0)
        return false;
    if (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) {
        char buffer[64];
        // Emptied completely, or the next poll would return at once. The descriptor has to be
        // non-blocking, as the last read of this loop finds nothing there.
        while (::read(m_wakeFd, buffer, sizeof buffer) > 0) {
        }
    }
    if (listenAt >= 0 && (fds[listenAt].revents & POLLIN))
        RefuseWhileUp();
    // Any event counts, also a hang-up or an error, so that the read that follows meets the broken
    // link and reports it.
    return linkAt >= 0 && fds[linkAt].revents != 0;
}

// Waits without touching the database, so it can be used while the database is away. It ends early
// on a stop.
void CController::Pause(milliseconds duration)
{
    auto end = Clock::now() + duration;
    while (!Stopping()) {
        m_pOutcomes->Tick();
        // A second at most between ticks: a long back-off keeps the watchdog fed.
        milliseconds left = std::min(Left(end), milliseconds(1000));
        if (left.count() == 0)
            return;
        // A link that is up stays answered (LS) meanwhile; what else comes
        // waits for the database.
        if (Wait(left) && m_pLink) {
            // Collect keeps the exchange's other records for HandlePending instead of handling
            // them. A link that fails here is ended on the spot, and the pause goes on without it.
            try {
                Collect();
                Tick();
            } catch (const fias::LinkError& e) {
                EndLink(e.what());
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The database

bool CController::OpenDatabase()
{
    // Tries until it succeeds or a stop comes; false therefore means stopped.
    while (!Stopping()) {
        try {
            // The queue works on m_db, so it goes before the connection is closed under it.
            m_pQueue.reset();
            if (m_db.IsOpen())
                m_db.Close();
            m_db.OpenEx(m_config.connect.c_str(), CDatabase::noOdbcDialog);
            m_pQueue = std::make_unique<CPhoneQueue>(m_db);
            Log("database: connected to " + m_db.GetDBMSName().str());
            return true;
        } catch (CDBException& e) {
            // The layer's message never holds the password.
            Log("database: cannot connect: " + e.m_strError.str() + "; trying again in " +
                std::to_string(m_backoff.count()) + " s");
            Pause(m_backoff);
            // Starting at 1 s the waits are 1, 2, 4, 8, 16, 32 and then 60 s. Connecting does not
            // reset this; a settled batch in RunBatch does, so a database that accepts connections
            // but fails on every batch is still asked less and less often.
            m_backoff = std::min(m_backoff * 2, kMaxBackoff);
        }
    }
    return false;
}

// The answer to a database error in the main loop: drop the queue, wait, connect anew. The link
// stays up meanwhile, since both waits go through Pause.
void CController::DatabaseFault(const std::string& what)
{
    m_pOutcomes->Error("database: " + what);
    Log("database: " + what + "; trying again in " + std::to_string(m_backoff.count()) + " s");
    m_pQueue.reset();
    Pause(m_backoff);
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
    // When a stop cuts this short, m_pQueue stays null; Run's loop has then ended or tests for it.
    OpenDatabase();
}

bool CController::CheckRooms()
{
    // With extensions in RN each record names its row directly, so the question does not arise.
    if (!m_config.bRnIsRoom)
        return true;
    // With rooms in RN, an answer that names a room must lead back to one extension.
    std::vector<std::string> ambiguous = m_pQueue->AmbiguousRooms();
    if (ambiguous.empty())
        return true;
    std::string list;
    // Ten rooms at most are named in the message. An empty room number is shown as (none), the
    // others in quotes.
    for (size_t i = 0; i < ambiguous.size() && i < 10; ++i)
        list += (i ? ", " : "") +
                (ambiguous[i].empty() ? std::string("(none)") : "'" + fias::Escaped(ambiguous[i]) + "'");
    Log("rn = room: the exchange could not tell these rooms' extensions apart (a room held by more than one "
        "extension, or none): " +
        list + (ambiguous.size() > 10 ? ", ..." : "") + "; not starting");
    return false;
}

// ---------------------------------------------------------------------------
// The link

void CController::SetLinkState(LinkState state, const std::string& why)
{
    // Repeating the present state does nothing, so each change is reported and logged once.
    if (state == m_linkState)
        return;
    m_linkState = state;
    // Up and Starting ask m_pLink for its peer, so m_pLink must be set before either is announced.
    // Down does not need it.
    if (state == LinkState::Up)
        m_pOutcomes->LinkUp(m_pLink->Peer());
    else if (state == LinkState::Down)
        m_pOutcomes->LinkDown(why);
    switch (state) {
    case LinkState::Up: Log("link: up with " + m_pLink->Peer() + (why.empty() ? "" : " (" + why + ")")); break;
    case LinkState::Down: Log("link: down: " + why); break;
    case LinkState::Starting: Log("link: starting with " + m_pLink->Peer()); break;
    }
}

bool CController::Allowed(const fias::Connection& conn) const
{
    // An empty list lets everyone in; ReadConfig has made sure that this happens just for a
    // loopback listener.
    if (m_config.allow.empty())
        return true;
    return std::any_of(m_config.allow.begin(), m_config.allow.end(),
                       [&](const fias::AddressRange& r) { return r.Contains(conn.PeerAddress()); });
}

void CController::RefuseWhileUp()
{
    // Goes on until no connection is waiting, so that one wake-up clears the whole backlog. Each
    // refused connection closes when extra is replaced or goes out of scope.
    while (std::unique_ptr<fias::Connection> extra = m_pListener->Accept(milliseconds(0))) {
        // Closed unread and unanswered: while one link is up, nobody else
        // is the exchange.
        Log("link: refused a connection from " + extra->Peer() + ": the link with " + m_pLink->Peer() + " is up" +
            (Allowed(*extra) ? "" : " (and the address is not in exchange_allow)"));
    }
}

// Makes one short attempt and returns null when there is nothing yet, so that Run's loop comes
// round to tick m_pOutcomes and to look for a stop.
std::unique_ptr<fias::Connection> CController::TakeConnection()
{
    if (m_config.listenAt) {
        if (!m_pListener) {
            // Made once and kept from link to link, so an exchange that lost its link can connect
            // again at once. A failure to listen leaves as a LinkError for EstablishLink.
            m_pListener = std::make_unique<fias::Listener>(*m_config.listenAt);
            Log("link: listening on " + m_config.listenAt->host + ":" + std::to_string(m_pListener->Port()));
        }
        // Logged once per outage: EstablishLink clears the flag when a connection is there.
        if (!m_bWaitingLogged) {
            Log("link: down, waiting for the exchange");
            m_bWaitingLogged = true;
        }
        // The second entry is counted only when there is a wake descriptor. The 500 ms bound how
        // long one attempt takes.
        pollfd fds[2] = {{m_pListener->Fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        ::poll(fds, m_wakeFd >= 0 ? 2 : 1, 500);
        // A connection from an address that is not allowed is closed and the next one in line
        // looked at, so a stranger ahead of the exchange does not hold it up.
        while (std::unique_ptr<fias::Connection> conn = m_pListener->Accept(milliseconds(0))) {
            if (Allowed(*conn))
                return conn;
            Log("link: refused a connection from " + conn->Peer() + ": not an address exchange_allow names");
        }
        return nullptr;
    }
    try {
        // Failing to connect is ordinary while the exchange is away, so it is handled here with a
        // one-second pause and does not reach the caller's five-second one.
        return fias::ConnectTo(*m_config.exchange, milliseconds(500));
    } catch (const fias::LinkError& e) {
        if (!m_bWaitingLogged) {
            Log(std::string("link: down, connecting to the exchange again every second (") + e.what() + ")");
            m_bWaitingLogged = true;
        }
        Pause(milliseconds(1000));
        return nullptr;
    }
}

// From no link to one that is up. False leaves the next attempt to Run's loop.
bool CController::EstablishLink()
{
    try {
        m_pLink = TakeConnection();
    } catch (const fias::LinkError& e) {
        Log(std::string("link: ") + e.what() + "; trying again in 5 s");
        // Dropped so that the next attempt makes a new listener.
        m_pListener.reset();
        Pause(milliseconds(5000));
        return false;
    }
    if (!m_pLink)
        return false;
    // Set before StartLink, whose first act is to send a record.
    m_pLink->SetCodec(m_pCodec);
    m_pLink->SetKeepAlive(std::chrono::duration_cast<std::chrono::seconds>(m_config.aliveInterval));
    m_bWaitingLogged = false;
    SetLinkState(LinkState::Starting, "");
    try {
        // False from StartLink means a stop. The link then stays in place, and the end of Run says
        // LE on it.
        if (StartLink())
            return true;
    } catch (const fias::LinkError& e) {
        SetLinkState(LinkState::Down, std::string("start failed: ") + e.what());
        m_pLink.reset();
        return false;
    }
    return false;
}

// The start in either order. phonectl sends LS; the exchange describes
// itself (LS, LD, LR records) and either sends LA, which is answered, or
// waits for the front office's LA, which goes once its description pauses.
bool CController::StartLink()
{
    // Nothing of the previous link may carry over: its description, a half-read new one, its LE or
    // the records it left.
    m_caps = LinkCapabilities();
    m_bRedescribing = m_bNewDescription = false;
    m_bExchangeEnding = false;
    m_pending.clear();
    std::string description;
    bool bDescribed = false;
    Send(LinkRecord("LS"));
    auto deadline = Clock::now() + m_config.answerTimeout;
    // No pause can end before a description has begun; until then the deadline alone counts.
    Clock::time_point pauseEnds = Clock::time_point::max();
    for (;;) {
        if (Stopping())
            return false;
        // Reads everything that is there before it looks at the clocks, so a description that has
        // already arrived is not cut off.
        std::optional<fias::Received> got = ReceiveNow();
        if (!got) {
            auto until = std::min(deadline, pauseEnds);
            // Tested ahead of the deadline: a description that is complete when both have passed
            // starts the link instead of failing it.
            if (Clock::now() >= pauseEnds) {
                Send(LinkRecord("LA"));
                break;
            }
            if (Clock::now() >= deadline)
                throw fias::LinkError("the exchange did not start the link (no LD, LR or LA)");
            // At least 1 ms, because Left cuts fractions off: with 0.4 ms to go it gives 0, and
            // the loop would spin without sleeping.
            Wait(std::max(milliseconds(1), Left(until)));
            continue;
        }
        // An unreadable record has been logged by ReceiveNow and does not break the start.
        if (!got->record)
            continue;
        const fias::Record& record = *got->record;
        const std::string& type = record.Type();
        if (type == "LD") {
            description = "interface " + record.Get("IF", "?") + " version " + record.Get("V#", "?");
            // LD opens a description, so LR records from before it no longer count.
            m_caps = LinkCapabilities();
            bDescribed = true;
        } else if (type == "LR") {
            m_caps.Describe(record.Get("RI"), record.Get("FL"));
            bDescribed = true;
        } else if (type == "LA") {
            Send(LinkRecord("LA"));
            break;
        } else if (type == "LE") {
            throw fias::LinkError("the exchange ended the link at its start");
        } else if (type != "LS") {
            // Not for the link itself: kept until the link is up, when HandlePending takes it.
            m_pending.push_back(record);
        }
        // Each readable record after the description has begun moves the end on: LD at 0 ms and LR
        // at 200 ms put the LA at 500 ms, not at 300.
        if (bDescribed)
            pauseEnds = Clock::now() + kDescriptionPause;
    }
    SetLinkState(LinkState::Up, description);
    return true;
}

void CController::EndLink(const std::string& why)
{
    // A second call for the same link does nothing, so callers need not know whether an inner step
    // has ended it already.
    if (!m_pLink)
        return;
    SetLinkState(LinkState::Down, why);
    m_pLink.reset();
    // Records still waiting go with the link, since answers to them could no longer be sent on it.
    m_pending.clear();
}

// For single records; a batch's records go through WriteBatch. Both set m_lastSent, from which
// Tick counts the quiet time before a heartbeat.
void CController::Send(const fias::Record& record, const std::string& who)
{
    m_pLink->Send(record);
    m_pOutcomes->RecordOut(record.Body());
    m_pLink->SampleAcknowledged();
    m_lastSent = Clock::now();
    // Heartbeats are left out of the log, which they would otherwise fill.
    if (record.Type() != "LA")
        Log(who + "sent " + fias::Escaped(record.Body()));
}

// Never waits. An empty result means that nothing is there; a result without a record is one that
// could not be read, already logged here, which callers skip.
std::optional<fias::Received> CController::ReceiveNow()
{
    std::optional<fias::Received> got = m_pLink->Receive(milliseconds(0));
    if (got)
        m_pOutcomes->RecordIn(got->body);
    if (got && got->record) {
        if (got->record->Type() != "LA")
            Log("received " + fias::Escaped(got->body));
    } else if (got) {
        Log("link: unreadable record: " + fias::Escaped(got->error));
    }
    return got;
}

// Takes what concerns the link itself and returns true for it; false leaves the record to Dispatch
// or m_pending. It touches no database, which is why it may run in the middle of a batch.
bool CController::TakeLinkRecord(const fias::Record& record)
{
    const std::string& type = record.Type();
    if (type == "LA") {
        // Alive; an LA is never answered once the link is up. One that ends
        // a new description ends it at once.
        if (m_bRedescribing)
            m_settleAt = Clock::now();
        return true;
    }
    if (type == "LS") {
        // The exchange's link check, or the start of a new description:
        // answered at once either way.
        Send(LinkRecord("LA"));
        m_bRedescribing = true;
        // An LS alone changes nothing: unless an LD or LR follows before m_settleAt, Tick ends the
        // wait and m_caps stays as it was.
        m_bNewDescription = false;
        m_newCaps = LinkCapabilities();
        m_settleAt = Clock::now() + kDescriptionPause;
        return true;
    }
    if (type == "LD" || type == "LR") {
        // An exchange may describe itself anew without an LS first, and an LD after other LD or LR
        // records begins once more. The first LD after an LS finds m_newCaps empty already.
        if (!m_bRedescribing || (type == "LD" && m_bNewDescription)) {
            m_bRedescribing = true;
            m_newCaps = LinkCapabilities();
        }
        m_bNewDescription = true;
        if (type == "LR")
            m_newCaps.Describe(record.Get("RI"), record.Get("FL"));
        m_settleAt = Clock::now() + kDescriptionPause;
        return true;
    }
    if (type == "LE") {
        // Just noted: the loops stop at their next whole row or record, and Run closes the link
        // after the batch has been settled.
        m_bExchangeEnding = true;
        return true;
    }
    return false;
}

// The link's timed duties. It has to be called often enough, as nothing else ends a new
// description or sends the heartbeat; Pump and Pause do so.
void CController::Tick()
{
    if (!m_pLink)
        return;
    auto now = Clock::now();
    if (m_bRedescribing && now >= m_settleAt) {
        m_bRedescribing = false;
        if (m_bNewDescription) {
            // The new description replaces the old one in one piece, so no row is planned on half
            // of it. An LS without a description gets no second LA here, having had its answer at
            // once.
            m_caps = m_newCaps;
            m_bNewDescription = false;
            Log("link: the exchange described itself again");
            Send(LinkRecord("LA"));
        }
    }
    // A heartbeat when nothing else went out; no answer is expected.
    if (now - m_lastSent >= m_config.aliveInterval)
        Send(LinkRecord("LA"));
}

// Reads all that is waiting without handling it. Used inside batches and pauses, where Dispatch's
// database work must not run.
void CController::Collect()
{
    while (m_pLink) {
        std::optional<fias::Received> got = ReceiveNow();
        if (!got)
            return;
        if (got->record && !TakeLinkRecord(*got->record))
            m_pending.push_back(*got->record);
    }
}

// Reads and handles records until the timeout is over. With a timeout of 0 it makes one pass over
// what is waiting and returns without sleeping.
void CController::Pump(milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        while (m_pLink && !m_bExchangeEnding) {
            std::optional<fias::Received> got = ReceiveNow();
            if (!got)
                break;
            if (got->record && !TakeLinkRecord(*got->record))
                Dispatch(*got->record);
        }
        // Before the wait, so that a description or a heartbeat that has come due is not put off
        // by a whole timeout.
        Tick();
        milliseconds left = Left(deadline);
        if (!m_pLink || m_bExchangeEnding || Stopping() || left.count() == 0)
            return;
        // Wakes in time for the end of a description: with a poll interval of 1000 ms and an LS
        // just answered, it waits 300 ms at most.
        if (m_bRedescribing)
            left = std::min(left, std::max(milliseconds(1), Left(m_settleAt)));
        Wait(left);
    }
}

void CController::HandlePending()
{
    while (!m_pending.empty() && m_pLink) {
        // Copied and taken off before it is handled: if Dispatch throws, the record is not met
        // again on the next round.
        fias::Record record = m_pending.front();
        m_pending.pop_front();
        Dispatch(record);
    }
}

// ---------------------------------------------------------------------------
// Batches

void CController::AwaitAcknowledgement(milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    // Both sides count bytes of the whole link, so an LA that Collect sends meanwhile is waited
    // for as well. An acknowledgement does not wake poll, hence the waits of 1 ms.
    while (m_pLink->SampleAcknowledged() < m_pLink->Written()) {
        if (Clock::now() >= deadline)
            throw fias::LinkError("the exchange's TCP acknowledged nothing more for " +
                                  std::to_string(timeout.count()) + " ms");
        // Records coming in meanwhile are read (an LS is answered) and kept.
        if (Wait(milliseconds(1)))
            Collect();
    }
}

// Writes to the database what the link has proved. Rows are settled strictly from the front, so
// what stays queued is an unbroken tail in its original order. Returns how many rows were settled,
// failed ones included.
size_t CController::Settle(const std::vector<Processed>& processed, std::uint64_t nAcknowledged)
{
    // The rows' new states and what they leave in phoneRoom, each kind in
    // as few statements as it takes; the rows after the first one that is
    // not acknowledged stay queued.
    std::vector<long> sent;
    std::vector<std::pair<long, std::string>> failed;
    std::vector<RoomChange> changes;
    size_t nDone = 0;
    for (const Processed& p : processed) {
        // With row ends at 100, 180 and 260 and 200 bytes acknowledged, two rows are done and the
        // third stays. A row never written has UINT64_MAX here and ends the loop too.
        if (p.nEnd > nAcknowledged)
            break;
        // A failed row has put nothing on the link and shares its end with the row before it, so
        // it is settled as soon as that one is.
        if (!p.plan.failure.empty()) {
            failed.emplace_back(p.row.nSerialNo, p.plan.failure);
        } else {
            sent.push_back(p.row.nSerialNo);
            changes.insert(changes.end(), p.plan.changes.begin(), p.plan.changes.end());
        }
        ++nDone;
    }
    m_pQueue->MarkFailed(failed);
    std::vector<long> failedRows;
    for (const auto& row : failed)
        failedRows.push_back(row.first);
    m_pQueue->MarkSent(sent, failedRows);
    // Kept in the rows' order, since a later row may change the same extension again.
    m_pQueue->ApplyInOrder(changes);
    // One commit for row states and phoneRoom together: neither can be seen without the other.
    m_pQueue->Commit();
    return nDone;
}

// Brings the stay book up to the last row of the batch. Folding moves its line forward, so
// finished rows are read once and later batches read just what lies above; with the line at 100
// and the oldest queued row 140, the rows between those two are folded, then the rows from there
// on are read.
void CController::PrepareStays(long nBefore)
{
    // What finished since the last batch is folded in; the rows at or above
    // the line (sent by another controller meanwhile) are read as they are.
    const long nLine = m_pQueue->OldestQueued();
    if (nLine > m_stayBook.FoldedBelow())
        m_stayBook.Fold(m_pQueue->StayRowsBetween(m_stayBook.FoldedBelow(), nLine), nLine);
    m_stayBook.Sent(m_pQueue->StayRowsBetween(m_stayBook.FoldedBelow(), nBefore));
}

void CController::PrepareRoom(RoomState& room)
{
    // The value that RN carries on the link, the counterpart to MaincodeFor, which leads from RN
    // back to the extension.
    room.linkRn = m_config.bRnIsRoom ? room.room : room.maincode;
}

// Sends one batch and returns how many rows were settled; 0 tells Run that it may wait. The
// transaction that covers the claimed rows ends on each path: by the commit for an empty claim, by
// Settle, or by the rollback below.
int CController::RunBatch()
{
    std::vector<Processed> processed;
    std::string broken;
    try {
        std::vector<QueuedRow> rows = m_pQueue->Claim(m_config.nBatchRows);
        if (rows.empty()) {
            // Ended even without rows, so that no transaction stays open while the queue is idle.
            m_pQueue->Commit();
            return 0;
        }
        // The batch's extensions read at once; the copies follow what each
        // row leaves in phoneRoom, for the rows after it.
        std::vector<std::string> maincodes;
        for (const QueuedRow& row : rows) {
            maincodes.push_back(row.maincode);
            // For a change of room the comment holds the extension moved to, and its state is
            // needed as well.
            if (row.nCommand == schema::kChangeRoom && !row.comment.empty())
                maincodes.push_back(row.comment);
        }
        // Sorted first, because unique drops only equal neighbours.
        std::sort(maincodes.begin(), maincodes.end());
        maincodes.erase(std::unique(maincodes.begin(), maincodes.end()), maincodes.end());
        std::map<std::string, RoomState> rooms = m_pQueue->Rooms(maincodes);
        for (auto& [maincode, room] : rooms)
            PrepareRoom(room);
        // Null for an extension phoneRoom does not have. The map gets no new entries from here on,
        // so the pointers stay good for the whole batch.
        auto find = [&rooms](const std::string& maincode) -> RoomState* {
            auto it = rooms.find(maincode);
            return it == rooms.end() ? nullptr : &it->second;
        };

        // Every row's records framed into one text, each row noting where
        // its records end in it, and the batch's log lines into another.
        std::string frames;
        std::string logLines;
        std::string lastBody;
        bool bStaysRead = false;
        m_stayBook.BeginBatch();
        for (const QueuedRow& row : rows) {
            // Rows not reached are missing from processed, so Settle does not touch them.
            if (Stopping() || m_bExchangeEnding)
                break;
            RoomState* pRoom = find(row.maincode);
            const bool bMove = row.nCommand == schema::kChangeRoom;
            RoomState* pTarget = bMove && !row.comment.empty() ? find(row.comment) : nullptr;
            // A check-out or a move ends a stay at this extension, and its records may need the
            // number the guest was checked in under.
            const bool bLeaves = (row.nCommand == schema::kCheck && row.nNewStatus == 0) || bMove;
            if (pRoom && bLeaves && pRoom->guestNo.empty()) {
                // The batch's stays read once, when the first row needs one.
                if (!bStaysRead) {
                    // Read up to the batch's last row, so this one reading serves every row after
                    // this one too.
                    PrepareStays(rows.back().nSerialNo);
                    bStaysRead = true;
                }
                // Only stays from before this row count, as a later check-in belongs to another
                // guest.
                pRoom->guestNo = m_stayBook.StayBefore(row.maincode, row.nSerialNo);
            }
            // The plan works on copies of the room states; the batch's own change below, once it
            // is known that the row has not failed. UINT64_MAX stands until WriteBatch notes the
            // real end.
            Processed p{row,
                        PlanFor(row, pRoom ? std::optional<RoomState>(*pRoom) : std::nullopt,
                                pTarget ? std::optional<RoomState>(*pTarget) : std::nullopt, m_caps),
                        UINT64_MAX, 0};
            // Gathered apart from frames: if a row's second record cannot be encoded, its first
            // must not go out alone.
            std::string rowFrames;
            if (p.plan.failure.empty()) {
                try {
                    for (const fias::Record& record : p.plan.records)
                        rowFrames += m_pLink->Encoded(record);
                } catch (const fias::EncodingError& e) {
                    p.plan.failure = e.what();
                }
            }
            const std::string who = "#" + std::to_string(row.nSerialNo) + " " + row.maincode + " " + p.plan.what;
            if (!p.plan.failure.empty()) {
                logLines += who + ": failed: " + fias::Escaped(p.plan.failure) + "\n";
            } else {
                frames += rowFrames;
                for (const fias::Record& record : p.plan.records) {
                    logLines += who + ": sent " + fias::Escaped(record.Body()) + "\n";
                    lastBody = record.Body();
                }
                // Carried over to the batch's copies, so that a move right after a check-in in the
                // same batch sees the guest in the room.
                for (const RoomChange& change : p.plan.changes)
                    if (RoomState* pChanged = find(change.maincode))
                        ApplyChange(*pChanged, change);
                // The stay's number follows the guest.
                if (row.nCommand == schema::kCheck && pRoom)
                    pRoom->guestNo = row.nNewStatus == 1 ? std::to_string(row.nSerialNo) : std::string();
                if (bMove && pRoom && pTarget) {
                    // The number moves along with the guest, and is read before the old room's is
                    // cleared. Without a known one, a number made from the old extension is used.
                    pTarget->guestNo = pRoom->guestNo.empty() ? StableGuestNo(pRoom->maincode) : pRoom->guestNo;
                    pRoom->guestNo.clear();
                }
                // Rows after this one in the batch find the stay in the book, though the database
                // does not show it as sent yet.
                m_stayBook.Sent(row);
            }
            // Rows of 40 bytes, a failed one and one of 60 bytes have the ends 40, 40 and 100.
            p.nFramesEnd = frames.size();
            processed.push_back(std::move(p));
        }

        // A link fault is held in broken instead of leaving the method, because the rows
        // acknowledged before it still have to be settled; thrown further, it would roll them back
        // and they would go out twice.
        try {
            WriteBatch(frames, processed);
            if (!lastBody.empty())
                m_pOutcomes->RecordOut(lastBody);
            if (!logLines.empty()) {
                // Drops the last line break, as the whole batch goes to the log in one call.
                logLines.pop_back();
                Log(logLines);
            }
            AwaitAcknowledgement(Stopping() ? kStopAckWait : m_config.answerTimeout);
        } catch (const fias::LinkError& e) {
            broken = e.what();
        }
        // A link that broke still says what its peer acknowledged before;
        // a peer that closed its side may still be reading what was on its
        // way (a short wait for that leaves fewer rows to go twice; not
        // when stopping, which has its second).
        if (!broken.empty() && !Stopping()) {
            const auto until = Clock::now() + kBrokenAckWait;
            // Sleeps instead of calling Wait: a connection closed by its peer polls as ready at
            // once, so Wait would not wait.
            while (m_pLink->SampleAcknowledged() < m_pLink->Written() && Clock::now() < until)
                std::this_thread::sleep_for(milliseconds(1));
        }
        const std::uint64_t nAcknowledged = m_pLink->SampleAcknowledged();
        const size_t nDone = Settle(processed, nAcknowledged);
        if (!broken.empty()) {
            // Failed rows are left out of this count, since nothing was written for them.
            size_t nUnacknowledged = 0;
            for (size_t i = nDone; i < processed.size(); ++i)
                nUnacknowledged += processed[i].plan.failure.empty() ? 1 : 0;
            EndLink(broken + "; " + std::to_string(nUnacknowledged) + " rows written and not acknowledged stay queued");
        }
        // The database has just taken a whole batch, so the next fault starts again with the
        // shortest wait.
        m_backoff = std::chrono::seconds(1);
        return static_cast<int>(nDone);
    } catch (...) {
        // Gives the claimed rows back unchanged, then leaves the error to Run, which decides
        // between link and database.
        m_pQueue->Rollback();
        throw;
    }
}

void CController::WriteBatch(const std::string& frames, std::vector<Processed>& processed)
{
    // As much as the socket takes at a time, but always whole rows' records:
    // between two rows an LS that came is answered before anything else
    // goes (an exchange drops the link on any other record), and a stop or
    // the exchange's LE ends the writing (the rows not written stay queued).
    size_t nWritten = 0;  // of frames
    // Rows before nNext keep the end they were given, even when an LA written later shifts the
    // rows after them.
    size_t nNext = 0;     // the first row whose end on the link is not noted yet
    auto lastProgress = Clock::now();
    for (;;) {
        Collect();
        // Where each row's records end on the link, from what it has
        // written so far (an LA may have gone between two rows).
        const std::uint64_t nBase = m_pLink->Written() - nWritten;
        auto note = [&] {
            for (; nNext < processed.size() && processed[nNext].nFramesEnd <= nWritten; ++nNext)
                processed[nNext].nEnd = nBase + processed[nNext].nFramesEnd;
        };
        note();
        if (nWritten == frames.size() || Stopping() || m_bExchangeEnding)
            break;
        // Does not block; 0 means that the socket takes nothing at present.
        size_t n = m_pLink->SendNow(frames, nWritten);
        if (n > 0) {
            // With row ends at 100, 180 and 260 and 130 bytes taken, the cut lies in the second
            // row: its remaining 50 bytes follow now, as an LA from Collect in that place would
            // split a record or the row.
            nWritten += n;
            // The row being written is finished whole.
            size_t nRowEnd = nWritten;
            for (size_t i = nNext; i < processed.size(); ++i)
                if (processed[i].nFramesEnd >= nWritten) {
                    nRowEnd = processed[i].nFramesEnd;
                    break;
                }
            if (nRowEnd > nWritten) {
                m_pLink->SendEncoded(frames.substr(nWritten, nRowEnd - nWritten));
                nWritten = nRowEnd;
            }
            // Noted before the loop goes back to Collect: an LA sent there would change nBase,
            // which holds for the rows written up to here.
            note();
            m_lastSent = lastProgress = Clock::now();
            continue;
        }
        // The send queue is full: wait until it takes more (reading, and
        // answering an LS, meanwhile), for the stop, or give up.
        const milliseconds left = Left(lastProgress + m_config.answerTimeout);
        if (left.count() == 0)
            throw fias::LinkError("the exchange takes no more records (nothing more written for " +
                                  std::to_string(m_config.answerTimeout.count()) + " ms)");
        // Waits for incoming data as well as for room to write, so that an LS is answered even
        // while the exchange takes nothing.
        pollfd fds[2] = {{m_pLink->Fd(), POLLIN | POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        ::poll(fds, m_wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min(left, milliseconds(100)).count()));
    }
    m_pLink->SampleAcknowledged();
}

// ---------------------------------------------------------------------------
// What the exchange sends

void CController::Dispatch(const fias::Record& record)
{
    // Gets what TakeLinkRecord left over. It is called from Pump and HandlePending, never inside a
    // batch, because the handlers write to the database on their own.
    const std::string& type = record.Type();
    if (type == "RE")
        OnRoomReport(record);
    else if (type == "WA")
        OnWakeupAnswer(record);
    else if (type == "WR" || type == "WC")
        OnWakeupFromRoom(record);
    else if (type == "PS")
        OnPosting(record);
    else if (type == "DR")
        OnResyncRequest();
    else
        Log("ignored " + fias::Escaped(record.Body()) + " (not a record the front office takes)");
}

// Leads from the RN of a record to the extension, which is the key of phoneRoom here; nullopt when
// there is no such room.
std::optional<std::string> CController::MaincodeFor(const std::string& rn)
{
    if (m_config.bRnIsRoom)
        return m_pQueue->MaincodeOfRoom(rn);
    if (m_pQueue->Room(rn))
        return rn;
    return std::nullopt;
}

void CController::OnRoomReport(const fias::Record& record)
{
    const std::string rn = record.Get("RN");
    std::optional<std::string> ext = MaincodeFor(rn);
    // The room is read for its present status, which the choice of the new code below depends on.
    std::optional<RoomState> room = ext ? m_pQueue->Room(*ext) : std::nullopt;
    if (!room) {
        Log("room report for unknown room " + fias::Escaped(rn) + " ignored");
        return;
    }
    // Collects all the columns the record names, so that they are written in one change. A field
    // that cannot be read is logged and left out, and the others still count.
    RoomChange change{*ext, {}};
    if (record.Has("RS")) {
        // -1 stands for a value that is not a short number; such a record is handled like a status
        // without a code.
        int nStatus = Digits(record.Get("RS"), -1);
        if (std::optional<std::string> code = CodeForMaidStatus(nStatus, room->roomStatus))
            change.columns.push_back({"RoomStatus", ColumnValue::OfText(*code)});
        else
            Log("room status " + fias::Escaped(record.Get("RS")) + " for " + *ext +
                " has no code at the desk; ignored");
    }
    for (const auto& [field, column] : {std::pair<const char*, const char*>{"DN", "DNDStatus"}, {"ML", "MWStatus"}}) {
        if (!record.Has(field))
            continue;
        if (std::optional<int> value = ReadYesNo(record.Get(field)))
            change.columns.push_back({column, ColumnValue::Of(*value)});
        else
            Log(std::string(field) + " '" + fias::Escaped(record.Get(field)) + "' for " + *ext +
                " is neither Y nor N; ignored");
    }
    // Nothing usable in the record: no empty change goes to the database.
    if (change.columns.empty())
        return;
    m_pQueue->Apply(change);
    std::string what;
    for (const auto& [column, value] : change.columns)
        what += " " + column + "=" + (value.kind == ColumnValue::Text ? value.text : std::to_string(value.nNumber));
    Log("phoneRoom " + *ext + ":" + what);
}

void CController::OnWakeupAnswer(const fias::Record& record)
{
    const std::string rn = record.Get("RN");
    std::optional<std::string> ext = MaincodeFor(rn);
    // An answer without AS counts as a success.
    const std::string answer = record.Get("AS", "OK");
    if (!ext) {
        Log("wakeup answer " + fias::Escaped(answer) + " for unknown room " + fias::Escaped(rn) + " ignored");
        return;
    }
    // Reports which row it matched, if any: a queue row, only the wakeup stored with the room, or
    // neither. Each case gets its own log line, as the last one has changed nothing.
    CPhoneQueue::WakeupOutcome outcome = m_pQueue->AnswerWakeup(*ext, record.Get("DA"), record.Get("TI"), answer);
    if (outcome.nRow)
        Log("#" + std::to_string(outcome.nRow) + " " + *ext + " wakeup answered " + fias::Escaped(answer) + ": " +
            outcome.reason);
    else if (outcome.bRoomOnly)
        Log("wakeup of " + *ext + " answered " + fias::Escaped(answer) + ": " + outcome.reason);
    else
        Log("wakeup answer " + fias::Escaped(answer) + " for " + *ext +
            " matches no sent wakeup row and no stored wakeup; nothing changed");
}

void CController::OnWakeupFromRoom(const fias::Record& record)
{
    const std::string rn = record.Get("RN");
    std::optional<std::string> ext = MaincodeFor(rn);
    if (!ext) {
        Log("wakeup from unknown room " + fias::Escaped(rn) + " ignored");
        return;
    }
    if (record.Type() == "WC") {
        // nullopt clears the stored wakeup. WC needs no date or time, so it is settled before
        // those are read.
        m_pQueue->SetWakeupFromRoom(*ext, std::nullopt);
        Log("phoneRoom " + *ext + ": wakeup cleared from the room phone");
        return;
    }
    std::optional<CTime> at = LocalTimeOf(record.Get("DA"), record.Get("TI"));
    if (!at) {
        Log("wakeup from the room phone of " + *ext + " has no readable DA/TI; ignored");
        return;
    }
    // Local time, as the exchange named it, unlike a posting's time.
    const std::string local = at->Format("%Y-%m-%d %H:%M:%S").str();
    m_pQueue->SetWakeupFromRoom(*ext, local);
    Log("phoneRoom " + *ext + ": wakeup " + local + " set from the room phone");
}

// Each posting is answered with a PA, also one that could not be stored: OK when it is in the
// database, UR when it has no number or storing failed.
void CController::OnPosting(const fias::Record& record)
{
    const std::string rn = record.Get("RN");
    const std::string postingNo = record.Get("P#");
    std::string status = "OK";
    if (postingNo.empty()) {
        Log("posting without P# from room " + fias::Escaped(rn) + " cannot be stored");
        status = "UR";
    } else {
        CPhoneQueue::Charge charge;
        charge.postingNo = postingNo;
        std::optional<std::string> ext = MaincodeFor(rn);
        // A charge for an unknown room is kept under the RN it came with instead of being dropped.
        charge.maincode = ext ? *ext : rn;
        charge.amount = record.Get("TA");
        if (std::optional<CTime> at = LocalTimeOf(record.Get("DA"), record.Get("TI")))
            charge.postedAt = Utc(*at);
        charge.raw = record.Body().substr(0, 255);
        // Caught here and not in Run, so that the exchange gets its UR answer; otherwise the
        // posting would be left without a PA.
        try {
            // False for a posting number stored before. That is still answered with OK, so an
            // exchange that repeats a posting because it missed the PA can finish it.
            bool bNew = m_pQueue->StoreCharge(charge);
            Log("posting " + fias::Escaped(postingNo) + " for " + fias::Escaped(charge.maincode) +
                (bNew ? " stored" : " came again; stored before"));
        } catch (CDBException& e) {
            Log("posting " + fias::Escaped(postingNo) + " cannot be stored: " + e.m_strError.str());
            status = "UR";
        }
    }
    fias::Record pa("PA");
    // If the exchange has described PA, it gets just the fields it named; if it has not, it gets
    // all five, since an answer is still owed.
    const bool bDescribed = m_caps.Carries("PA");
    auto put = [&](const char* field, const std::string& value) {
        if (!bDescribed || m_caps.Carries("PA", field))
            pa.Add(field, value);
    };
    put("RN", rn);
    put("P#", postingNo);
    put("AS", status);
    put("DA", fias::DateNow());
    put("TI", fias::TimeNow());
    Send(pa);
}

void CController::OnResyncRequest()
{
    std::vector<RoomState> rooms = m_pQueue->CheckedIn();
    Log("resync: sending the state of " + std::to_string(rooms.size()) + " checked-in extensions");
    // Builds the DS and DE that enclose the resync, each with date and time only where the
    // exchange's description has them.
    auto bracket = [this](const char* type) {
        fias::Record record(type);
        if (m_caps.Carries(type, "DA"))
            record.Add("DA", fias::DateNow());
        if (m_caps.Carries(type, "TI"))
            record.Add("TI", fias::TimeNow());
        Send(record);
    };
    bracket("DS");
    const CTime now = CTime::GetCurrentTime();
    // The stays as the committed queue holds them, as the rooms above are:
    // the batch's book with what it folded, and every stay row above its
    // line read again (rows of a batch in progress are not sent yet).
    CStayBook stays = m_stayBook;
    stays.BeginBatch();
    stays.Sent(m_pQueue->StayRowsBetween(stays.FoldedBelow(), LONG_MAX));
    for (RoomState& room : rooms) {
        PrepareRoom(room);
        // LONG_MAX as the row number asks for the latest stay of the extension.
        room.guestNo = stays.StayBefore(room.maincode, LONG_MAX);
        for (const fias::Record& record : ResyncRecords(room, m_caps, now)) {
            // Caught for each record: a name that the exchange's character set cannot write costs
            // that one record, and the resync still reaches its DE. A LinkError is not caught and
            // ends it.
            try {
                Send(record);
            } catch (const fias::EncodingError& e) {
                Log("resync: " + room.maincode + ": " + fias::Escaped(e.what()) + "; left out");
            }
        }
    }
    bracket("DE");
}

// ---------------------------------------------------------------------------

int CController::Run(const std::atomic<bool>& stop, int wakeFd)
{
    // Just the address is kept, so the flag must live as long as Run does. The same goes for
    // wakeFd, which stays the caller's to close.
    m_pStop = &stop;
    m_wakeFd = wakeFd;
    m_pOutcomes->Start();
    try {
        // False means a stop came before the database did: an orderly end with 0. A start that
        // cannot succeed returns 1.
        if (!OpenDatabase())
            return 0;
        if (!CheckRooms())
            return 1;
    } catch (const std::runtime_error& e) {
        Log(std::string("database: ") + e.what() + "; not starting");
        return 1;
    }
    while (!Stopping()) {
        m_pOutcomes->Tick();
        try {
            // The queue is null when reopening after a fault did not finish.
            if (!m_pQueue && !OpenDatabase())
                break;
            if (!m_pLink) {
                EstablishLink();
                continue;
            }
            // Records set aside at the link's start or in a pause go first, then those waiting on
            // the socket, and only then the next batch.
            HandlePending();
            if (m_pLink && !m_bExchangeEnding)
                Pump(milliseconds(0));
            int nDone = m_pLink && !m_bExchangeEnding ? RunBatch() : 0;
            // Takes what Collect set aside during the batch, now that its transaction is over.
            HandlePending();
            // Waits only after a batch that settled nothing, so a long queue is worked through
            // batch after batch without a pause.
            if (m_pLink && nDone == 0 && !m_bExchangeEnding && !Stopping())
                Pump(m_config.pollInterval);
            // After the batch, so that rows acknowledged before the LE have been settled.
            if (m_pLink && m_bExchangeEnding) {
                m_pLink->Close();
                EndLink("ended by the exchange (LE)");
            }
        } catch (const fias::LinkError& e) {
            // Ends the link and leaves the database alone; the next round looks for a new
            // connection.
            EndLink(e.what());
        } catch (const fias::EncodingError& e) {
            // One record that cannot be written harms neither link nor database, so both are kept.
            Log(std::string("a record to the exchange cannot be written: ") + fias::Escaped(e.what()));
        } catch (CDBException& e) {
            DatabaseFault(e.m_strError.str());
        } catch (const std::runtime_error& e) {
            // Stands last, as handlers are tried in order and this one would take any exception
            // derived from runtime_error. What gets this far is treated as a database fault.
            DatabaseFault(e.what());
        }
    }
    if (m_pLink) {
        try {
            // Sent on the link directly, past this class's own Send, so m_pOutcomes does not hear
            // of it.
            m_pLink->Send(LinkRecord("LE"));
            Log("sent LE");
            // Gives the exchange up to 300 ms to take the LE; records that still come in are
            // discarded. A link that breaks here was about to end anyway, so the error is dropped.
            m_pLink->Drain(milliseconds(300), [](const fias::Received&) {});
        } catch (const fias::LinkError&) {
        }
        EndLink("stopped");
    }
    m_pOutcomes->Stop();
    Log("stopped");
    return 0;
}

} // namespace phonectl
