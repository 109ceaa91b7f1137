/*
 * Keeps one phoneLink row current for this controller, raises phoneAlert rows for lost links,
 * failed rows and wakeups without an answer, and reports to systemd. The controller's loop only
 * changes the link view in memory, under m_mutex. A worker thread copies that view about once a
 * second in RunOnce and does the database work on its own connection without holding the lock. Log
 * lines go the other way: the thread queues them and Tick writes them out, so the loop has to call
 * Tick regularly between Start and Stop. Stop joins the thread before it touches the connection
 * for the last row.
 */
#include "Outcomes.h"

#include "CommandMap.h"
#include <schema/PhoneTables.h>
#include "QueueRowSet.h"
#include "PhoneCtrlNumberSet.h"
#include "TableTime.h"

#include <afx/db/CDBException.h>
#include <afx/db/CRecordset.h>

#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace phonectl {

namespace schema = tolvane::schema;
using tolvane::tables::CPhoneCtrlNumberSet;
using tolvane::tables::UtcText;

namespace {

// Only this many newest rows are looked at for rows that may still change:
// a hotel's day is a few thousand rows, so a wakeup queued the evening
// before is well within it.
constexpr long kScanWindow = 20000;

// The values bind by position, so their order has to match the question marks of the statement
// they go with.
CStringArray Params(std::initializer_list<std::string> values)
{
    CStringArray params;
    for (const std::string& v : values)
        params.Add(CString(v));
    return params;
}

// An insert that met a key already in the table, on any of the engines:
// SQLSTATE class 23 (integrity constraint), or the SQLite driver's words.
bool IsDuplicateKey(const CDBException& e)
{
    // Comparing from position 0 is valid on an empty string too, so an exception without an
    // SQLSTATE falls through to the text checks.
    const std::string state = e.m_strSqlState.str();
    const std::string text = e.m_strError.str();
    return state.compare(0, 2, "23") == 0 || text.find("UNIQUE constraint failed") != std::string::npos ||
           text.find("Duplicate entry") != std::string::npos || text.find("duplicate key") != std::string::npos;
}

bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

// The local time a wakeup text names; -1 when it names none.
std::time_t WakeupAt(const std::string& comment)
{
    std::optional<WakeupTime> t = ParseWakeupText(comment);
    if (!t)
        return -1;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2031 becomes 131 and 2.
    tm.tm_year = t->nYear - 1900;
    tm.tm_mon = t->nMonth - 1;
    tm.tm_mday = t->nDay;
    tm.tm_hour = t->nHour;
    tm.tm_min = t->nMinute;
    tm.tm_sec = t->nSecond;
    // With -1, mktime works out itself whether daylight saving applies on that date; a fixed 0
    // would put summer wakeups an hour off.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

// Host and process id together keep two controllers on one host from sharing a phoneLink row. The
// size passed to gethostname leaves the last byte zero, so a truncated name still ends.
std::string DefaultControllerName()
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::snprintf(host, sizeof host, "localhost");
    return std::string(host) + ":" + std::to_string(getpid());
}

// The limit counts UTF-8 characters, not bytes, includes the ellipsis and must be at least 1. With
// nMax 5, "abcdefg" has 7 characters, so 4 are kept and the result is "abcd…"; a text of 5 comes
// back unchanged.
std::string ClippedText(const std::string& text, size_t nMax)
{
    // Count characters by their lead bytes; cut before the one that would
    // leave no room for the ellipsis.
    size_t nChars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++nChars;
    if (nChars <= nMax)
        return text;
    size_t nKeep = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (nKeep == nMax - 1)
                break;
            ++nKeep;
        }
    }
    // The loop stops on a lead byte, or at the end, so the cut never splits a multi-byte
    // character.
    return text.substr(0, i) + "\xe2\x80\xa6";  // …
}

// Control bytes become visible, for example byte 2 as \x02, and a backslash becomes \x5C so that a
// literal one can't be mistaken for an escape. Bytes from 0x80 up pass through, which keeps UTF-8
// text whole. Clipping comes last because one byte can grow to four characters.
std::string EscapedRecordText(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return ClippedText(out);
}

