/*
 * Builds the board's snapshot from the phone tables: controller links, the waiting queue, alerts,
 * recent commands and today's wakeups, and records the acknowledgement of an alert. Refresh opens
 * the connection when needed, runs the readers one after another into a single Snapshot, then
 * derives the reasons for showing red. Some state lives on between refreshes: the connection, the
 * moments at which new queue keys were first seen, the room names, and the day's lowest key worth
 * scanning for wakeups. Database errors end in Refresh or Acknowledge, which drop the connection
 * so that the next call opens a new one.
 */
#include "BoardSource.h"

#include "PhoneAlertSet.h"
#include "PhoneCtrlNumberSet.h"
#include "PhoneCtrlSet.h"
#include "PhoneLinkSet.h"
#include "PhoneRoomSet.h"
#include "TableTime.h"
#include <schema/PhoneFields.h>

#include <afx/core/COleDateTime.h>
#include <afx/db/CDBException.h>
#include <afx/db/CRecordset.h>

#include <algorithm>

namespace board {

namespace schema = tolvane::schema;
using tolvane::tables::CPhoneAlertSet;
using tolvane::tables::CPhoneCtrlNumberSet;
using tolvane::tables::CPhoneCtrlSet;
using tolvane::tables::CPhoneLinkSet;
using tolvane::tables::CPhoneRoomSet;
using tolvane::tables::IsoUtc;
using tolvane::tables::StoredUtc;

namespace {

// Rows one fetch brings: the last commands come in one block.
constexpr DWORD kBlockRows = 256;
constexpr int kCommandRows = 200;
// Caps on what the lists can show at all.
constexpr int kMaxAlerts = 1000;
// Counts wakeups accepted for the snapshot, not rows read: cancelled ones and those for other days
// do not use it up.
constexpr int kMaxWakeups = 20000;
constexpr std::time_t kRoomsEveryS = 60;

// The local calendar day as one number, for equality tests: any moment of 7 May 2024 gives
// 20240507.
int LocalDay(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Local midnight nDaysBack days before t's day. mktime normalizes a day of zero or less, so one
// day back from 1 March (day 0) becomes the last of February. The -1 in tm_isdst makes mktime work
// out summer time for that date, which may differ from t's; subtracting 86400 seconds a day would
// miss midnight across a clock change.
std::time_t LocalDayStart(std::time_t t, int nDaysBack)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday -= nDaysBack;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A plain, case-sensitive substring test; WakeupStateOf depends on the exact lower-case wording of
// the stored reason.
bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

// The values are given by position, so their order here must stay that of AlertInfo's fields.
AlertInfo AlertOf(const CPhoneAlertSet& set)
{
    return {set.m_alertNo,           set.m_kind.str(), set.m_maincode.str(),      set.m_text.str(),
            set.m_ackOperator.str(), set.m_serialNo,   StoredUtc(set.m_raisedAt), StoredUtc(set.m_ackAt)};
}

CommandRow RowOf(const CPhoneCtrlSet& set)
{
    return {set.m_serialNo,       set.m_maincode.str(), set.m_comment.str(),  set.m_toMaincode.str(),
            set.m_operator.str(), set.m_reserve1.str(), set.m_reserve2.str(), set.m_command,
            set.m_newStatus,      set.m_process};
}

// One row's last change, for the halving search of today's floor: three
// columns a step, not the whole row.
class CStampSet : public CRecordset {
public:
    // m_nFields must equal the number of RFX calls in DoFieldExchange, here three; change both
    // together.
    explicit CStampSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 3; }
    CString GetDefaultSQL() override { return schema::phoneCtrl::kSqlName; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, schema::BoundName<schema::phoneCtrl::kSerialNo>, m_serialNo);
        RFX_Byte(pFX, schema::BoundName<schema::phoneCtrl::kProcess>, m_process);
        RFX_Text(pFX, schema::BoundName<schema::phoneCtrl::kReserve2>, m_reserve2);
    }
    long m_serialNo = 0;
    BYTE m_process = 0;
    CString m_reserve2;
};

// Looks up one operator's password hash for Acknowledge, which sets the filter and binds the name.
class COperatorSet : public CRecordset {
public:
    explicit COperatorSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 2; }
    CString GetDefaultSQL() override { return "[dbo].[phoneOperator]"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "[operator]", m_operator);
        RFX_Text(pFX, "[passHash]", m_passHash);
    }
    CString m_operator, m_passHash;
};

}  // namespace

