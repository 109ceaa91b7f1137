// What each command row becomes on the FIAS link, and what phoneRoom holds
// once it has been sent.
//
//   code  property            record                  phoneRoom after sending
//   0     check-in state      GI (1) or GO (0), G#    CheckStatus
//   1     call grade          RE|CS grade-1           GradeStatus
//   2     do not disturb      RE|DN Y/N               DNDStatus
//   3     message lamp        RE|ML Y/N               MWStatus
//   4     wakeup time         WR|DA|TI (WC if empty)  WakeupStatus, WakeupTime
//   5     room phone password -- (no record carries it)
//   6     change of room      GC|RN new|RO old        the guest's state moves
//   7     information text    XL|MI|MT                --
//   12    room status         RE|RS (table below)     RoomStatus
//
// A record carries only the fields the exchange's LR record for its type
// names (the default set below when the exchange sent no LR at all); a row
// whose record would lack the field that says what it asks fails with a
// reason. A row that cannot go out fails with a reason; nothing is dropped.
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
    std::string room;     // phoneRoom.Room
    std::string linkRn;   // what RN carries for it (Maincode, or Room with rn = room)
    std::string guestNo;  // the stay's G#, when known
};

// What RN carries for room.
inline const std::string& LinkRn(const RoomState& room)
{
    return room.linkRn.empty() ? room.maincode : room.linkRn;
}

// The G# of a stay that began before any check-in row of it was recorded:
// a number made from the extension alone, so that it stays the same for
// that stay (2000000000 plus a hash of the extension below 100000000, out
// of the range of serial numbers a queue reaches).
std::string StableGuestNo(const std::string& maincode);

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
// exchange that described nothing is taken to take the default set:
//   GI RN G# GS SF    GO RN G# GS    GC RN RO G#    RE RN CS DN ML RS
//   WR RN DA TI       WC RN DA TI    XL RN MI MT    DS DA TI   DE DA TI
class LinkCapabilities {
public:
    void Describe(const std::string& type, const std::string& fieldList);
    bool Carries(const std::string& type) const;
    bool Carries(const std::string& type, const std::string& field) const;

private:
    std::map<std::string, std::set<std::string>> m_records;  // empty: the default set
};

// What to do with one row.
struct Plan {
    std::vector<fias::Record> records;  // to send, in order
    std::vector<RoomChange> changes;    // phoneRoom once sent
    std::string failure;                // not empty: the row fails with this reason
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
// has none), with its stay's guestNo for a check-out or a move; target the
// room-change target's row.
Plan PlanFor(const QueuedRow& row, const std::optional<RoomState>& room, const std::optional<RoomState>& target,
             const LinkCapabilities& link);

// state with the change's columns applied, as phoneRoom holds it after.
void ApplyChange(RoomState& state, const RoomChange& change);

// The records that tell the exchange the state of one checked-in extension
// in a resync, as far as the link carries them: GI (swap flag SF), RE, and
// WR for a wakeup still to come after now.
std::vector<fias::Record> ResyncRecords(const RoomState& room, const LinkCapabilities& link, const CTime& now);

// A FIAS boolean: Y or N.
inline std::string YesNo(int nValue)
{
    return nValue ? "Y" : "N";
}
// A boolean as read from the exchange: Y/N (1/0 leniently), else nullopt.
std::optional<int> ReadYesNo(const std::string& value);

} // namespace phonectl