COutcomes::COutcomes(OutcomeSettings settings, Log log) : m_settings(std::move(settings)), m_log(std::move(log))
{
    if (m_settings.linkName.empty())
        m_settings.linkName = DefaultControllerName();
    m_settings.linkName = ClippedText(m_settings.linkName);
    m_link.state = schema::phoneLink::kStarting;
    m_link.since = std::time(nullptr);
    // Counting the loop as alive from construction lets the thread write the first row before the
    // first Tick.
    m_loopAlive = m_link.since;
}

// Destroying a std::thread that is still joinable would end the process, so the join in Stop has
// to happen here at the latest.
COutcomes::~COutcomes()
{
    Stop();
}

void COutcomes::Start()
{
    if (m_thread.joinable())
        return;
    m_bStop = false;
    // Set before the thread exists, so that even its first Say queues the line instead of calling
    // the log from the wrong thread.
    m_bThreaded = true;
    m_thread = std::thread([this] { Work(); });
    Notify("READY=1");
}

void COutcomes::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the mutex so that the worker can't miss it between testing the flag and
        // going to sleep.
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // After the join this thread is the only user of m_db, and Say may log directly. The Tick that
    // follows writes out the lines the worker left queued.
    m_bThreaded = false;
    Tick();
    Notify("STOPPING=1");
    // The last word of this controller: its link is down because it stopped.
    try {
        // Without an open connection and a row written over it, there is nothing to mark as down.
        if (m_db.IsOpen() && m_bRowWritten) {
            LinkView link;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                link = m_link;
            }
            std::time_t now = std::time(nullptr);
            link.state = schema::phoneLink::kDown;
            link.since = now;
            link.lastError = "stopped";
            WriteLink(link, now, false);
        }
    } catch (const CDBException& e) {
        Say("outcomes: the link row could not be written at the stop: " + e.m_strError.str());
    }
}

// since moves when the state or the peer changes, and it becomes part of the link-back alert's
// key. lastError is left alone, so the row still shows the last fault while the link is up.
void COutcomes::LinkUp(const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_link.state != schema::phoneLink::kUp || m_link.peer != peer) {
        m_link.state = schema::phoneLink::kUp;
        m_link.since = std::time(nullptr);
        m_link.peer = ClippedText(peer);
        m_bLinkChanged = true;
    }
}

void COutcomes::LinkDown(const std::string& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only a link that was up gets a new since. If it drops at 12:00 and retries fail at 12:01 and
    // 12:02, since stays 12:00, so the alert delay runs from the drop. A link that never came up
    // stays in its starting state.
    if (m_link.state == schema::phoneLink::kUp) {
        m_link.state = schema::phoneLink::kDown;
        m_link.since = std::time(nullptr);
    }
    if (!why.empty())
        m_link.lastError = ClippedText(why);
    m_bLinkChanged = true;
}

// The change flag is not set here or in RecordOut, so busy traffic causes no extra writes; the
// text goes out with the next heartbeat or link change.
void COutcomes::RecordIn(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link.lastIn = EscapedRecordText(text);
    m_link.lastInAt = std::time(nullptr);
}

void COutcomes::RecordOut(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link.lastOut = EscapedRecordText(text);
    m_link.lastOutAt = std::time(nullptr);
}

void COutcomes::Error(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link.lastError = ClippedText(text);
    m_bLinkChanged = true;
}

void COutcomes::Tick()
{
    std::vector<std::string> said;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loopAlive = std::time(nullptr);
        // The lines are swapped out under the lock and logged after it, so slow logging doesn't
        // hold up the worker.
        said.swap(m_said);
    }
    if (m_log)
        for (const std::string& line : said)
            m_log(line);
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0) {
        auto now = std::chrono::steady_clock::now();
        // Pinging at a quarter of systemd's interval leaves room for late rounds: with 40 s, a
        // ping goes out about every 10 s. It comes from the loop and not the worker, so a hung
        // loop lets the watchdog expire.
        if (now - m_lastWatchdog >= std::chrono::microseconds(usec / 4)) {
            m_lastWatchdog = now;
            Notify("WATCHDOG=1");
        }
    }
}

std::string COutcomes::StatusLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void COutcomes::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        // RunOnce takes the same non-recursive mutex and may wait on the database, so the lock has
        // to be released around it.
        lock.unlock();
        RunOnce(std::time(nullptr));
        lock.lock();
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_bStop; });
    }
}

void COutcomes::Connect()
{
    m_db.OpenEx(m_settings.connect.c_str(), CDatabase::noOdbcDialog);
    m_bPostgres = m_db.GetEngine() == CDatabase::enginePostgreSQL;
    // Each new connection starts with an insert again; WriteLink turns it into an update if the
    // row exists.
    m_bRowWritten = false;
}

