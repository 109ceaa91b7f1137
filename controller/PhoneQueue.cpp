#include "PhoneQueue.h"

#include "PhoneChargeSet.h"
#include "PhoneRoomSet.h"
#include "QueueRowSet.h"
#include "TableTime.h"

#include <afx/db/CDBException.h>
#include <afx/db/CRecordset.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

namespace phonectl {

namespace schema = tolvane::schema;

namespace {

// The tables' one record set over phoneRoom (its columns bound there),
// read as the controller's room state.
class CRoomStateSet : public tolvane::tables::CPhoneRoomSet {
public:
    using CPhoneRoomSet::CPhoneRoomSet;
    RoomState State() const
    {
        RoomState s;
        s.maincode = m_Maincode.str();
        s.nCheck = m_CheckStatus;
        s.nGrade = m_GradeStatus;
        s.nKeyStatus = m_KeyStatus;
        s.keyword = m_Keyword.str();
        s.nDnd = m_DNDStatus;
        s.nLamp = m_MWStatus;
        s.nWakeupStatus = m_WakeupStatus;
        s.wakeupTime = m_WakeupTime;
        s.roomStatus = m_RoomStatus.str();
        s.nInRoom = m_InRoom;
        s.room = m_Room.str();
        return s;
    }
};

CStringArray Params(const std::vector<std::string>& values)
{
    CStringArray params;
    for (const std::string& v : values)
        params.Add(CString(v));
    return params;
}

// How each wakeup answer status moves the row and the room.
struct WakeupAnswer {
    const char* status;
    int nProcess;       // the row's new state
    int nWakeupStatus;  // phoneRoom.WakeupStatus after it
    const char* reason;
};
const WakeupAnswer kWakeupAnswers[] = {
    {"OK", kConfirmed, 0, "wakeup call answered"}, {"RY", kSent, 1, "the exchange is retrying the wakeup call"},
    {"NR", kFailed, 0, "wakeup not answered"},     {"BY", kFailed, 0, "line busy"},
    {"UR", kFailed, 0, "refused by the exchange"},
};

}  // namespace

// The layer's one rule (CDatabase::EngineFromDBMSName); an engine it does
// not know is refused, never guessed.
EngineKind EngineOf(const std::string& name)
{
    CDatabase::Engine engine = CDatabase::engineSQLite;
    try {
        engine = CDatabase::EngineFromDBMSName(name.c_str());
    } catch (const CDBException& e) {
        throw std::runtime_error(e.m_strError.str());
    }
    switch (engine) {
    case CDatabase::engineSQLite: return EngineKind::SQLite;
    case CDatabase::enginePostgreSQL: return EngineKind::PostgreSQL;
    case CDatabase::engineMariaDB: break;
    }
    return EngineKind::MariaDB;
}

std::string RightFor(const std::string& sql)
{
    size_t word = sql.find_first_not_of(' ');
    if (word == std::string::npos)
        return {};
    std::string verb = sql.substr(word, sql.find(' ', word) - word);
    size_t table = sql.find("[dbo].[");
    if (table == std::string::npos)
        return {};
    table += 7;
    return verb + " right on " + sql.substr(table, sql.find(']', table) - table);
}

bool IsPermissionDenied(const CDBException& e)
{
    const std::string state = e.m_strSqlState.str();
    // 42501 PostgreSQL's insufficient_privilege; MariaDB's 1142 (table),
    // 1143 (column) and 1227 (operation) access denied.
    return state == "42501" || e.m_nNativeError == 1142 || e.m_nNativeError == 1143 || e.m_nNativeError == 1227;
}

namespace {

// e again, its message led by the right it shows the login lacks.
[[noreturn]] void Rethrow(CDBException& e, const std::string& right)
{
    if (!right.empty() && IsPermissionDenied(e))
        e.m_strError = CString("the login has no " + right + " (" + e.m_strError.str() + ")");
    throw;
}

EngineKind DetectEngine(CDatabase& db)
{
    return EngineOf(db.GetDBMSName().str());
}

}  // namespace

std::string UtcStamp()
{
    return tolvane::tables::IsoUtc(std::time(nullptr));
}

CPhoneQueue::CPhoneQueue(CDatabase& db) : m_db(db), m_engine(DetectEngine(db))
{
    // A locking read in MariaDB's default isolation also locks the gaps it
    // scans, which would hold up the desks' inserts for as long as a batch
    // is on the link; read committed locks only the rows it claims.
    if (m_engine == EngineKind::MariaDB)
        m_db.ExecuteSQL("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

void CPhoneQueue::Execute(const std::string& sql, const std::vector<std::string>& params)
{
    try {
        if (params.empty())
            m_db.ExecuteSQL(sql.c_str());
        else
            m_db.ExecuteSQL(sql.c_str(), Params(params));
    } catch (CDBException& e) {
        Rethrow(e, RightFor(sql));
    }
}

template <class F> auto CPhoneQueue::Reading(const char* table, F open) -> decltype(open())
{
    try {
        return open();
    } catch (CDBException& e) {
        Rethrow(e, std::string("SELECT right on ") + table);
    }
}

std::vector<QueuedRow> CPhoneQueue::Claim(int nRows)
{
    m_db.BeginTrans();
    m_bInTransaction = true;
    if (m_engine == EngineKind::SQLite) {
        // A write first, so that the transaction holds the write lock from
        // here on and no other controller can read the same queued rows.
        Execute("UPDATE [dbo].[phoneCtrl] SET [process] = [process] WHERE 1 = 0");
    }
    CQueueRowSet set(&m_db);
    set.m_strFilter = CString("[process] = " + std::to_string(kQueued));
    // The limit, and on the servers the row locks, close the statement.
    set.m_strSort = CString("[serialNo] LIMIT " + std::to_string(nRows) +
                            (m_engine != EngineKind::SQLite ? " FOR UPDATE SKIP LOCKED" : ""));
    std::vector<QueuedRow> claimed = Reading("phoneCtrl", [&] { return set.ReadAll(); });
    // The claim takes the oldest queued rows; on the servers another
    // controller may hold older ones, which the order read below sees.
    m_nOldestQueued = claimed.empty() ? 0 : claimed.front().nSerialNo;
    if (claimed.empty() || m_engine == EngineKind::SQLite)
        return claimed;

    // Rows another controller holds are still queued to this one's eyes.
    // An extension whose earliest queued row is not among this claim waits
    // for the other controller; so does every later row of an extension
    // once one of its rows is held elsewhere.
    std::set<long> mine;
    for (const QueuedRow& row : claimed)
        mine.insert(row.nSerialNo);
    CQueueRowSet order(&m_db);
    order.m_strFilter = CString("[process] = " + std::to_string(kQueued) +
                                " AND [serialNo] <= " + std::to_string(claimed.back().nSerialNo));
    order.m_strSort = "[serialNo]";
    std::set<std::string> blocked;
    std::set<long> mayGo;
    for (const QueuedRow& row : order.ReadAll()) {
        m_nOldestQueued = std::min(m_nOldestQueued, row.nSerialNo);
        if (!mine.count(row.nSerialNo))
            blocked.insert(row.maincode);
        else if (!blocked.count(row.maincode))
            mayGo.insert(row.nSerialNo);
    }
    std::vector<QueuedRow> result;
    for (QueuedRow& row : claimed)
        if (mayGo.count(row.nSerialNo))
            result.push_back(std::move(row));
    return result;
}

void CPhoneQueue::Commit()
{
    if (m_bInTransaction) {
        m_bInTransaction = false;
        m_db.CommitTrans();
    }
}

void CPhoneQueue::Rollback()
{
    if (m_bInTransaction) {
        m_bInTransaction = false;
        m_db.Rollback();  // a connection that is gone throws; the server rolls back itself
    }
}

void CPhoneQueue::ExecuteRows(const std::string& sql, int nColumns, const CStringArray& values,
                              const std::vector<bool>* pNulls)
{
    try {
        m_db.ExecuteSQLRows(sql.c_str(), nColumns, values, pNulls);
    } catch (CDBException& e) {
        Rethrow(e, RightFor(sql));
    }
}

void CPhoneQueue::SetState(long nSerialNo, int nProcess, const std::string& note)
{
    Execute("UPDATE [dbo].[phoneCtrl] SET [process] = ?, [reserve1] = ?, [reserve2] = ? WHERE [serialNo] = ?",
            {std::to_string(nProcess), note, UtcStamp(), std::to_string(nSerialNo)});
}

void CPhoneQueue::MarkSent(const std::vector<long>& serialNos, const std::vector<long>& finished)
{
    // The rows go as runs of consecutive serialNos, each one range of a
    // few bound values instead of a value a row: a run may span rows of
    // finished, which are no longer queued and which the statement leaves
    // alone. Every row in a run is one of the claim's, so no other row is
    // touched (or waited for, on the servers).
    std::vector<long> sorted = serialNos;
    std::sort(sorted.begin(), sorted.end());
    std::vector<long> all = sorted;
    all.insert(all.end(), finished.begin(), finished.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::pair<long, long>> runs;
    size_t nNextSent = 0;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j + 1 < all.size() && all[j + 1] == all[j] + 1)
            ++j;
        // Only a run that holds a row to mark.
        while (nNextSent < sorted.size() && sorted[nNextSent] < all[i])
            ++nNextSent;
        if (nNextSent < sorted.size() && sorted[nNextSent] <= all[j])
            runs.emplace_back(all[i], all[j]);
        i = j + 1;
    }
    // One statement for up to a chunk of runs; its text depends on the
    // number of runs alone.
    const size_t kChunk = 200;
    const std::string stamp = UtcStamp();
    for (size_t i = 0; i < runs.size(); i += kChunk) {
        const size_t n = std::min(kChunk, runs.size() - i);
        std::string sql = "UPDATE [dbo].[phoneCtrl] SET [process] = ?, [reserve1] = ?, [reserve2] = ? WHERE "
                          "[process] = ? AND (";
        std::vector<std::string> params = {std::to_string(kSent), "", stamp, std::to_string(kQueued)};
        for (size_t j = 0; j < n; ++j) {
            sql += j ? " OR [serialNo] BETWEEN ? AND ?" : "[serialNo] BETWEEN ? AND ?";
            params.push_back(std::to_string(runs[i + j].first));
            params.push_back(std::to_string(runs[i + j].second));
        }
        Execute(sql + ")", params);
    }
}

void CPhoneQueue::MarkFailed(long nSerialNo, const std::string& reason)
{
    SetState(nSerialNo, kFailed, reason);
}

void CPhoneQueue::MarkFailed(const std::vector<std::pair<long, std::string>>& rowsAndReasons)
{
    // The rows that fail for the same reason share a statement.
    std::map<std::string, std::vector<long>> byReason;
    for (const auto& [nSerialNo, reason] : rowsAndReasons)
        byReason[reason].push_back(nSerialNo);
    const std::string stamp = UtcStamp();
    const size_t kChunk = 500;
    for (const auto& [reason, serialNos] : byReason)
        for (size_t i = 0; i < serialNos.size(); i += kChunk) {
            const size_t n = std::min(kChunk, serialNos.size() - i);
            std::string sql = "UPDATE [dbo].[phoneCtrl] SET [process] = ?, [reserve1] = ?, [reserve2] = ? WHERE "
                              "[serialNo] IN (";
            std::vector<std::string> params = {std::to_string(kFailed), reason, stamp};
            for (size_t j = 0; j < n; ++j) {
                sql += j ? ", ?" : "?";
                params.push_back(std::to_string(serialNos[i + j]));
            }
            Execute(sql + ")", params);
        }
}

void CPhoneQueue::Apply(const RoomChange& change)
{
    ApplyInOrder({change});
}

void CPhoneQueue::ApplyInOrder(const std::vector<RoomChange>& changes)
{
    // extension -> column -> its last value, the columns in the order they
    // first came (their names are the controller's own, from CommandMap).
    std::map<std::string, std::vector<std::pair<std::string, ColumnValue>>> last;
    for (const RoomChange& change : changes) {
        auto& columns = last[change.maincode];
        for (const auto& [column, value] : change.columns) {
            auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == column; });
            if (it != columns.end())
                it->second = value;
            else
                columns.emplace_back(column, value);
        }
    }
    // One statement for a chunk of extensions: each column a CASE that
    // gives each extension changing it its last value (the extensions that
    // leave it at the same value in one list) and keeps it elsewhere. The
    // names are the controller's own, NULL a word of the statement; every
    // value is bound, as text, which each engine converts to the column
    // (PostgreSQL only when told the column's type: a CASE of texts is text).
    struct Value {
        bool bNull;
        std::string text;
        bool operator<(const Value& o) const { return std::tie(bNull, text) < std::tie(o.bNull, o.text); }
    };
    auto valueMarker = [&](const std::string& column) -> std::string {
        if (m_engine != EngineKind::PostgreSQL)
            return "?";
        for (const schema::Column& c : schema::phoneRoom::kColumns)
            if (column == c.pszName) {
                if (c.type == schema::ColumnType::byteValue)
                    return "CAST(? AS SMALLINT)";
                if (c.type == schema::ColumnType::timestamp)
                    return "CAST(? AS TIMESTAMP)";
            }
        return "?";
    };
    const size_t kChunk = 100;
    std::vector<const std::pair<const std::string, std::vector<std::pair<std::string, ColumnValue>>>*> extensions;
    for (const auto& entry : last)
        if (!entry.second.empty())
            extensions.push_back(&entry);
    for (size_t i = 0; i < extensions.size(); i += kChunk) {
        const size_t n = std::min(kChunk, extensions.size() - i);
        std::map<std::string, std::map<Value, std::vector<std::string>>> byColumn;  // column -> value -> extensions
        for (size_t j = i; j < i + n; ++j)
            for (const auto& [column, value] : extensions[j]->second) {
                const bool bNull = value.kind == ColumnValue::Null;
                Value v{bNull, bNull                               ? std::string()
                               : value.kind == ColumnValue::Number ? std::to_string(value.nNumber)
                                                                   : value.text};
                byColumn[column][v].push_back(extensions[j]->first);
            }
        std::string sql = "UPDATE [dbo].[phoneRoom] SET ";
        std::vector<std::string> params;
        auto list = [&](const std::vector<std::string>& maincodes) {
            std::string text = "[Maincode] IN (";
            for (size_t k = 0; k < maincodes.size(); ++k) {
                text += k ? ", ?" : "?";
                params.push_back(maincodes[k]);
            }
            return text + ")";
        };
        const char* sep = "";
        for (const auto& [column, values] : byColumn) {
            sql += sep + ("[" + column + "] = CASE");
            sep = ", ";
            for (const auto& [value, maincodes] : values) {
                sql += " WHEN " + list(maincodes) + " THEN ";
                if (value.bNull) {
                    sql += "NULL";
                } else {
                    sql += valueMarker(column);
                    params.push_back(value.text);
                }
            }
            sql += " ELSE [" + column + "] END";
        }
        std::vector<std::string> maincodes;
        for (size_t j = i; j < i + n; ++j)
            maincodes.push_back(extensions[j]->first);
        sql += " WHERE " + list(maincodes);
        Execute(sql, params);
    }
}

