/*
 * Turns one queue row and the stored room state into a Plan: records to send and column values to
 * store afterwards, or a failure reason with both lists empty. PlanFor words the command, checks
 * the extension and its RN, then builds records through Out, which leaves out fields the
 * LinkCapabilities do not name. ApplyChange brings a RoomState in line with a plan's changes, and
 * ResyncRecords rebuilds records from such a state with the same helpers. Nothing here sends or
 * writes to the database. LinkCapabilities::Describe has to run before planning, or the default
 * set decides what is carried.
 */
#include "CommandMap.h"

#include <afx/core/COleDateTime.h>
#include <schema/PhoneTables.h>

#include <cstdint>
#include <cstdio>

namespace phonectl {

// A const at namespace scope is private to its source file unless declared extern first; the
// header's declaration is what lets other files link to it.
const char kNotCarried[] = "not carried by the link";

namespace {

namespace schema = tolvane::schema;

// Class of service values on the link: 0 barred (internal calls only),
// 1 local, 2 national, 3 international. The desk's grades count from 1 in
// the same order, so grade g goes out as CS g-1.
constexpr int kClassesOfService = 4;

// A record for the extension's RN, with the fields added through Put only
// where the exchange takes them.
class Out {
public:
    // RN passes the same test as the other fields, so a record type described without RN is built
    // without it. RoomEquipment tests for RN beforehand for that reason.
    Out(const char* type, const std::string& rn, const LinkCapabilities& link) : m_record(type), m_link(link)
    {
        Put("RN", rn);
    }
    // A field the exchange does not take is dropped without a word. Callers must therefore test
    // Carries themselves for the fields that hold the point of the command, and may leave optional
    // ones to this.
    Out& Put(const char* field, std::string value)
    {
        if (m_link.Carries(m_record.Type(), field))
            m_record.Add(field, std::move(value));
        return *this;
    }
    Out& PutNow() { return Put("DA", fias::DateNow()).Put("TI", fias::TimeNow()); }
    Out& PutTime(const CTime& t)
    {
        return Put("DA", fias::DateField(t.GetYear(), t.GetMonth(), t.GetDay()))
            .Put("TI", fias::TimeField(t.GetHour(), t.GetMinute(), t.GetSecond()));
    }
    bool Has(const char* field) const { return m_record.Has(field); }
    const fias::Record& Record() const { return m_record; }

private:
    fias::Record m_record;
    // Held by reference, so an Out must not outlive the capabilities it was given.
    const LinkCapabilities& m_link;
};

// Each value is a run of two-character field names without separators: "RNG#GSSF" reads as RN, G#,
// GS, SF.
const std::map<std::string, std::string>& DefaultSet()
{
    static const std::map<std::string, std::string> set = {
        {"GI", "RNG#GSSF"}, {"GO", "RNG#GS"}, {"GC", "RNROG#"}, {"RE", "RNCSDNMLRS"}, {"WR", "RNDATI"},
        {"WC", "RNDATI"},   {"XL", "RNMIMT"}, {"DS", "DATI"},   {"DE", "DATI"},
    };
    return set;
}

// ApplyChange reads this form back with sscanf, so the two must change together.
std::string TimestampText(const WakeupTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    return text;
}

// Empties both lists so that a failed row can neither send a record nor change phoneRoom, whatever
// was planned before. The wording in what is kept for the log.
Plan Fail(Plan plan, std::string reason)
{
    plan.records.clear();
    plan.changes.clear();
    plan.failure = std::move(reason);
    return plan;
}

// An RE record with one room-equipment field, or a failure when the
// exchange does not take that field.
Plan RoomEquipment(Plan plan, const QueuedRow& row, const std::string& rn, const char* field, std::string value,
                   const char* column, int columnValue, const LinkCapabilities& link)
{
    if (!link.Carries("RE", field) || !link.Carries("RE", "RN"))
        return Fail(std::move(plan), kNotCarried);
    plan.records.push_back(Out("RE", rn, link).Put(field, value).Record());
    plan.changes.push_back({row.maincode, {{column, ColumnValue::Of(columnValue)}}});
    return plan;
}

// The range is checked here because YesNo turns any nonzero number into Y: a new value of 2 would
// otherwise go out as "on" and be stored as 2.
Plan OnOff(Plan plan, const QueuedRow& row, const std::string& rn, const char* field, const char* column,
           const LinkCapabilities& link)
{
    if (row.nNewStatus > 1 || row.nNewStatus < 0)
        return Fail(std::move(plan), "new value " + std::to_string(row.nNewStatus) + " is neither 0 nor 1");
    return RoomEquipment(std::move(plan), row, rn, field, YesNo(row.nNewStatus), column, row.nNewStatus, link);
}

// The columns that follow a guest to another extension. The names must match those ApplyChange
// knows, since it skips a name it does not recognise. An empty keyword or an unset wakeup time is
// written as null, not as an empty text.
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
    // Naming the type creates its entry even when the field list is empty: the type then counts as
    // carried, but with no fields. The first entry also ends the use of the default set for all
    // types.
    std::set<std::string>& fields = m_records[type];
    // Reads two characters at a time and ignores an odd one at the end: "RNG#G" adds RN and G#. A
    // second description of the same type adds to the first.
    for (size_t i = 0; i + 1 < fieldList.size(); i += 2)
        fields.insert(fieldList.substr(i, 2));
}

bool LinkCapabilities::Carries(const std::string& type) const
{
    // The two sets are not mixed: once the exchange has described a single type, a type it did not
    // describe is not carried, even if the default set has it.
    return m_records.empty() ? DefaultSet().count(type) != 0 : m_records.count(type) != 0;
}

bool LinkCapabilities::Carries(const std::string& type, const std::string& field) const
{
    if (m_records.empty()) {
        auto it = DefaultSet().find(type);
        if (it == DefaultSet().end())
            return false;
        // Steps by whole names so that a match cannot straddle two of them. In "RNG#GSSF" a plain
        // search would find "SS" across GS and SF; here the offsets tried are 0, 2, 4 and 6.
        for (size_t i = 0; i + 1 < it->second.size(); i += 2)
            if (it->second.compare(i, 2, field) == 0)
                return true;
        return false;
    }
    auto it = m_records.find(type);
    return it != m_records.end() && it->second.count(field) != 0;
}

std::string StableGuestNo(const std::string& maincode)
{
    // This is 32-bit FNV-1a, written out because std::hash does not promise the same value in
    // another run or build. Changing it would give a stay already under way a different number.
    std::uint32_t hash = 2166136261u;
    // Reads the bytes as unsigned, so that characters above 127 hash alike whether or not plain
    // char is signed.
    for (unsigned char ch : maincode) {
        hash ^= ch;
        hash *= 16777619u;
    }
    // The result lies between 2000000000 and 2099999999, which still fits a signed 32-bit integer.
    // For an empty extension the hash stays 2166136261, its remainder is 66136261 and the number
    // 2066136261.
    return std::to_string(2000000000u + hash % 100000000u);
}

// An empty or lower-case value gives nullopt, which the caller can tell apart from a clear no.
std::optional<int> ReadYesNo(const std::string& value)
{
    if (value == "Y" || value == "1")
        return 1;
    if (value == "N" || value == "0")
        return 0;
    return std::nullopt;
}

const std::vector<RoomStatusCode>& RoomStatusTable()
{
    // RS values: 1 dirty/vacant, 2 dirty/occupied, 3 clean/vacant,
    // 4 clean/occupied, 5 inspected/vacant, 6 inspected/occupied: a clean
    // room counts as inspected only when it is both. The link has no value
    // for out of order or for "A", which say nothing of a guest.
    static const std::vector<RoomStatusCode> table = [] {
        // The schema's order is kept, because PlanFor uses a row's new value as an index into this
        // table.
        std::vector<RoomStatusCode> codes;
        for (const schema::RoomStatusInfo& info : schema::kRoomStatusCodes) {
            int nMaid = 0;
            if (info.occupancy != schema::Occupancy::none) {
                const int nOccupied = info.occupancy == schema::Occupancy::occupied ? 1 : 0;
                // A clean, uninspected, occupied room gives 3 + 1 = 4. For a dirty room the
                // inspected flag is not looked at: occupied gives 1 + 1 = 2.
                nMaid = (!info.bClean ? 1 : info.bInspected ? 5 : 3) + nOccupied;
            }
            codes.push_back({info.pszCode, nMaid});
        }
        return codes;
    }();
    return table;
}

std::optional<std::string> CodeForMaidStatus(int nMaidStatus, const std::string& stored)
{
    // Zero marks table entries without an RS value, so it must not be looked up: it would match
    // the first such code.
    if (nMaidStatus <= 0)
        return std::nullopt;
    const RoomStatusCode* pFirst = nullptr;
    for (const RoomStatusCode& entry : RoomStatusTable()) {
        if (entry.nMaidStatus != nMaidStatus)
            continue;
        // Several codes can share one maid status. The search runs on past the first match to see
        // whether the stored code is among them, so that a report which changes nothing does not
        // replace the desk's choice. The table's spelling is returned, not the stored one.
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
    // The text is read by the user's locale, so the controller must run under the same date order
    // as the desk, or day and month may be swapped.
    if (!wakeup.ParseDateTime(text.c_str(), 0, LANG_USER_DEFAULT))
        return std::nullopt;
    int nYear = wakeup.GetYear();
    if (!schema::WakeupYearAccepted(nYear))
        return std::nullopt;
    return WakeupTime{nYear, wakeup.GetMonth(), wakeup.GetDay(), wakeup.GetHour(), wakeup.GetMinute(),
                      wakeup.GetSecond()};
}

Plan PlanFor(const QueuedRow& row, const std::optional<RoomState>& room, const std::optional<RoomState>& target,
             const LinkCapabilities& link)
{
    Plan plan;
    // The command is put in words before any check, so that a failed plan also says what was
    // asked. An unknown code ends here, before the extension is looked at.
    switch (row.nCommand) {
    case schema::kCheck: plan.what = row.nNewStatus == 1 ? "check-in" : "check-out"; break;
    case schema::kGrade: plan.what = "grade " + std::to_string(row.nNewStatus); break;
    case schema::kDnd: plan.what = "do-not-disturb " + std::to_string(row.nNewStatus); break;
    case schema::kMessageLamp: plan.what = "message lamp " + std::to_string(row.nNewStatus); break;
    case schema::kWakeup: plan.what = "wakeup"; break;
    case schema::kKeyword: plan.what = "room phone password"; break;
    case schema::kChangeRoom: plan.what = "change of room"; break;
    case schema::kInformation: plan.what = "information text"; break;
    case schema::kRoomStatus: plan.what = "room status " + std::to_string(row.nNewStatus); break;
    default:
        plan.what = "command " + std::to_string(row.nCommand);
        return Fail(std::move(plan), "unknown command code " + std::to_string(row.nCommand));
    }
    if (!room)
        return Fail(std::move(plan), "unknown extension");
    // A reference into room, not a copy; it stays valid because room outlives this call.
    const std::string& rn = LinkRn(*room);
    if (rn.empty())
        return Fail(std::move(plan), "the extension has no room number for the link");
    if (!fias::CanCarry(rn))
        return Fail(std::move(plan), kNotCarried);

    switch (row.nCommand) {
    case schema::kCheck: {
        if (row.nNewStatus > 1 || row.nNewStatus < 0)
            return Fail(std::move(plan), "new value " + std::to_string(row.nNewStatus) + " is neither 0 nor 1");
        const char* type = row.nNewStatus == 1 ? "GI" : "GO";
        // Only the record type is required here. G#, GS, DA and TI are sent as far as they are
        // taken: with the default set GI has no DA or TI, so PutNow adds nothing.
        if (!link.Carries(type))
            return Fail(std::move(plan), kNotCarried);
        // One stay keeps one guest number: its check-in row's serialNo.
        const std::string guestNo = row.nNewStatus == 1     ? std::to_string(row.nSerialNo)
                                    : room->guestNo.empty() ? StableGuestNo(room->maincode)
                                                            : room->guestNo;
        plan.records.push_back(Out(type, rn, link).Put("G#", guestNo).Put("GS", "N").PutNow().Record());
        plan.changes.push_back({row.maincode, {{"CheckStatus", ColumnValue::Of(row.nNewStatus)}}});
        return plan;
    }
    case schema::kGrade:
        // Catches negative values as well as 0. Grades above the classes of service are real to
        // the desk but have no CS value: grade 4 goes out as CS 3, grade 5 fails.
        if (row.nNewStatus < 1)
            return Fail(std::move(plan), "grade 0 is not a grade");
        if (row.nNewStatus > kClassesOfService)
            return Fail(std::move(plan), kNotCarried);
        return RoomEquipment(std::move(plan), row, rn, "CS", std::to_string(row.nNewStatus - 1), "GradeStatus",
                             row.nNewStatus, link);
    case schema::kDnd: return OnOff(std::move(plan), row, rn, "DN", "DNDStatus", link);
    case schema::kMessageLamp: return OnOff(std::move(plan), row, rn, "ML", "MWStatus", link);
    case schema::kWakeup: {
        if (row.comment.empty()) {
            // An emptied wakeup field: the call is cancelled.
            if (!link.Carries("WC"))
                return Fail(std::move(plan), kNotCarried);
            Out record("WC", rn, link);
            // The stored time tells the exchange which call to cancel. Without one the record goes
            // out with the room alone.
            if (room->wakeupTime.HasValue())
                record.PutTime(room->wakeupTime);
            plan.what = "wakeup cancelled";
            plan.records.push_back(record.Record());
            // WakeupTime is left as it was; a status of 0 is enough for ResyncRecords to ignore
            // it.
            plan.changes.push_back({row.maincode, {{"WakeupStatus", ColumnValue::Of(0)}}});
            return plan;
        }
        std::optional<WakeupTime> t = ParseWakeupText(row.comment);
        if (!t)
            return Fail(std::move(plan), "wakeup time does not parse");
        // Both fields are required, since Put would silently drop a missing one and leave a wakeup
        // without its day or its hour.
        if (!link.Carries("WR", "DA") || !link.Carries("WR", "TI"))
            return Fail(std::move(plan), kNotCarried);
        Out record("WR", rn, link);
        record.Put("DA", fias::DateField(t->nYear, t->nMonth, t->nDay));
        record.Put("TI", fias::TimeField(t->nHour, t->nMinute, t->nSecond));
        plan.what = "wakeup " + TimestampText(*t);
        plan.records.push_back(record.Record());
        plan.changes.push_back(
            {row.maincode,
             {{"WakeupStatus", ColumnValue::Of(1)}, {"WakeupTime", ColumnValue::OfTime(TimestampText(*t))}}});
        return plan;
    }
    case schema::kKeyword:
        // No FIAS record carries a room phone password.
        return Fail(std::move(plan), kNotCarried);
    case schema::kChangeRoom: {
        if (row.comment.empty())
            return Fail(std::move(plan), "no extension to move to");
        // Planning a move onto itself would write the guest's state and then clear it, as both
        // changes would name the same extension.
        if (row.comment == row.maincode)
            return Fail(std::move(plan), "the extension to move to is the extension itself");
        if (!target)
            return Fail(std::move(plan), "unknown extension to move to");
        const std::string& targetRn = LinkRn(*target);
        if (targetRn.empty())
            return Fail(std::move(plan), "the extension to move to has no room number for the link");
        if (!fias::CanCarry(targetRn))
            return Fail(std::move(plan), kNotCarried);
        // Without RO the record would not say which room the guest leaves.
        if (!link.Carries("GC", "RO"))
            return Fail(std::move(plan), kNotCarried);
        plan.what = "change of room to " + row.comment;
        // The same choice as for a check-out, so that the stay keeps its number through the move.
        const std::string guestNo = room->guestNo.empty() ? StableGuestNo(room->maincode) : room->guestNo;
        // RN is the new room here, unlike in the other records: a move from 101 to 205 sends RN
        // 205 and RO 101.
        plan.records.push_back(Out("GC", targetRn, link).Put("RO", rn).Put("G#", guestNo).PutNow().Record());
        // The guest's state goes to the new extension; the old one is left
        // checked out and cleared. Room status stays with each room.
        plan.changes.push_back({row.comment, GuestColumns(*room)});
        // GradeStatus and WakeupTime are not among the cleared columns, so the old extension keeps
        // its values there.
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
    case schema::kInformation: {
        if (row.comment.empty())
            return Fail(std::move(plan), "empty information text");
        // The text itself is needed; MI, the row's serial number, is left out if the exchange does
        // not take it. No phoneRoom column changes, so the plan's changes stay empty.
        if (!fias::CanCarry(row.comment) || !link.Carries("XL", "MT"))
            return Fail(std::move(plan), kNotCarried);
        plan.records.push_back(
            Out("XL", rn, link).Put("MI", std::to_string(row.nSerialNo)).Put("MT", row.comment).PutNow().Record());
        return plan;
    }
    case schema::kRoomStatus: {
        const auto& table = RoomStatusTable();
        // The negative test must come before the cast to size_t, which would turn -1 into a huge
        // index.
        if (row.nNewStatus < 0 || row.nNewStatus >= static_cast<int>(table.size()))
            return Fail(std::move(plan), "unknown room status position " + std::to_string(row.nNewStatus));
        const RoomStatusCode& entry = table[static_cast<size_t>(row.nNewStatus)];
        plan.what = std::string("room status ") + entry.code;
        if (entry.nMaidStatus == 0 || !link.Carries("RE", "RS"))
            return Fail(std::move(plan), kNotCarried);
        plan.records.push_back(Out("RE", rn, link).Put("RS", std::to_string(entry.nMaidStatus)).Record());
        plan.changes.push_back({row.maincode, {{"RoomStatus", ColumnValue::OfText(entry.code)}}});
        return plan;
    }
    }
    return Fail(std::move(plan), "unknown command code " + std::to_string(row.nCommand));
}

// The change's maincode is not compared with the state's: the caller must pair them. A move yields
// two changes, for two different extensions.
void ApplyChange(RoomState& state, const RoomChange& change)
{
    for (const auto& [column, value] : change.columns) {
        if (column == "WakeupTime") {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
            // All six numbers must be read; a null, another kind or a shorter text resets the time
            // to a default CTime.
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
        // The remaining columns are plain numbers. An unknown name gives null and is skipped,
        // while a known one with a value that is not a number becomes 0.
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

// Does not look at nCheck, so the caller must pass checked-in extensions only: the GI record would
// announce a guest in an empty room. An RN the link cannot carry gives an empty list, with no
// reason as PlanFor would give.
std::vector<fias::Record> ResyncRecords(const RoomState& room, const LinkCapabilities& link, const CTime& now)
{
    std::vector<fias::Record> records;
    const std::string& rn = LinkRn(room);
    if (rn.empty() || !fias::CanCarry(rn))
        return records;
    if (link.Carries("GI")) {
        const std::string guestNo = room.guestNo.empty() ? StableGuestNo(room.maincode) : room.guestNo;
        // SF: the record is part of a resync, not a new check-in.
        records.push_back(Out("GI", rn, link).Put("G#", guestNo).Put("GS", "N").Put("SF", "").PutNow().Record());
    }
    if (link.Carries("RE")) {
        Out re("RE", rn, link);
        // Values out of range are left out instead of failing the record: grade 0 would otherwise
        // become CS -1.
        if (room.nGrade >= 1 && room.nGrade <= kClassesOfService)
            re.Put("CS", std::to_string(room.nGrade - 1));
        if (room.nDnd == 0 || room.nDnd == 1)
            re.Put("DN", YesNo(room.nDnd));
        if (room.nLamp == 0 || room.nLamp == 1)
            re.Put("ML", YesNo(room.nLamp));
        // Compares without regard to case and stops at the first match, so RS is added at most
        // once.
        for (const RoomStatusCode& entry : RoomStatusTable())
            if (entry.nMaidStatus != 0 && CString(room.roomStatus.c_str()).CompareNoCase(entry.code) == 0) {
                re.Put("RS", std::to_string(entry.nMaidStatus));
                break;
            }
        // RN counts as one field, so an RE record holding nothing else is not worth sending.
        if (re.Record().Fields().size() > 1)
            records.push_back(re.Record());
    }
    // A wakeup due exactly now counts as past and is not sent again. The type alone is not enough:
    // as in PlanFor, both DA and TI must be carried.
    if (room.nWakeupStatus == 1 && room.wakeupTime.HasValue() && room.wakeupTime.GetTime() > now.GetTime() &&
        link.Carries("WR", "DA") && link.Carries("WR", "TI"))
        records.push_back(Out("WR", rn, link).PutTime(room.wakeupTime).Record());
    return records;
}

} // namespace phonectl