std::string COutcomes::Stamp(std::time_t t) const
{
    return tolvane::tables::TimestampLiteral(t, m_bPostgres);
}

// One round of the worker: write the link row if due, check the link alerts, scan the queue, then
// update the status. A database fault skips the rest of the database steps, and the next rounds
// try them again.
void COutcomes::RunOnce(std::time_t now)
{
    LinkView link;
    bool bChanged, bLoopAlive;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        link = m_link;
        bChanged = m_bLinkChanged;
        bLoopAlive = now - m_loopAlive < schema::phoneLink::kGoneAfterS;
    }
    long nWaiting = -1;
    try {
        if (!m_db.IsOpen()) {
            if (now < m_nextConnect)
                return;
            Connect();
        }
        // A loop that stopped reporting leaves the heartbeat to go stale.
        if (bLoopAlive && (bChanged || !m_bRowWritten || now - m_lastWrite >= schema::phoneLink::kHeartbeatEveryS)) {
            WriteLink(link, now, !m_bRowWritten);
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flag is cleared only if these fields still match what was written. A change that
            // arrived during the write keeps it set, and the next round writes it.
            if (m_link.since == link.since && m_link.state == link.state && m_link.lastError == link.lastError)
                m_bLinkChanged = false;
        }
        CheckLink(link, now);
        ScanQueue(now);
        nWaiting = WaitingRows();
        if (!m_lastProblem.empty())
            Say("outcomes: the database answers again");
        m_lastProblem.clear();
    } catch (const CDBException& e) {
        const std::string problem = e.m_strError.str();
        // A fault that repeats with the same text is logged once, not every round.
        if (problem != m_lastProblem)
            Say("outcomes: " + problem + "; trying again");
        m_lastProblem = problem;
        // SQLSTATE class 08 is a connection fault. Closing makes a later round reconnect, no
        // sooner than 5 seconds from now; other faults on a connection that has written its row
        // keep it open.
        if (m_db.IsOpen() && (e.m_strSqlState.str().compare(0, 2, "08") == 0 || !m_bRowWritten))
            m_db.Close();
        m_nextConnect = now + 5;
    }

    std::string status;
    if (link.state == schema::phoneLink::kUp)
        status = "link up with " + link.peer;
    else
        status = "link " + link.state + " since " + UtcText(link.since) + " UTC";
    // nWaiting is still -1 if any database step threw, which is what makes the status say the
    // database is unavailable.
    if (nWaiting >= 0)
        status += ", " + std::to_string(nWaiting) + (nWaiting == 1 ? " row waiting" : " rows waiting");
    else
        status += ", database unavailable";
    bool bNew;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bNew = status != m_status;
        m_status = status;
    }
    if (bNew)
        Notify("STATUS=" + status);
}

void COutcomes::WriteLink(const LinkView& link, std::time_t now, bool bFirst)
{
    auto optionalStamp = [&](std::time_t t) { return t ? Stamp(t) : std::string("NULL"); };
    const std::string values = "[state] = ?, [since] = " + Stamp(link.since) + ", [peer] = ?, [lastIn] = ?, " +
                               "[lastInAt] = " + optionalStamp(link.lastInAt) +
                               ", [lastOut] = ?, [lastOutAt] = " + optionalStamp(link.lastOutAt) +
                               ", [lastError] = ?, [heartbeat] = " + Stamp(now);
    // One array serves both statements: the insert names linkName as its last column, and the
    // update uses it last, in its WHERE. Times are written into the SQL as literals and take no
    // parameter.
    CStringArray params = Params(
        {link.state, link.peer, link.lastIn, link.lastOut, link.lastError, m_settings.linkName});
    bool bUpdate = !bFirst;
    if (bFirst) {
        try {
            m_db.ExecuteSQL(CString("INSERT INTO [dbo].[phoneLink] ([state], [since], [peer], [lastIn], [lastInAt], "
                                    "[lastOut], [lastOutAt], [lastError], [heartbeat], [linkName]) VALUES (?, " +
                                    Stamp(link.since) + ", ?, ?, " + optionalStamp(link.lastInAt) + ", ?, " +
                                    optionalStamp(link.lastOutAt) + ", ?, " + Stamp(now) + ", ?)"),
                            params);
        } catch (const CDBException& e) {
            // A controller of this name ran before: its row is taken over.
            if (!IsDuplicateKey(e))
                throw;
            bUpdate = true;
        }
    }
    if (bUpdate)
        m_db.ExecuteSQL(CString("UPDATE [dbo].[phoneLink] SET " + values + " WHERE [linkName] = ?"), params);
    // Reached only when a statement succeeded; after an exception the next round starts over with
    // the old values.
    m_bRowWritten = true;
    m_lastWrite = now;
}