// Turns a wakeup's comment text into a time, read as local time. Empty text, text that does not
// parse and a year the schema does not accept all give -1, which ReadWakeups skips.
std::time_t WakeupTextTime(const std::string& text)
{
    COleDateTime wakeup;
    if (text.empty() || !wakeup.ParseDateTime(CString(text), 0, LANG_USER_DEFAULT))
        return -1;
    const int nYear = wakeup.GetYear();
    if (!schema::WakeupYearAccepted(nYear))
        return -1;
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = wakeup.GetMonth() - 1;
    tm.tm_mday = wakeup.GetDay();
    tm.tm_hour = wakeup.GetHour();
    tm.tm_min = wakeup.GetMinute();
    tm.tm_sec = wakeup.GetSecond();
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Combines the row's process value with words in its reason. For a sent wakeup the overdue test
// comes first, so a late one shows Overdue even while it is being retried: set for 06:30 with
// nOverdueMin 5, it turns Overdue at 06:35:00 exactly.
WakeupState WakeupStateOf(int nProcess, const std::string& reason, std::time_t at, std::time_t now, int nOverdueMin)
{
    switch (nProcess) {
    case schema::kQueued: return WakeupState::Queued;
    case schema::kSent:
        if (at > 0 && now >= at + 60L * nOverdueMin)
            return WakeupState::Overdue;
        return Contains(reason, "retrying") ? WakeupState::Retrying : WakeupState::Sent;
    case schema::kConfirmed: return WakeupState::Answered;
    default:
        // Here the row is neither queued, sent nor confirmed. The order matters for a reason
        // holding both phrases: "not answered" wins over "busy", and a reason with neither counts
        // as refused.
        if (Contains(reason, "not answered"))
            return WakeupState::NotAnswered;
        if (Contains(reason, "busy"))
            return WakeupState::Busy;
        return WakeupState::Refused;
    }
}

CBoardSource::CBoardSource(std::string connect, int nOverdueMin)
    : m_connect(std::move(connect)), m_nOverdueMin(nOverdueMin)
{
}

CBoardSource::~CBoardSource() = default;

// Must run before any reader and before Stamp, since it sets both m_pDb and m_bPostgres. With
// noOdbcDialog a connection string that does not suffice raises an error instead of opening a
// prompt.
void CBoardSource::EnsureOpen()
{
    if (m_pDb && m_pDb->IsOpen())
        return;
    m_pDb = std::make_unique<CDatabase>();
    m_pDb->OpenEx(CString(m_connect), CDatabase::noOdbcDialog);
    m_bPostgres = m_pDb->GetEngine() == CDatabase::enginePostgreSQL;
}

// A time as an SQL literal in the form the connected engine needs; it is pasted into filters and
// statements, not bound.
std::string CBoardSource::Stamp(std::time_t t) const
{
    return tolvane::tables::TimestampLiteral(t, m_bPostgres);
}

// Does not throw on a CDBException: the snapshot then carries the problem text and the single red
// reason "database". Lists read before the failure stay filled, so a caller should look at problem
// before relying on them.
Snapshot CBoardSource::Refresh(std::time_t now)
{
    Snapshot s;
    s.at = now;
    try {
        EnsureOpen();
        ReadLinks(s, now);
        ReadQueue(s, now);
        ReadAlerts(s, now);
        ReadCommands(s);
        ReadWakeups(s, now);
    } catch (const CDBException& e) {
        // The layer's text never holds the password.
        s.problem = e.m_strError.IsEmpty() ? std::string("the database does not answer") : e.m_strError.str();
        s.redReasons.push_back("database");
        // A connection that failed once is made again on the next refresh.
        m_pDb.reset();
        return s;
    }
    // Staleness is tested before the state, because a controller that stopped writing leaves its
    // last state behind, which may still say up. Each link adds at most one reason.
    bool bUp = false;
    for (const LinkInfo& link : s.links) {
        if (link.bStale)
            s.redReasons.push_back("stale:" + link.name);
        else if (link.state != schema::phoneLink::kUp)
            s.redReasons.push_back("down:" + link.name);
        else
            bUp = true;
    }
    if (!bUp && s.links.empty())
        s.redReasons.push_back("no-controller");
    // Strictly more than 60 seconds, by the age ReadQueue estimates.
    if (s.queue.nWaiting > 0 && s.queue.nOldestAgeS > 60)
        s.redReasons.push_back("waiting");
    return s;
}

void CBoardSource::ReadLinks(Snapshot& s, std::time_t now)
{
    CPhoneLinkSet set(m_pDb.get());
    set.m_strSort = "[linkName]";
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext()) {
        LinkInfo link;
        link.name = set.m_linkName.str();
        link.state = set.m_state.str();
        link.peer = set.m_peer.str();
        link.lastIn = set.m_lastIn.str();
        link.lastOut = set.m_lastOut.str();
        link.lastError = set.m_lastError.str();
        link.since = StoredUtc(set.m_since);
        link.heartbeat = StoredUtc(set.m_heartbeat);
        link.lastInAt = StoredUtc(set.m_lastInAt);
        link.lastOutAt = StoredUtc(set.m_lastOutAt);
        // A link silent for longer than kGoneAfterS is still listed, marked stale, and so turns
        // the board red; past 24 hours it leaves the list and its reason goes with it.
        link.bStale = now - link.heartbeat > schema::phoneLink::kGoneAfterS;
        // A controller stopped long ago is no longer shown.
        if (now - link.heartbeat > 24 * 3600)
            continue;
        s.links.push_back(std::move(link));
    }
    set.Close();
}

