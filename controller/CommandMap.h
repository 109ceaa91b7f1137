// What each command row becomes on the FIAS link, and what phoneRoom holds
// once it has been sent.
//
//   code  property            record                  phoneRoom after sending
//   0     check-in state      GI (1) or GO (0)        CheckStatus
//   1     call grade          RE|CS grade-1           GradeStatus
//   2     do not disturb      RE|DN                   DNDStatus
//   3     message lamp        RE|ML                   MWStatus
//   4     wakeup time         WR|DA|TI (WC if empty)  WakeupStatus, WakeupTime
//   5     room phone password -- (no record carries it)
//   6     change of room      GC|RN new|RO old        the guest's state moves
//   7     information text    XL|MI|MT                --
//   12    room status         RE|RS (table below)     RoomStatus
//
// A row that cannot go out fails with a reason; nothing is dropped.
#pragma once

#include "FiasRecord.h"

#include <afx/core/CString.h>
#include <afx/core/CTime.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace phonectl {

// The reason for every command the link cannot carry.
extern const char kNotCarried[];

// One phoneCtrl row as the controller reads it.
struct QueuedRow {
    long nSerialNo = 0;
    std::string maincode;
    int nCommand = 0;
    int nNewStatus = 0;
    std::string comment;
    int nProcess = 1;    // queued (see PhoneQueue.h for the others)
    std::string reason{};  // reserve1
    std::string stamp{};   // reserve2
};

// One extension's row of phoneRoom.
struct RoomState {
    std::string maincode;
    int nCheck = 0;
    int nGrade = 0;
    int nKeyStatus = 0;
    std::string keyword;
    int nDnd = 0;
    int nLamp = 0;
    int nWakeupStatus = 0;
    CTime wakeupTime;
    std::string roomStatus;
    int nInRoom = 0;
};

// A value written into a phoneRoom column.
struct ColumnValue {
    enum Kind { Number, Text, Timestamp, Null } kind = Null;
    int nNumber = 0;
    std::string text;  // Text; Timestamp as "YYYY-MM-DD HH:MM:SS"
    static ColumnValue Of(int n) { return {Number, n, {}}; }
    static ColumnValue OfText(std::string s) { return {Text, 0, std::move(s)}; }
    static ColumnValue OfTime(std::string s) { return {Timestamp, 0, std::move(s)}; }
    static ColumnValue OfNull() { return {}; }
};

// New values for the columns of one extension's phoneRoom rows.
struct RoomChange {
    std::string maincode;
    std::vector<std::pair<std::string, ColumnValue>> columns;
};

// The records and fields the exchange said it takes (its LR records). An
// exchange that described nothing is taken to take every record.
class LinkCapabilities {
public:
    void Describe(const std::string& type, const std::string& fieldList);
    bool Carries(const std::string& type) const;
    bool Carries(const std::string& type, const std::string& field) const;
    bool Described() const { return !m_records.empty(); }

private:
    std::map<std::string, std::set<std::string>> m_records;
};

// What to do with one row.
struct Plan {
    std::vector<fias::Record> records;  // to send, in order
    std::vector<RoomChange> changes;    // phoneRoom once sent
    std::string failure;                // not empty: the row fails with this reason
    bool bAwaitsAnswer = false;         // a wakeup request: WA confirms it
    std::string what;                   // the command in words, for the log
};

// The room-status codes of the desk (their list positions 0 to 9) and the
// FIAS room maid status (RS) each is sent as; 0 where RS has no value for it.
struct RoomStatusCode {
    const char* code;
    int nMaidStatus;
};
const std::vector<RoomStatusCode>& RoomStatusTable();
// The desk's code for a maid status the exchange reports: the stored code
// when it already means that status, else the first code in the table that
// does; nullopt for a status the table does not know.
std::optional<std::string> CodeForMaidStatus(int nMaidStatus, const std::string& stored);

// The wakeup text read with the desk's own rule (the wakeup field's check):
// a date and time the desk's locale accepts, in the years 1971 to 2037.
struct WakeupTime {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};
std::optional<WakeupTime> ParseWakeupText(const std::string& text);

// The plan for row. room is the extension's phoneRoom row (nullopt when it
// has none); target the room-change target's row.
Plan PlanFor(const QueuedRow& row, const std::optional<RoomState>& room, const std::optional<RoomState>& target,
             const LinkCapabilities& link);

// state with the change's columns applied, as phoneRoom holds it after.
void ApplyChange(RoomState& state, const RoomChange& change);

// The records that tell the exchange the state of one checked-in extension
// in a resync, as far as the link carries them.
std::vector<fias::Record> ResyncRecords(const RoomState& room, const LinkCapabilities& link);

} // namespace phonectl