// Any state but up counts as down, so a link that never came up is alerted too. With nLinkAlertS
// 60 and since 1000, the alert comes in the first round at 1060 or later, and m_downAlertedSince =
// 1000 then stops repeats. A drop shorter than the delay raises neither alert.
void COutcomes::CheckLink(const LinkView& link, std::time_t now)
{
    const std::string& name = m_settings.linkName;
    if (link.state != schema::phoneLink::kUp) {
        if (m_downAlertedSince != link.since && now - link.since >= m_settings.nLinkAlertS) {
            std::string text = "link " + name + " down since " + UtcText(link.since) + " UTC";
            if (!link.lastError.empty())
                text += ": " + link.lastError;
            if (Raise(std::string(schema::phoneAlert::kLinkDown) + ":" + name + ":" + UtcText(link.since),
                      schema::phoneAlert::kLinkDown, "", 0, text, now)) {
                m_downAlertedSince = link.since;
                // Kept for the link-back text, because by then link.since holds the time the link
                // came up.
                m_downAlertText = UtcText(link.since);
            }
        }
        return;
    }
    // Up: the link-back alert answers a link-down alert, once.
    if (m_downAlertedSince >= 0) {
        std::string text = "link " + name + " up again with " + link.peer + " (down since " + m_downAlertText + " UTC)";
        if (Raise(std::string(schema::phoneAlert::kLinkBack) + ":" + name + ":" + UtcText(link.since),
                  schema::phoneAlert::kLinkBack, "", 0, text, now))
            m_downAlertedSince = -1;
    }
}

long COutcomes::WaitingRows()
{
    CPhoneCtrlNumberSet count(&m_db, "COUNT(*)");
    return count.Read("[process] = " + std::to_string(schema::kQueued));
}