// Estimates how long the oldest queued row has waited from the board's own clock. m_seen holds
// pairs of a moment and the newest key known then, with both rising, so the first pair whose key
// reaches the oldest queued key dates that row to within one refresh.
void CBoardSource::ReadQueue(Snapshot& s, std::time_t now)
{
    const long nNewest = CPhoneCtrlNumberSet(m_pDb.get(), "MAX([serialNo])").Read();
    // A pair is added only when the newest key has grown, which keeps the keys in m_seen strictly
    // increasing, as the search below needs.
    if (m_seen.empty() || m_seen.back().second < nNewest)
        m_seen.emplace_back(now, nNewest);
    const std::string queued = "[process] = " + std::to_string(schema::kQueued);
    s.queue.nWaiting = CPhoneCtrlNumberSet(m_pDb.get(), "COUNT(*)").Read(queued);
    s.queue.nOldestSerial = s.queue.nWaiting ? CPhoneCtrlNumberSet(m_pDb.get(), "MIN([serialNo])").Read(queued) : 0;
    if (s.queue.nOldestSerial > 0) {
        // The first moment the board knew of a key at least as new as the oldest row.
        auto it = std::find_if(m_seen.begin(), m_seen.end(),
                               [&](const auto& seen) { return seen.second >= s.queue.nOldestSerial; });
        if (it != m_seen.end()) {
            // With pairs (100, 50), (130, 60), (160, 75) and oldest queued key 70, the match is
            // (160, 75): at now = 200 the age is 40 seconds. The erase then removes (130, 60) and
            // keeps the first pair and the match.
            s.queue.nOldestAgeS = static_cast<long>(now - it->first);
            // Older moments tell nothing any more, but the first stays: it
            // dates the rows that were there before the board started.
            if (it != m_seen.begin())
                m_seen.erase(std::next(m_seen.begin()), it);
        }
    }
}

// Open alerts come first, oldest raised first, then those acknowledged in the last 24 hours,
// latest first. Each query has its own cap, so the list can reach twice kMaxAlerts.
void CBoardSource::ReadAlerts(Snapshot& s, std::time_t now)
{
    CPhoneAlertSet open(m_pDb.get());
    open.m_strFilter = "[ackAt] IS NULL";
    // The LIMIT rides at the end of the sort text because that is the last part of the statement;
    // it has to stay behind the last sort column.
    open.m_strSort = CString("[ackAt], [raisedAt], [alertNo] LIMIT " + std::to_string(kMaxAlerts));
    open.SetRowsetSize(kBlockRows);
    open.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !open.IsEOF(); open.MoveNext())
        s.alerts.push_back(AlertOf(open));
    open.Close();

    CPhoneAlertSet done(m_pDb.get());
    done.m_strFilter = CString("[ackAt] >= " + Stamp(now - 24 * 3600));
    done.m_strSort = CString("[ackAt] DESC, [raisedAt] DESC LIMIT " + std::to_string(kMaxAlerts));
    done.SetRowsetSize(kBlockRows);
    done.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !done.IsEOF(); done.MoveNext())
        s.alerts.push_back(AlertOf(done));
    done.Close();
}

