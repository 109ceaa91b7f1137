#include "PhoneQueue.h"

#include "QueueRowSet.h"

#include <afx/db/CDBException.h>
#include <afx/db/CRecordset.h>

#include <ctime>
#include <map>
#include <set>

namespace phonectl {

namespace {

class CRoomStateSet : public CRecordset {
public:
    explicit CRoomStateSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 11; }
    CString m_Maincode;
    BYTE m_CheckStatus = 0;
    BYTE m_GradeStatus = 0;
    BYTE m_KeyStatus = 0;
    CString m_Keyword;
    BYTE m_DNDStatus = 0;
    BYTE m_MWStatus = 0;
    BYTE m_WakeupStatus = 0;
    CTime m_WakeupTime;
    CString m_RoomStatus;
    BYTE m_InRoom = 0;
    CString GetDefaultSQL() override { return "[dbo].[phoneRoom]"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "[Maincode]", m_Maincode);
        RFX_Byte(pFX, "[CheckStatus]", m_CheckStatus);
        RFX_Byte(pFX, "[GradeStatus]", m_GradeStatus);
        RFX_Byte(pFX, "[KeyStatus]", m_KeyStatus);
        RFX_Text(pFX, "[Keyword]", m_Keyword);
        RFX_Byte(pFX, "[DNDStatus]", m_DNDStatus);
        RFX_Byte(pFX, "[MWStatus]", m_MWStatus);
        RFX_Byte(pFX, "[WakeupStatus]", m_WakeupStatus);
        RFX_Date(pFX, "[WakeupTime]", m_WakeupTime);
        RFX_Text(pFX, "[RoomStatus]", m_RoomStatus);
        RFX_Byte(pFX, "[InRoom]", m_InRoom);
    }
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

EngineKind DetectEngine(CDatabase& db)
{
    CString name = db.GetDBMSName();
    if (name.str().find("SQLite") != std::string::npos)
        return EngineKind::SQLite;
    if (name.str().find("PostgreSQL") != std::string::npos)
        return EngineKind::PostgreSQL;
    return EngineKind::MariaDB;
}

} // namespace

std::string UtcStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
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
    if (params.empty())
        m_db.ExecuteSQL(sql.c_str());
    else
        m_db.ExecuteSQL(sql.c_str(), Params(params));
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
    set.m_strFilter = "[process] = 1";
    // The limit, and on the servers the row locks, close the statement.
    set.m_strSort = CString("[serialNo] LIMIT " + std::to_string(nRows) +
                            (m_engine != EngineKind::SQLite ? " FOR UPDATE SKIP LOCKED" : ""));
    std::vector<QueuedRow> claimed = set.ReadAll();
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
    order.m_strFilter = CString("[process] = 1 AND [serialNo] <= " + std::to_string(claimed.back().nSerialNo));
    order.m_strSort = "[serialNo]";
    std::set<std::string> blocked;
    std::set<long> mayGo;
    for (const QueuedRow& row : order.ReadAll()) {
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

void CPhoneQueue::SetState(long nSerialNo, int nProcess, const std::string& note)
{
    Execute("UPDATE [dbo].[phoneCtrl] SET [process] = " + std::to_string(nProcess) +
                ", [reserve1] = ?, [reserve2] = ? WHERE [serialNo] = " + std::to_string(nSerialNo),
            {note, UtcStamp()});
}

void CPhoneQueue::MarkSent(long nSerialNo)
{
    SetState(nSerialNo, kSent, "");
}

void CPhoneQueue::MarkSent(const std::vector<long>& serialNos)
{
    const size_t kChunk = 500;
    for (size_t i = 0; i < serialNos.size(); i += kChunk) {
        std::string list;
        for (size_t j = i; j < serialNos.size() && j < i + kChunk; ++j)
            list += (j > i ? ", " : "") + std::to_string(serialNos[j]);
        Execute("UPDATE [dbo].[phoneCtrl] SET [process] = " + std::to_string(kSent) +
                    ", [reserve1] = ?, [reserve2] = ? WHERE [serialNo] IN (" + list + ")",
                {"", UtcStamp()});
    }
}

void CPhoneQueue::MarkFailed(long nSerialNo, const std::string& reason)
{
    SetState(nSerialNo, kFailed, reason);
}

void CPhoneQueue::Apply(const RoomChange& change)
{
    if (change.columns.empty())
        return;
    std::string sql = "UPDATE [dbo].[phoneRoom] SET ";
    std::vector<std::string> params;
    bool bFirst = true;
    for (const auto& [column, value] : change.columns) {
        if (!bFirst)
            sql += ", ";
        bFirst = false;
        sql += "[" + column + "] = ";
        switch (value.kind) {
        case ColumnValue::Number:
            sql += std::to_string(value.nNumber);
            break;
        case ColumnValue::Text:
            sql += "?";
            params.push_back(value.text);
            break;
        case ColumnValue::Timestamp:
            // The value is our own "YYYY-MM-DD HH:MM:SS" made of digits.
            sql += (m_engine == EngineKind::PostgreSQL ? "TIMESTAMP '" : "'") + value.text + "'";
            break;
        case ColumnValue::Null:
            sql += "NULL";
            break;
        }
    }
    sql += " WHERE [Maincode] = ?";
    params.push_back(change.maincode);
    Execute(sql, params);
}

std::optional<RoomState> CPhoneQueue::Room(const std::string& maincode)
{
    CRoomStateSet set(&m_db);
    set.m_strFilter = "[Maincode] = ?";
    set.m_strFilterValues.Add(CString(maincode));
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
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
        set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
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
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    std::vector<RoomState> rooms;
    while (!set.IsEOF()) {
        rooms.push_back(set.State());
        set.MoveNext();
    }
    set.Close();
    return rooms;
}

long CPhoneQueue::AnswerWakeup(const std::string& ext, const std::string& date, const std::string& time,
                               const std::string& answer)
{
    CQueueRowSet set(&m_db);
    set.m_strFilter = "[maincode] = ? AND [command] = 4 AND [process] = 2";
    set.m_strFilterValues.Add(CString(ext));
    set.m_strSort = "[serialNo] DESC";
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    long nMatch = 0;
    long nNewest = 0;
    while (!set.IsEOF()) {
        if (!nNewest)
            nNewest = set.m_serialNo;
        std::optional<WakeupTime> t = ParseWakeupText(set.m_comment.str());
        if (t && fias::DateField(t->nYear, t->nMonth, t->nDay) == date &&
            fias::TimeField(t->nHour, t->nMinute, t->nSecond) == time) {
            nMatch = set.m_serialNo;
            break;
        }
        set.MoveNext();
    }
    set.Close();
    if (!nMatch && date.empty() && time.empty())
        nMatch = nNewest;

    static const std::map<std::string, std::string> kAnswers = {
        {"OK", "wakeup call answered"}, {"NR", "wakeup call not answered"}, {"BY", "wakeup call: line busy"}};
    auto it = kAnswers.find(answer);
    if (nMatch) {
        if (it != kAnswers.end())
            SetState(nMatch, kConfirmed, it->second);
        else
            SetState(nMatch, kFailed, "refused by the exchange (answer " + answer + ")");
    }
    Apply({ext, {{"WakeupStatus", ColumnValue::Of(0)}}});
    return nMatch;
}

} // namespace phonectl