// Raises each failed row and overdue wakeup once without rereading the whole queue. m_nFloor is
// the serialNo up to which failed rows are done with. If the newest row is 100, row 42 is queued
// and wakeup 37 is unanswered, the new floor is 36; with nothing pending it is 100.
void COutcomes::ScanQueue(std::time_t now)
{
    const long nMax = CPhoneCtrlNumberSet(&m_db, "MAX([serialNo])").Read();
    const long nWindow = std::max(0L, nMax - kScanWindow);
    const std::string above = " AND [serialNo] > " + std::to_string(nWindow);
    // The oldest row that may still change: a queued row, or a sent wakeup
    // still waiting for its answer. Taken before the failed rows are read,
    // so that a row failing meanwhile is read now or in the next round.
    long nOldest = 0;
    const std::string sentWakeups = "[process] = " + std::to_string(schema::kSent) +
                                    " AND [command] = " + std::to_string(schema::kWakeup);
    // Queued rows are read before sent wakeups, so a wakeup sent between the two reads is still
    // found by one of them.
    for (const std::string& pending : {"[process] = " + std::to_string(schema::kQueued), sentWakeups}) {
        long n = CPhoneCtrlNumberSet(&m_db, "MIN([serialNo])").Read(pending + above);
        if (n > 0 && (nOldest == 0 || n < nOldest))
            nOldest = n;
    }
    const long nNewFloor = nOldest > 0 ? std::max(nWindow, nOldest - 1) : nMax;
    // The first round starts at the new floor, so failures older than every pending row are not
    // alerted at startup.
    if (m_nFloor < 0)
        m_nFloor = nNewFloor;

    CQueueRowSet failed(&m_db);
    // This filters by the previous round's floor, since a row that was pending then may have
    // failed since and now lie below the new one.
    failed.m_strFilter = CString("[process] = " + std::to_string(schema::kFailed) + " AND [serialNo] > " +
                                 std::to_string(m_nFloor));
    failed.m_strSort = "[serialNo]";
    for (const QueuedRow& row : failed.ReadAll()) {
        // While an older row is pending the floor stays low and the same failed rows are read
        // every round; this set keeps them from being raised again.
        if (m_raised.count(row.nSerialNo))
            continue;
        const std::string serial = std::to_string(row.nSerialNo);
        const bool bWakeup = row.nCommand == schema::kWakeup;
        std::string kind = schema::phoneAlert::kRowFailed, text;
        if (bWakeup && Contains(row.reason, "not answered")) {
            kind = schema::phoneAlert::kWakeupNotAnswered;
            text = "wakeup call for " + row.maincode + " at " + row.comment + " not answered";
        } else if (bWakeup && Contains(row.reason, "busy")) {
            kind = schema::phoneAlert::kWakeupBusy;
            text = "wakeup call for " + row.maincode + " at " + row.comment + ": line busy";
        } else {
            text = "row " + serial + " for " + row.maincode + " failed: " + row.reason;
        }
        if (Raise(kind + ":" + serial, kind, row.maincode, row.nSerialNo, ClippedText(text), now))
            m_raised.insert(row.nSerialNo);
    }

    CQueueRowSet sent(&m_db);
    sent.m_strFilter = CString(sentWakeups + above);
    sent.m_strSort = "[serialNo]";
    for (const QueuedRow& row : sent.ReadAll()) {
        if (m_overdueRaised.count(row.nSerialNo) || row.comment.empty())
            continue;
        const std::time_t at = WakeupAt(row.comment);
        // A wakeup for 07:00 with a limit of 10 minutes is overdue from 07:10 on. A comment that
        // names no time gives -1 and is skipped.
        if (at < 0 || now < at + 60L * m_settings.nWakeupOverdueMin)
            continue;
        const std::string serial = std::to_string(row.nSerialNo);
        const std::string text = "wakeup call for " + row.maincode + " at " + row.comment + " has no answer " +
                                 std::to_string(m_settings.nWakeupOverdueMin) + " minutes after its time";
        if (Raise(std::string(schema::phoneAlert::kWakeupOverdue) + ":" + serial, schema::phoneAlert::kWakeupOverdue,
                  row.maincode, row.nSerialNo, ClippedText(text), now))
            m_overdueRaised.insert(row.nSerialNo);
    }

    // Moved only after every alert went through. An exception above leaves the old floor, so the
    // next round reads the same rows again.
    m_nFloor = nNewFloor;
    m_raised.erase(m_raised.begin(), m_raised.upper_bound(m_nFloor));
    // Overdue wakeups are read from nWindow up, so their set is trimmed there and not at the
    // floor.
    m_overdueRaised.erase(m_overdueRaised.begin(), m_overdueRaised.upper_bound(nWindow));
}

// Returns true once the alert exists, whether inserted now or earlier; other database errors pass
// up to RunOnce, and the caller's note that it was raised is not made. The key identifies the
// event, so a retry or a restart adds no second alert.
bool COutcomes::Raise(const std::string& key, const std::string& kind, const std::string& maincode, long nSerialNo,
                      const std::string& text, std::time_t now)
{
    // The number or NULL goes straight into the SQL. An empty maincode also becomes NULL, and its
    // parameter is dropped so that the rest still line up.
    const std::string serial = nSerialNo > 0 ? std::to_string(nSerialNo) : "NULL";
    try {
        m_db.ExecuteSQL(CString("INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [maincode], [serialNo], [text], "
                                "[raisedAt]) VALUES (?, ?, " +
                                std::string(maincode.empty() ? "NULL" : "?") + ", " + serial + ", ?, " + Stamp(now) +
                                ")"),
                        maincode.empty() ? Params({ClippedText(key), kind, text})
                                         : Params({ClippedText(key), kind, maincode, text}));
        Say("alert: " + text);
    } catch (const CDBException& e) {
        // Another controller raised it first: the event has its one alert.
        if (!IsDuplicateKey(e))
            throw;
    }
    return true;
}

void COutcomes::Notify(const std::string& message)
{
    // Does nothing when the process was not started with a systemd notify socket.
    sd_notify(0, message.c_str());
}

// Must not be called with m_mutex held, because the threaded branch locks it.
void COutcomes::Say(const std::string& line)
{
    // From the thread, the line waits for the controller's loop, so that the
    // log is written from one thread only.
    if (m_bThreaded) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_said.push_back(line);
    } else if (m_log) {
        m_log(line);
    }
}

}  // namespace phonectl