// Newest first, so the limit keeps the latest commands.
void CBoardSource::ReadCommands(Snapshot& s)
{
    CPhoneCtrlSet set(m_pDb.get());
    set.m_strSort = CString("[serialNo] DESC LIMIT " + std::to_string(kCommandRows));
    set.SetRowsetSize(kBlockRows);
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext())
        s.commands.push_back(RowOf(set));
    set.Close();
}

// Returns a key below the rows of interest, for use with "greater than": 0 for an empty table, or
// one less than the lowest key when even the first row is recent.
long CBoardSource::FindTodayFloor(std::time_t now)
{
    // Today's rows, and yesterday's: a row changed since the start of
    // yesterday, or one still queued. The rows' keys grow with time, so the
    // first such row is found by halving the key range, one keyed read a step.
    const std::string since = IsoUtc(LocalDayStart(now, 1));
    long nLow = CPhoneCtrlNumberSet(m_pDb.get(), "MIN([serialNo])").Read();
    long nHigh = CPhoneCtrlNumberSet(m_pDb.get(), "MAX([serialNo])").Read();
    if (nHigh == 0)
        return 0;
    // Tests the first row at or after nFrom and hands back its key, so gaps in the keys do no
    // harm. Finding no row counts as recent, which moves the search down. A row without a change
    // time also counts as recent, so it is scanned rather than missed. The times are compared as
    // text, which needs reserve2 to be stored in IsoUtc's format.
    auto recent = [&](long nFrom, long& nFound) {
        CStampSet set(m_pDb.get());
        set.m_strFilter = CString("[serialNo] >= " + std::to_string(nFrom));
        set.m_strSort = "[serialNo] LIMIT 1";
        set.SetRowsetSize(1);
        set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
        bool bRecent = true;
        nFound = nHigh;
        if (!set.IsEOF()) {
            nFound = set.m_serialNo;
            bRecent = set.m_process == schema::kQueued || set.m_reserve2.IsEmpty() || set.m_reserve2.str() >= since;
        }
        set.Close();
        return bRecent;
    };
    long nFound = 0;
    if (recent(nLow, nFound))
        return nLow - 1;
    // Invariant: the row at or after nLow is old; the one at or after nHigh is recent (or none is).
    while (nLow < nHigh) {
        // Rounding up keeps nMid above nLow, so each step shrinks the range and the loop ends.
        // With keys 1 to 8 and rows from 6 on recent: nMid 5 is old, nLow becomes 5; nMid 7 is
        // recent, nHigh becomes 6; nMid 6 is recent, nHigh becomes 5, and 5 is returned.
        long nMid = nLow + (nHigh - nLow + 1) / 2;
        if (recent(nMid, nFound))
            nHigh = nMid - 1;
        else
            nLow = nFound;
    }
    return nLow;
}

// Room names are cached for kRoomsEveryS seconds; an empty cache is read again each time. The new
// map is built aside and moved in only after a complete read, so an error halfway leaves the
// former names and their time as they were.
void CBoardSource::ReadRooms(std::time_t now)
{
    if (!m_rooms.empty() && now - m_roomsRead < kRoomsEveryS)
        return;
    std::map<std::string, std::string> rooms;
    CPhoneRoomSet set(m_pDb.get());
    set.SetRowsetSize(1000);
    // Only the extension and its room are read here: a value the layer
    // refuses in another column (a status outside 0 to 255) leaves that
    // field empty rather than the whole board without its rooms.
    set.SetLoadRefusedAsEmpty(TRUE);
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext())
        rooms.emplace(set.m_Maincode.str(), set.m_Room.str());
    set.Close();
    m_rooms = std::move(rooms);
    m_roomsRead = now;
}