std::optional<RoomState> CPhoneQueue::Room(const std::string& maincode)
{
    CRoomStateSet set(&m_db);
    set.m_strFilter = "[Maincode] = ?";
    set.m_strFilterValues.Add(CString(maincode));
    Reading("phoneRoom", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
    std::optional<RoomState> state;
    if (!set.IsEOF())
        state = set.State();
    set.Close();
    return state;
}

std::map<std::string, RoomState> CPhoneQueue::Rooms(const std::vector<std::string>& maincodes)
{
    std::map<std::string, RoomState> rooms;
    const size_t kChunk = 200;
    for (size_t i = 0; i < maincodes.size(); i += kChunk) {
        CRoomStateSet set(&m_db);
        std::string filter = "[Maincode] IN (";
        for (size_t j = i; j < maincodes.size() && j < i + kChunk; ++j) {
            filter += j > i ? ", ?" : "?";
            set.m_strFilterValues.Add(CString(maincodes[j]));
        }
        set.m_strFilter = CString(filter + ")");
        Reading("phoneRoom", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
        while (!set.IsEOF()) {
            RoomState state = set.State();
            rooms.emplace(state.maincode, state);  // the first row of an extension, as Room() reads it
            set.MoveNext();
        }
        set.Close();
    }
    return rooms;
}

std::vector<RoomState> CPhoneQueue::CheckedIn()
{
    CRoomStateSet set(&m_db);
    set.m_strFilter = "[CheckStatus] = 1";
    set.m_strSort = "[Maincode]";
    Reading("phoneRoom", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
    std::vector<RoomState> rooms;
    std::set<std::string> seen;
    while (!set.IsEOF()) {
        // An extension stored twice is one extension to the exchange.
        RoomState state = set.State();
        if (seen.insert(state.maincode).second)
            rooms.push_back(std::move(state));
        set.MoveNext();
    }
    set.Close();
    return rooms;
}

std::optional<std::string> CPhoneQueue::MaincodeOfRoom(const std::string& room)
{
    CRoomStateSet set(&m_db);
    set.m_strFilter = "[Room] = ?";
    set.m_strFilterValues.Add(CString(room));
    Reading("phoneRoom", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
    std::optional<std::string> maincode;
    if (!set.IsEOF())
        maincode = set.m_Maincode.str();
    set.Close();
    return maincode;
}

std::vector<std::string> CPhoneQueue::AmbiguousRooms()
{
    CRoomStateSet set(&m_db);
    set.m_strSort = "[Maincode]";
    Reading("phoneRoom", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
    std::map<std::string, std::set<std::string>> holders;
    while (!set.IsEOF()) {
        holders[set.m_Room.str()].insert(set.m_Maincode.str());
        set.MoveNext();
    }
    set.Close();
    std::vector<std::string> ambiguous;
    for (const auto& [room, maincodes] : holders)
        if (room.empty() || maincodes.size() > 1)
            ambiguous.push_back(room);
    return ambiguous;
}

std::vector<QueuedRow> CPhoneQueue::StayRowsBetween(long nFrom, long nBefore)
{
    CQueueRowSet set(&m_db);
    set.m_strFilter = CString("[serialNo] >= " + std::to_string(nFrom) + " AND [serialNo] < " +
                              std::to_string(nBefore) + " AND [process] IN (" + std::to_string(kSent) + ", " +
                              std::to_string(kConfirmed) + ") AND (([command] = " + std::to_string(schema::kCheck) +
                              " AND [newStatus] = 1) OR [command] = " + std::to_string(schema::kChangeRoom) + ")");
    set.m_strSort = "[serialNo]";
    return Reading("phoneCtrl", [&] { return set.ReadAll(); });
}

CPhoneQueue::WakeupOutcome CPhoneQueue::AnswerWakeup(const std::string& ext, const std::string& date,
                                                     const std::string& time, const std::string& answer)
{
    const WakeupAnswer* pAnswer = &kWakeupAnswers[4];
    for (const WakeupAnswer& a : kWakeupAnswers)
        if (answer == a.status)
            pAnswer = &a;
    WakeupOutcome outcome;
    outcome.reason = pAnswer->reason;
    if (pAnswer == &kWakeupAnswers[4] && answer != "UR")
        outcome.reason += " (answer " + answer + ")";

    CQueueRowSet set(&m_db);
    set.m_strFilter = CString("[maincode] = ? AND [command] = " + std::to_string(schema::kWakeup) +
                              " AND [process] = " + std::to_string(kSent));
    set.m_strFilterValues.Add(CString(ext));
    set.m_strSort = "[serialNo] DESC";
    long nNewest = 0;
    for (const QueuedRow& row : Reading("phoneCtrl", [&] { return set.ReadAll(); })) {
        if (!nNewest)
            nNewest = row.nSerialNo;
        std::optional<WakeupTime> t = ParseWakeupText(row.comment);
        if (t && fias::DateField(t->nYear, t->nMonth, t->nDay) == date &&
            fias::TimeField(t->nHour, t->nMinute, t->nSecond) == time) {
            outcome.nRow = row.nSerialNo;
            break;
        }
    }
    if (!outcome.nRow && date.empty() && time.empty())
        outcome.nRow = nNewest;
    if (!outcome.nRow) {
        std::optional<RoomState> room = Room(ext);
        if (!room || room->nWakeupStatus != 1 || !room->wakeupTime.HasValue())
            return outcome;
        const CTime& t = room->wakeupTime;
        if (fias::DateField(t.GetYear(), t.GetMonth(), t.GetDay()) != date ||
            fias::TimeField(t.GetHour(), t.GetMinute(), t.GetSecond()) != time)
            return outcome;
        outcome.bRoomOnly = true;
    } else {
        SetState(outcome.nRow, pAnswer->nProcess, outcome.reason);
    }
    Apply({ext, {{"WakeupStatus", ColumnValue::Of(pAnswer->nWakeupStatus)}}});
    return outcome;
}

void CPhoneQueue::SetWakeupFromRoom(const std::string& ext, const std::optional<std::string>& timestamp)
{
    if (timestamp)
        Apply({ext, {{"WakeupStatus", ColumnValue::Of(1)}, {"WakeupTime", ColumnValue::OfTime(*timestamp)}}});
    else
        Apply({ext, {{"WakeupStatus", ColumnValue::Of(0)}}});
}

bool CPhoneQueue::StoreCharge(const Charge& charge)
{
    auto stored = [&] {
        tolvane::tables::CPhoneChargeSet set(&m_db);
        set.m_strFilter = "[postingNo] = ?";
        set.m_strFilterValues.Add(CString(charge.postingNo));
        Reading("phoneCharge", [&] { return set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly); });
        bool bFound = !set.IsEOF();
        set.Close();
        return bFound;
    };
    if (stored())
        return false;
    const bool bPostgres = m_engine == EngineKind::PostgreSQL;
    // The timestamps are our own digits; the texts go as parameters.
    std::string sql = "INSERT INTO [dbo].[phoneCharge] ([postingNo], [maincode], [amount], [postedAt], [raw], "
                      "[receivedAt]) VALUES (?, ?, " +
                      std::string(charge.amount.empty() ? "NULL" : "?") + ", " +
                      (charge.postedAt.empty() ? "NULL"
                                               : tolvane::tables::TimestampLiteral(charge.postedAt, bPostgres)) +
                      ", ?, " + tolvane::tables::TimestampLiteral(std::time(nullptr), bPostgres) + ")";
    std::vector<std::string> params = {charge.postingNo, charge.maincode};
    if (!charge.amount.empty())
        params.push_back(charge.amount);
    params.push_back(charge.raw);
    try {
        Execute(sql, params);
    } catch (CDBException&) {
        // Another controller may have stored the same posting meanwhile.
        if (stored())
            return false;
        throw;
    }
    return true;
}

} // namespace phonectl
