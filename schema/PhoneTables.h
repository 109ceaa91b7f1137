// The phone tables' facts, written once for the library, the programs, the
// tests and the benchmarks: the command codes of a phoneCtrl row with their
// names, the states a row goes through, the room-status list in the order of
// the dialog's list, the wakeup year rule, and the tables with their columns.
//
// Header only, with nothing but the language's own headers: everything here
// is a constant or a constexpr function, usable in a static_assert.
//
// Table names are written as the record classes write them: the plain name
// (phoneCtrl) and the bracketed, qualified form ([dbo].[phoneCtrl]) that the
// database layer maps to what the connected engine needs. Column names are
// plain; a query brackets them ([serialNo]).
#pragma once

#include <cstddef>

namespace tolvane::schema {

// ---------------------------------------------------------------------------
// Command codes (phoneCtrl.command)

enum Command : int {
    kCheck = 0,        // check-in state: newStatus 0 check out, 1 check in
    kGrade = 1,        // call grade: newStatus the grade, from 1
    kDnd = 2,          // do not disturb: newStatus 0 cancel, 1 set
    kMessageLamp = 3,  // message waiting lamp: newStatus 0 cancel, 1 set
    kWakeup = 4,       // wakeup call: comment the time as typed, empty to cancel
    kKeyword = 5,      // room phone password: newStatus 1, comment the password
    kChangeRoom = 6,   // change of room: comment the extension to move to
    kInformation = 7,  // information text: comment the text
    kRoomStatus = 12,  // room status: newStatus the code's position in kRoomStatusCodes
};

struct CommandInfo {
    int nCode;
    const char* pszName;      // short name, as phonedb rows shows it
    const char* pszProperty;  // the property of the extension it changes
    const char* pszStored;    // the phoneRoom column the dialog compares it with; nullptr for none
    bool bTextArgument;       // the new value travels in comment, not in newStatus
};

// Every command code, in code order. Codes 8 to 11 are not commands.
inline constexpr CommandInfo kCommands[] = {
    {kCheck, "check", "check-in state", "CheckStatus", false},
    {kGrade, "grade", "call grade", "GradeStatus", false},
    {kDnd, "DND", "do not disturb", "DNDStatus", false},
    {kMessageLamp, "lamp", "message waiting lamp", "MWStatus", false},
    {kWakeup, "wakeup", "wakeup call", "WakeupTime", true},
    {kKeyword, "password", "room phone password", "Keyword", true},
    {kChangeRoom, "room move", "change of room", nullptr, true},
    {kInformation, "information", "information text", nullptr, true},
    {kRoomStatus, "room status", "housekeeping room status", "RoomStatus", false},
};
inline constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// The order in which one confirmation of the dialog writes its rows, at most
// one per code.
inline constexpr int kConfirmationOrder[] = {kCheck,   kGrade,  kMessageLamp, kDnd,        kRoomStatus,
                                             kKeyword, kWakeup, kChangeRoom,  kInformation};

// The command's entry; nullptr for a number that is no command.
constexpr const CommandInfo* FindCommand(int nCode)
{
    for (const CommandInfo& info : kCommands)
        if (info.nCode == nCode)
            return &info;
    return nullptr;
}

constexpr bool IsCommand(int nCode)
{
    return FindCommand(nCode) != nullptr;
}

// The command's short name; empty text for a number that is no command.
constexpr const char* CommandName(int nCode)
{
    const CommandInfo* pInfo = FindCommand(nCode);
    return pInfo ? pInfo->pszName : "";
}

// ---------------------------------------------------------------------------
// Row states (phoneCtrl.process)
//
// A desk appends rows queued. The controller claims them oldest first (by
// serialNo), marks them sent when their records are written to the exchange,
// and confirmed or failed when the outcome is known; the reason goes into
// reserve1 and the time of the change into reserve2 (UTC, ISO 8601).

enum Process : int {
    kQueued = 1,
    kSent = 2,
    kConfirmed = 3,
    kFailed = 4,
};

constexpr const char* ProcessName(int nProcess)
{
    switch (nProcess) {
    case kQueued: return "queued";
    case kSent: return "sent";
    case kConfirmed: return "confirmed";
    case kFailed: return "failed";
    default: return "";
    }
}

// A row the controller has taken: it is never queued again and may be archived.
constexpr bool IsFinished(int nProcess)
{
    return nProcess == kSent || nProcess == kConfirmed || nProcess == kFailed;
}

// ---------------------------------------------------------------------------
// Room-status codes (phoneRoom.RoomStatus holds the code's text; a command 12
// row carries its position in this list)

enum class Occupancy { none, vacant, occupied };

struct RoomStatusInfo {
    const char* pszCode;
    const char* pszEnglish;
    const char* pszChinese;  // UTF-8
    Occupancy occupancy;     // none: the code says nothing of a guest
    bool bClean;             // cleaned since the last guest
    bool bInspected;         // checked by housekeeping after cleaning
};

// In the order of the dialog's room-status list, which is not sorted: the
// position is the number a command 12 row carries.
inline constexpr RoomStatusInfo kRoomStatusCodes[] = {
    {"OOO", "out of order", "维修房", Occupancy::none, false, false},
    {"VCI", "vacant, clean, inspected", "空房，已清洁，已检查", Occupancy::vacant, true, true},
    {"VCP", "vacant, clean, not yet inspected", "空房，已清洁，未检查", Occupancy::vacant, true, false},
    {"VDI", "vacant, dirty, inspected", "空房，未清洁，已检查", Occupancy::vacant, false, true},
    {"VDP", "vacant, dirty, not yet inspected", "空房，未清洁，未检查", Occupancy::vacant, false, false},
    {"OCI", "occupied, clean, inspected", "住客房，已清洁，已检查", Occupancy::occupied, true, true},
    {"OCP", "occupied, clean, not yet inspected", "住客房，已清洁，未检查", Occupancy::occupied, true, false},
    {"ODI", "occupied, dirty, inspected", "住客房，未清洁，已检查", Occupancy::occupied, false, true},
    {"ODP", "occupied, dirty, not yet inspected", "住客房，未清洁，未检查", Occupancy::occupied, false, false},
    {"A", "the hotel's own mark, no housekeeping state", "酒店自定标记，无清洁状态", Occupancy::none, false, false},
};
inline constexpr std::size_t kRoomStatusCount = sizeof kRoomStatusCodes / sizeof kRoomStatusCodes[0];
static_assert(kRoomStatusCount == 10, "the dialog's room-status list has ten codes");

namespace detail {

constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal as whole texts; letter case ignored (ASCII) when bIgnoreCase.
constexpr bool SameText(const char* pszA, const char* pszB, bool bIgnoreCase)
{
    for (; *pszA && *pszB; ++pszA, ++pszB)
        if (bIgnoreCase ? AsciiUpper(*pszA) != AsciiUpper(*pszB) : *pszA != *pszB)
            return false;
    return *pszA == *pszB;
}

}  // namespace detail

// The position of the code whose whole text is pszText (letter case ignored
// when bIgnoreCase); -1 when no code is. A text that only begins a code ("O")
// is no code.
constexpr int RoomStatusPosition(const char* pszText, bool bIgnoreCase = false)
{
    if (!pszText)
        return -1;
    for (std::size_t i = 0; i < kRoomStatusCount; ++i)
        if (detail::SameText(kRoomStatusCodes[i].pszCode, pszText, bIgnoreCase))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// The wakeup year rule: a wakeup text is accepted only when it reads as a date
// and time in the years 1971 to 2037 (after the start of 1970 and before the
// end of the 32-bit time range).

inline constexpr int kWakeupFirstYear = 1971;
inline constexpr int kWakeupLastYear = 2037;

constexpr bool WakeupYearAccepted(int nYear)
{
    return nYear >= kWakeupFirstYear && nYear <= kWakeupLastYear;
}

// ---------------------------------------------------------------------------
// Tables and columns

enum class ColumnType {
    text,       // VARCHAR(nLength): nLength characters, not bytes
    byteValue,  // SMALLINT holding 0..255, NOT NULL DEFAULT 0
    integer,    // INTEGER
    serial,     // INTEGER the database assigns (identity, auto-increment)
    timestamp,  // TIMESTAMP (DATETIME on MariaDB); the new tables hold UTC
};

struct Column {
    const char* pszName;
    ColumnType type;
    int nLength;  // characters, for text; 0 otherwise
    bool bNullable;
};

struct Table {
    const char* pszName;     // phoneCtrl
    const char* pszSqlName;  // [dbo].[phoneCtrl]
    const Column* pColumns;  // in table order
    std::size_t nColumns;
};

// Text columns hold this many characters.
inline constexpr int kTextLength = 255;

namespace detail {
inline constexpr Column Text(const char* pszName, bool bNullable = true, int nLength = kTextLength)
{
    return {pszName, ColumnType::text, nLength, bNullable};
}
inline constexpr Column Byte(const char* pszName)
{
    return {pszName, ColumnType::byteValue, 0, false};
}
inline constexpr Column Time(const char* pszName, bool bNullable = true)
{
    return {pszName, ColumnType::timestamp, 0, bNullable};
}
inline constexpr Column Int(const char* pszName, bool bNullable = true)
{
    return {pszName, ColumnType::integer, 0, bNullable};
}
inline constexpr Column Serial(const char* pszName)
{
    return {pszName, ColumnType::serial, 0, false};
}
}  // namespace detail

#define TOLVANE_SCHEMA_TABLE(name)                                                                                     \
    inline constexpr char kName[] = #name;                                                                             \
    inline constexpr char kSqlName[] = "[dbo].[" #name "]";                                                            \
    inline constexpr Table kTable = {kName, kSqlName, kColumns, sizeof kColumns / sizeof kColumns[0]}

// One row per extension. The desk reads it; the controller writes the
// status columns.
namespace phoneRoom {
inline constexpr Column kMaincode = detail::Text("Maincode", false);
inline constexpr Column kRoom = detail::Text("Room");
inline constexpr Column kCheckStatus = detail::Byte("CheckStatus");
inline constexpr Column kGradeStatus = detail::Byte("GradeStatus");
inline constexpr Column kKeyStatus = detail::Byte("KeyStatus");
inline constexpr Column kKeyword = detail::Text("Keyword");
inline constexpr Column kDNDStatus = detail::Byte("DNDStatus");
inline constexpr Column kMWStatus = detail::Byte("MWStatus");
inline constexpr Column kWakeupStatus = detail::Byte("WakeupStatus");
inline constexpr Column kWakeupTime = detail::Time("WakeupTime");
inline constexpr Column kRoomStatus = detail::Text("RoomStatus");
inline constexpr Column kInRoom = detail::Byte("InRoom");
inline constexpr Column kDateTime = detail::Time("DateTime");
inline constexpr Column kColumns[] = {kMaincode,   kRoom,      kCheckStatus, kGradeStatus,  kKeyStatus,
                                      kKeyword,    kDNDStatus, kMWStatus,    kWakeupStatus, kWakeupTime,
                                      kRoomStatus, kInRoom,    kDateTime};
TOLVANE_SCHEMA_TABLE(phoneRoom);
}  // namespace phoneRoom

// The call grades; the dialog lists their descriptions sorted as text.
namespace phoneGrade {
inline constexpr Column kPhoneGrade = detail::Byte("phoneGrade");
inline constexpr Column kDescription = detail::Text("Description");
inline constexpr Column kColumns[] = {kPhoneGrade, kDescription};
TOLVANE_SCHEMA_TABLE(phoneGrade);
}  // namespace phoneGrade

// The command queue: desks append queued rows, the controller moves their
// states (process, reserve1, reserve2).
namespace phoneCtrl {
inline constexpr Column kSerialNo = detail::Serial("serialNo");
inline constexpr Column kMaincode = detail::Text("maincode");
inline constexpr Column kCommand = detail::Byte("command");
inline constexpr Column kProcess = detail::Byte("process");
inline constexpr Column kNewStatus = detail::Byte("newStatus");
inline constexpr Column kToMaincode = detail::Text("toMaincode");
inline constexpr Column kComment = detail::Text("comment");
inline constexpr Column kOperator = detail::Text("operator");
inline constexpr Column kReserve1 = detail::Text("reserve1");  // the controller's reason for the state
inline constexpr Column kReserve2 = detail::Text("reserve2");  // the time of the last state change, UTC ISO 8601
inline constexpr Column kColumns[] = {kSerialNo,   kMaincode, kCommand,  kProcess,  kNewStatus,
                                      kToMaincode, kComment,  kOperator, kReserve1, kReserve2};
TOLVANE_SCHEMA_TABLE(phoneCtrl);
}  // namespace phoneCtrl

// Operators' pass words as argon2id hashes; never a pass word in the clear.
namespace phoneOperator {
inline constexpr Column kOperator = detail::Text("operator", false);
inline constexpr Column kPassHash = detail::Text("passHash", false);
inline constexpr Column kColumns[] = {kOperator, kPassHash};
TOLVANE_SCHEMA_TABLE(phoneOperator);
}  // namespace phoneOperator

// One row per running controller (linkName: its controller_name, by default
// <hostname>:<pid>).
namespace phoneLink {
inline constexpr Column kLinkName = detail::Text("linkName", false);
inline constexpr Column kState = detail::Text("state", false, 16);
inline constexpr Column kSince = detail::Time("since", false);
inline constexpr Column kPeer = detail::Text("peer");  // address:port
inline constexpr Column kLastIn = detail::Text("lastIn");
inline constexpr Column kLastInAt = detail::Time("lastInAt");
inline constexpr Column kLastOut = detail::Text("lastOut");
inline constexpr Column kLastOutAt = detail::Time("lastOutAt");
inline constexpr Column kLastError = detail::Text("lastError");
inline constexpr Column kHeartbeat = detail::Time("heartbeat", false);
inline constexpr Column kColumns[] = {kLinkName, kState,   kSince,     kPeer,      kLastIn,
                                      kLastInAt, kLastOut, kLastOutAt, kLastError, kHeartbeat};
TOLVANE_SCHEMA_TABLE(phoneLink);

// Values of state.
inline constexpr char kStarting[] = "starting";
inline constexpr char kUp[] = "up";
inline constexpr char kDown[] = "down";

// A controller renews its heartbeat this often; one older than kGoneAfterS
// seconds belongs to a controller that is gone.
inline constexpr int kHeartbeatEveryS = 5;
inline constexpr int kGoneAfterS = 30;
}  // namespace phoneLink

// One row per event, unique by alertKey, so that several controllers raising
// the same event insert one row.
namespace phoneAlert {
inline constexpr Column kAlertNo = detail::Serial("alertNo");
inline constexpr Column kAlertKey = detail::Text("alertKey", false);
inline constexpr Column kKind = detail::Text("kind", false, 32);
inline constexpr Column kMaincode = detail::Text("maincode");
inline constexpr Column kSerialNo = detail::Int("serialNo");
inline constexpr Column kText = detail::Text("text", false);
inline constexpr Column kRaisedAt = detail::Time("raisedAt", false);
inline constexpr Column kAckOperator = detail::Text("ackOperator");
inline constexpr Column kAckAt = detail::Time("ackAt");
inline constexpr Column kColumns[] = {kAlertNo, kAlertKey, kKind,        kMaincode, kSerialNo,
                                      kText,    kRaisedAt, kAckOperator, kAckAt};
TOLVANE_SCHEMA_TABLE(phoneAlert);

// Values of kind. The keys: row-failed:<serialNo>, wakeup-overdue:<serialNo>,
// link-down:<linkName>:<downSince ISO>, link-back:<linkName>:<upSince ISO>.
inline constexpr char kWakeupNotAnswered[] = "wakeup-not-answered";
inline constexpr char kWakeupBusy[] = "wakeup-busy";
inline constexpr char kWakeupOverdue[] = "wakeup-overdue";
inline constexpr char kRowFailed[] = "row-failed";
inline constexpr char kLinkDown[] = "link-down";
inline constexpr char kLinkBack[] = "link-back";
inline constexpr const char* kKinds[] = {kWakeupNotAnswered, kWakeupBusy, kWakeupOverdue,
                                         kRowFailed,         kLinkDown,   kLinkBack};
}  // namespace phoneAlert

// Postings from the exchange, unique by posting number.
namespace phoneCharge {
inline constexpr Column kChargeNo = detail::Serial("chargeNo");
inline constexpr Column kPostingNo = detail::Text("postingNo", false, 32);
inline constexpr Column kMaincode = detail::Text("maincode", false);
inline constexpr Column kAmount = detail::Text("amount", true, 32);  // as sent, in minor units
inline constexpr Column kPostedAt = detail::Time("postedAt");
inline constexpr Column kRaw = detail::Text("raw", false);  // the record's fields as received, UTF-8
inline constexpr Column kReceivedAt = detail::Time("receivedAt", false);
inline constexpr Column kColumns[] = {kChargeNo, kPostingNo, kMaincode, kAmount, kPostedAt, kRaw, kReceivedAt};
TOLVANE_SCHEMA_TABLE(phoneCharge);
}  // namespace phoneCharge

// Finished queue rows moved out of phoneCtrl: the same columns, serialNo a
// plain key kept from the queue.
namespace phoneCtrlArchive {
inline constexpr Column kSerialNo = {"serialNo", ColumnType::integer, 0, false};
inline constexpr Column kColumns[] = {kSerialNo,           phoneCtrl::kMaincode,  phoneCtrl::kCommand,
                                      phoneCtrl::kProcess, phoneCtrl::kNewStatus, phoneCtrl::kToMaincode,
                                      phoneCtrl::kComment, phoneCtrl::kOperator,  phoneCtrl::kReserve1,
                                      phoneCtrl::kReserve2};
TOLVANE_SCHEMA_TABLE(phoneCtrlArchive);
}  // namespace phoneCtrlArchive

// Which database login inserted each queue row, and when (UTC); written by
// the database itself, an insert trigger on phoneCtrl, on the server engines.
namespace phoneCtrlAudit {
inline constexpr Column kSerialNo = {"serialNo", ColumnType::integer, 0, false};
inline constexpr Column kDbLogin = detail::Text("dbLogin", false);
inline constexpr Column kInsertedAt = detail::Time("insertedAt", false);
inline constexpr Column kColumns[] = {kSerialNo, kDbLogin, kInsertedAt};
TOLVANE_SCHEMA_TABLE(phoneCtrlAudit);
}  // namespace phoneCtrlAudit

#undef TOLVANE_SCHEMA_TABLE

// The desk's four tables, which keep their shapes, and the tables beside
// them, in the order phonedb creates them.
inline constexpr const Table* kDeskTables[] = {&phoneRoom::kTable, &phoneGrade::kTable, &phoneCtrl::kTable,
                                               &phoneOperator::kTable};
inline constexpr const Table* kOutcomeTables[] = {&phoneLink::kTable, &phoneAlert::kTable, &phoneCharge::kTable,
                                                  &phoneCtrlArchive::kTable, &phoneCtrlAudit::kTable};

}  // namespace tolvane::schema