void CBoardSource::ReadWakeups(Snapshot& s, std::time_t now)
{
    const int nToday = LocalDay(now);
    // The floor is searched once per local day, or while it is still negative. The day is stored
    // after the search succeeds, so a failed search is repeated on the next refresh.
    if (m_nTodayFloor < 0 || m_nFloorDay != nToday) {
        m_nTodayFloor = FindTodayFloor(now);
        m_nFloorDay = nToday;
    }
    ReadRooms(now);
    CPhoneCtrlSet set(m_pDb.get());
    set.m_strFilter = CString("[command] = " + std::to_string(schema::kWakeup) + " AND [serialNo] > " +
                              std::to_string(m_nTodayFloor));
    set.m_strSort = "[serialNo]";
    set.SetRowsetSize(kBlockRows);
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    for (; !set.IsEOF() && static_cast<int>(s.wakeups.size()) < kMaxWakeups; set.MoveNext()) {
        if (set.m_comment.IsEmpty())
            continue;  // a cancelled wakeup
        const std::string text = set.m_comment.str();
        const std::time_t at = WakeupTextTime(text);
        // The scan starts with yesterday's rows because a wakeup for this morning is often entered
        // the evening before; this test then drops those meant for another day.
        if (at < 0 || LocalDay(at) != nToday)
            continue;
        WakeupInfo w;
        w.nSerialNo = set.m_serialNo;
        w.maincode = set.m_maincode.str();
        // An extension without a known room still gets its wakeup listed, just without a room
        // name.
        auto room = m_rooms.find(w.maincode);
        if (room != m_rooms.end())
            w.room = room->second;
        w.timeText = text;
        w.at = at;
        w.reason = set.m_reserve1.str();
        w.state = WakeupStateOf(set.m_process, w.reason, at, now, m_nOverdueMin);
        s.wakeups.push_back(std::move(w));
    }
    set.Close();
    // The rows arrive by key; the stable sort keeps that order among wakeups set for the same
    // time.
    std::stable_sort(s.wakeups.begin(), s.wakeups.end(),
                     [](const WakeupInfo& a, const WakeupInfo& b) { return a.at < b.at; });
}

// Checks the password first, then the alert, so a refused operator learns nothing about the
// alert's state. strError is written only for ackFailed.
CBoardSource::AckResult CBoardSource::Acknowledge(long nAlertNo, const std::string& strOperator,
                                                  const CSecretString& password, std::time_t now, std::string& strError)
{
    try {
        EnsureOpen();
        COperatorSet oper(m_pDb.get());
        // The name comes from the user, so it is bound as a parameter and never becomes part of
        // the SQL text.
        oper.m_strFilter = "[operator] = ?";
        oper.m_strFilterValues.Add(CString(strOperator));
        oper.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
        // An unknown operator has no hash: the pass word is still verified,
        // against a stand-in, so that both refusals look and take the same.
        const CString strHash = oper.IsEOF() ? CString() : oper.m_passHash;
        oper.Close();
        if (!AfxVerifyPassword(strHash, password))
            return ackRefused;

        CPhoneAlertSet alert(m_pDb.get());
        alert.m_strFilter = CString("[alertNo] = " + std::to_string(nAlertNo));
        alert.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
        // An alert number that matches no row is treated like one already acknowledged.
        const bool bOpen = !alert.IsEOF() && !alert.m_ackAt.HasValue();
        alert.Close();
        if (!bOpen)
            return ackAlreadyDone;
        CStringArray params;
        // One value for the statement's single placeholder; the time and the alert number are
        // written into the text.
        params.Add(CString(strOperator));
        // Another desk acknowledging at the same moment keeps its record.
        m_pDb->ExecuteSQL(CString("UPDATE [dbo].[phoneAlert] SET [ackOperator] = ?, [ackAt] = " + Stamp(now) +
                                  " WHERE [alertNo] = " + std::to_string(nAlertNo) + " AND [ackAt] IS NULL"),
                          params);
        return ackDone;
    } catch (const CDBException& e) {
        strError = e.m_strError.str();
        m_pDb.reset();
        return ackFailed;
    }
}

}  // namespace board
