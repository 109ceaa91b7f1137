#include "CommandMap.h"

#include <afx/core/COleDateTime.h>

#include <cstdio>

namespace phonectl {

const char kNotCarried[] = "not carried by the link";

namespace {

enum Command {
    cmdCheck = 0,
    cmdGrade = 1,
    cmdDND = 2,
    cmdLamp = 3,
    cmdWakeup = 4,
    cmdKeyword = 5,
    cmdNewRoom = 6,
    cmdInfo = 7,
    cmdRoomStatus = 12,
};

// Class of service values on the link: 0 barred (internal calls only),
// 1 local, 2 national, 3 international. The desk's grades count from 1 in
// the same order, so grade g goes out as CS g-1.
constexpr int kClassesOfService = 4;

fias::Record Stamped(const char* type, const std::string& ext)
{
    fias::Record record(type);
    record.Add("RN", ext);
    return record;
}

void AddNow(fias::Record& record)
{
    record.Add("DA", fias::DateNow()).Add("TI", fias::TimeNow());
}

std::string TimestampText(const WakeupTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    return text;
}

Plan Fail(Plan plan, std::string reason)
{
    plan.records.clear();
    plan.changes.clear();
    plan.failure = std::move(reason);
    return plan;
}

// An RE record with one room-equipment field, or a failure when the
// exchange does not take that field.
Plan RoomEquipment(Plan plan, const QueuedRow& row, const char* field, int value, const char* column,
                   int columnValue, const LinkCapabilities& link)
{
    if (!link.Carries("RE", field))
        return Fail(std::move(plan), kNotCarried);
    fias::Record record = Stamped("RE", row.maincode);
    record.Add(field, std::to_string(value));
    plan.records.push_back(record);
    plan.changes.push_back({row.maincode, {{column, ColumnValue::Of(columnValue)}}});
    return plan;
}

Plan OnOff(Plan plan, const QueuedRow& row, const char* field, const char* column, const LinkCapabilities& link)
{
    if (row.nNewStatus > 1)
        return Fail(std::move(plan), "new value " + std::to_string(row.nNewStatus) + " is neither 0 nor 1");
    return RoomEquipment(std::move(plan), row, field, row.nNewStatus, column, row.nNewStatus, link);
}

std::vector<std::pair<std::string, ColumnValue>> GuestColumns(const RoomState& s)
{
    return {
        {"CheckStatus", ColumnValue::Of(s.nCheck)},
        {"GradeStatus", ColumnValue::Of(s.nGrade)},
        {"KeyStatus", ColumnValue::Of(s.nKeyStatus)},
        {"Keyword", s.keyword.empty() ? ColumnValue::OfNull() : ColumnValue::OfText(s.keyword)},
        {"DNDStatus", ColumnValue::Of(s.nDnd)},
        {"MWStatus", ColumnValue::Of(s.nLamp)},
        {"WakeupStatus", ColumnValue::Of(s.nWakeupStatus)},
        {"WakeupTime", s.wakeupTime.HasValue()
                           ? ColumnValue::OfTime(s.wakeupTime.Format("%Y-%m-%d %H:%M:%S").str())
                           : ColumnValue::OfNull()},
        {"InRoom", ColumnValue::Of(s.nInRoom)},
    };
}

} // namespace

void LinkCapabilities::Describe(const std::string& type, const std::string& fieldList)
{
    std::set<std::string>& fields = m_records[type];
    for (size_t i = 0; i + 1 < fieldList.size(); i += 2)
        fields.insert(fieldList.substr(i, 2));
}

bool LinkCapabilities::Carries(const std::string& type) const
{
    return m_records.empty() || m_records.count(type) != 0;
}

bool LinkCapabilities::Carries(const std::string& type, const std::string& field) const
{
    if (m_records.empty())
        return true;
    auto it = m_records.find(type);
    return it != m_records.end() && it->second.count(field) != 0;
}

const std::vector<RoomStatusCode>& RoomStatusTable()
{
    // RS values: 1 dirty/vacant, 2 dirty/occupied, 3 clean/vacant,
    // 4 clean/occupied, 5 inspected/vacant, 6 inspected/occupied. The link
    // has no value for out of order or for "A".
    static const std::vector<RoomStatusCode> table = {
        {"OOO", 0}, {"VCI", 5}, {"VCP", 3}, {"VDI", 1}, {"VDP", 1},
        {"OCI", 6}, {"OCP", 4}, {"ODI", 2}, {"ODP", 2}, {"A", 0},
    };
    return table;
}

std::optional<std::string> CodeForMaidStatus(int nMaidStatus, const std::string& stored)
{
    if (nMaidStatus <= 0)
        return std::nullopt;
    const RoomStatusCode* pFirst = nullptr;
    for (const RoomStatusCode& entry : RoomStatusTable()) {
        if (entry.nMaidStatus != nMaidStatus)
            continue;
        if (CString(stored.c_str()).CompareNoCase(entry.code) == 0)
            return std::string(entry.code);
        if (!pFirst)
            pFirst = &entry;
    }
    if (!pFirst)
        return std::nullopt;
    return std::string(pFirst->code);
}

std::optional<WakeupTime> ParseWakeupText(const std::string& text)
{
    COleDateTime wakeup;
    if (!wakeup.ParseDateTime(text.c_str(), 0, LANG_USER_DEFAULT))
        return std::nullopt;
    int nYear = wakeup.GetYear();
    if (nYear <= 1970 || nYear >= 2038)
        return std::nullopt;
    return WakeupTime{nYear, wakeup.GetMonth(), wakeup.GetDay(), wakeup.GetHour(), wakeup.GetMinute(),
                      wakeup.GetSecond()};
}

Plan PlanFor(const QueuedRow& row, const std::optional<RoomState>& room, const std::optional<RoomState>& target,
             const LinkCapabilities& link)
{
    Plan plan;
    switch (row.nCommand) {
    case cmdCheck: plan.what = row.nNewStatus == 1 ? "check-in" : "check-out"; break;
    case cmdGrade: plan.what = "grade " + std::to_string(row.nNewStatus); break;
    case cmdDND: plan.what = "do-not-disturb " + std::to_string(row.nNewStatus); break;
    case cmdLamp: plan.what = "message lamp " + std::to_string(row.nNewStatus); break;
    case cmdWakeup: plan.what = "wakeup"; break;
    case cmdKeyword: plan.what = "room phone password"; break;
    case cmdNewRoom: plan.what = "change of room"; break;
    case cmdInfo: plan.what = "information text"; break;
    case cmdRoomStatus: plan.what = "room status " + std::to_string(row.nNewStatus); break;
    default:
        plan.what = "command " + std::to_string(row.nCommand);
        return Fail(std::move(plan), "unknown command code " + std::to_string(row.nCommand));
    }
    if (!room)
        return Fail(std::move(plan), "unknown extension");
    if (!fias::CanCarry(row.maincode))
        return Fail(std::move(plan), kNotCarried);

    switch (row.nCommand) {
    case cmdCheck: {
        if (row.nNewStatus > 1)
            return Fail(std::move(plan), "new value " + std::to_string(row.nNewStatus) + " is neither 0 nor 1");
        const char* type = row.nNewStatus == 1 ? "GI" : "GO";
        if (!link.Carries(type))
            return Fail(std::move(plan), kNotCarried);
        fias::Record record = Stamped(type, row.maincode);
        record.Add("GS", "N");
        AddNow(record);
        plan.records.push_back(record);
        plan.changes.push_back({row.maincode, {{"CheckStatus", ColumnValue::Of(row.nNewStatus)}}});
        return plan;
    }
    case cmdGrade:
        if (row.nNewStatus < 1)
            return Fail(std::move(plan), "grade 0 is not a grade");
        if (row.nNewStatus > kClassesOfService)
            return Fail(std::move(plan), kNotCarried);
        return RoomEquipment(std::move(plan), row, "CS", row.nNewStatus - 1, "GradeStatus", row.nNewStatus, link);
    case cmdDND:
        return OnOff(std::move(plan), row, "DN", "DNDStatus", link);
    case cmdLamp:
        return OnOff(std::move(plan), row, "ML", "MWStatus", link);
    case cmdWakeup: {
        if (row.comment.empty()) {
            // An emptied wakeup field: the call is cancelled.
            if (!link.Carries("WC"))
                return Fail(std::move(plan), kNotCarried);
            fias::Record record = Stamped("WC", row.maincode);
            if (room->wakeupTime.HasValue()) {
                const CTime& t = room->wakeupTime;
                record.Add("DA", fias::DateField(t.GetYear(), t.GetMonth(), t.GetDay()));
                record.Add("TI", fias::TimeField(t.GetHour(), t.GetMinute(), t.GetSecond()));
            }
            plan.what = "wakeup cancelled";
            plan.records.push_back(record);
            plan.changes.push_back({row.maincode, {{"WakeupStatus", ColumnValue::Of(0)}}});
            return plan;
        }
        std::optional<WakeupTime> t = ParseWakeupText(row.comment);
        if (!t)
            return Fail(std::move(plan), "wakeup time does not parse");
        if (!link.Carries("WR"))
            return Fail(std::move(plan), kNotCarried);
        fias::Record record = Stamped("WR", row.maincode);
        record.Add("DA", fias::DateField(t->nYear, t->nMonth, t->nDay));
        record.Add("TI", fias::TimeField(t->nHour, t->nMinute, t->nSecond));
        plan.what = "wakeup " + TimestampText(*t);
        plan.records.push_back(record);
        plan.changes.push_back({row.maincode,
                                {{"WakeupStatus", ColumnValue::Of(1)},
                                 {"WakeupTime", ColumnValue::OfTime(TimestampText(*t))}}});
        plan.bAwaitsAnswer = link.Carries("WA");
        return plan;
    }
    case cmdKeyword:
        // No FIAS record carries a room phone password.
        return Fail(std::move(plan), kNotCarried);
    case cmdNewRoom: {
        if (row.comment.empty())
            return Fail(std::move(plan), "no extension to move to");
        if (row.comment == row.maincode)
            return Fail(std::move(plan), "the extension to move to is the extension itself");
        if (!target)
            return Fail(std::move(plan), "unknown extension to move to");
        if (!fias::CanCarry(row.comment))
            return Fail(std::move(plan), kNotCarried);
        if (!link.Carries("GC", "RO"))
            return Fail(std::move(plan), kNotCarried);
        plan.what = "change of room to " + row.comment;
        fias::Record record = Stamped("GC", row.comment);
        record.Add("RO", row.maincode);
        AddNow(record);
        plan.records.push_back(record);
        // The guest's state goes to the new extension; the old one is left
        // checked out and cleared. Room status stays with each room.
        plan.changes.push_back({row.comment, GuestColumns(*room)});
        plan.changes.push_back({row.maincode,
                                {{"CheckStatus", ColumnValue::Of(0)},
                                 {"KeyStatus", ColumnValue::Of(0)},
                                 {"Keyword", ColumnValue::OfNull()},
                                 {"DNDStatus", ColumnValue::Of(0)},
                                 {"MWStatus", ColumnValue::Of(0)},
                                 {"WakeupStatus", ColumnValue::Of(0)},
                                 {"InRoom", ColumnValue::Of(0)}}});
        return plan;
    }
    case cmdInfo: {
        if (row.comment.empty())
            return Fail(std::move(plan), "empty information text");
        if (!fias::CanCarry(row.comment) || !link.Carries("XL", "MT"))
            return Fail(std::move(plan), kNotCarried);
        fias::Record record = Stamped("XL", row.maincode);
        record.Add("MI", std::to_string(row.nSerialNo)).Add("MT", row.comment);
        AddNow(record);
        plan.records.push_back(record);
        return plan;
    }
    case cmdRoomStatus: {
        const auto& table = RoomStatusTable();
        if (row.nNewStatus >= static_cast<int>(table.size()))
            return Fail(std::move(plan), "unknown room status position " + std::to_string(row.nNewStatus));
        const RoomStatusCode& entry = table[static_cast<size_t>(row.nNewStatus)];
        plan.what = std::string("room status ") + entry.code;
        if (entry.nMaidStatus == 0 || !link.Carries("RE", "RS"))
            return Fail(std::move(plan), kNotCarried);
        fias::Record record = Stamped("RE", row.maincode);
        record.Add("RS", std::to_string(entry.nMaidStatus));
        plan.records.push_back(record);
        plan.changes.push_back({row.maincode, {{"RoomStatus", ColumnValue::OfText(entry.code)}}});
        return plan;
    }
    }
    return Fail(std::move(plan), "unknown command code " + std::to_string(row.nCommand));
}

void ApplyChange(RoomState& state, const RoomChange& change)
{
    for (const auto& [column, value] : change.columns) {
        if (column == "WakeupTime") {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
            if (value.kind == ColumnValue::Timestamp &&
                std::sscanf(value.text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) == 6)
                state.wakeupTime = CTime(y, mo, d, h, mi, sec);
            else
                state.wakeupTime = CTime();
            continue;
        }
        if (column == "Keyword") {
            state.keyword = value.kind == ColumnValue::Text ? value.text : std::string();
            continue;
        }
        if (column == "RoomStatus") {
            state.roomStatus = value.kind == ColumnValue::Text ? value.text : std::string();
            continue;
        }
        int* pNumber = column == "CheckStatus"    ? &state.nCheck
                       : column == "GradeStatus"  ? &state.nGrade
                       : column == "KeyStatus"    ? &state.nKeyStatus
                       : column == "DNDStatus"    ? &state.nDnd
                       : column == "MWStatus"     ? &state.nLamp
                       : column == "WakeupStatus" ? &state.nWakeupStatus
                       : column == "InRoom"       ? &state.nInRoom
                                                  : nullptr;
        if (pNumber)
            *pNumber = value.kind == ColumnValue::Number ? value.nNumber : 0;
    }
}

std::vector<fias::Record> ResyncRecords(const RoomState& room, const LinkCapabilities& link)
{
    std::vector<fias::Record> records;
    if (!fias::CanCarry(room.maincode))
        return records;
    if (link.Carries("GI")) {
        fias::Record gi = Stamped("GI", room.maincode);
        gi.Add("GS", "N");
        AddNow(gi);
        records.push_back(gi);
    }
    fias::Record re = Stamped("RE", room.maincode);
    if (room.nGrade >= 1 && room.nGrade <= kClassesOfService && link.Carries("RE", "CS"))
        re.Add("CS", std::to_string(room.nGrade - 1));
    if (room.nDnd <= 1 && link.Carries("RE", "DN"))
        re.Add("DN", std::to_string(room.nDnd));
    if (room.nLamp <= 1 && link.Carries("RE", "ML"))
        re.Add("ML", std::to_string(room.nLamp));
    for (const RoomStatusCode& entry : RoomStatusTable())
        if (entry.nMaidStatus != 0 && CString(room.roomStatus.c_str()).CompareNoCase(entry.code) == 0 &&
            link.Carries("RE", "RS")) {
            re.Add("RS", std::to_string(entry.nMaidStatus));
            break;
        }
    if (re.Fields().size() > 1 && link.Carries("RE"))
        records.push_back(re);
    if (room.nWakeupStatus != 0 && room.wakeupTime.HasValue() && link.Carries("WR")) {
        const CTime& t = room.wakeupTime;
        fias::Record wr = Stamped("WR", room.maincode);
        wr.Add("DA", fias::DateField(t.GetYear(), t.GetMonth(), t.GetDay()));
        wr.Add("TI", fias::TimeField(t.GetHour(), t.GetMinute(), t.GetSecond()));
        records.push_back(wr);
    }
    return records;
}

} // namespace phonectl
