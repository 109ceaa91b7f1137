// The phoneCtrl queue as the controller works it, and the phoneRoom rows it
// keeps up to date.
//
// The life of a row, in the process column:
//   1 queued     written by the desk
//   2 sent       its records were written and the exchange's TCP
//                acknowledged them (final, or waiting for a wakeup answer)
//   3 confirmed  the exchange answered it (a wakeup answer OK)
//   4 failed     it could not be carried out; reserve1 says why
// reserve2 holds the time of the last change, in UTC ("2026-05-06T14:30:00Z").
//
// Claiming: a batch is claimed inside one transaction that lasts until its
// records are on the link and the exchange's TCP has acknowledged them, and
// then commits the new states with what phoneRoom holds. On PostgreSQL and
// MariaDB the claim locks its rows with FOR UPDATE SKIP LOCKED, so that
// several controllers on one database never take the same row; on SQLite
// the claim first takes the database's write lock, so one controller claims
// at a time. A controller that dies before committing leaves its rows
// queued: they are sent again after a restart.
#pragma once

#include "CommandMap.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <schema/PhoneTables.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phonectl {

// The row states, as every program names them.
using tolvane::schema::kConfirmed;
using tolvane::schema::kFailed;
using tolvane::schema::kQueued;
using tolvane::schema::kSent;

enum class EngineKind { SQLite, PostgreSQL, MariaDB };

// The engine behind a DBMS name as the driver reports it; throws
// std::runtime_error for one the controller does not know.
EngineKind EngineOf(const std::string& dbmsName);

// The right a statement needs, in words ("UPDATE right on phoneCtrl"), for
// a message; empty when it cannot be told.
std::string RightFor(const std::string& sql);
// True when e says the login lacks a right.
bool IsPermissionDenied(const CDBException& e);

class CPhoneQueue {
public:
    // db is open; the queue reads and writes through it.
    explicit CPhoneQueue(CDatabase& db);

    EngineKind Engine() const { return m_engine; }

    // Begins a transaction and claims up to nRows queued rows, oldest first.
    // Returns the rows this controller may send now, in serialNo order:
    // for each extension only rows that no earlier queued row of the same
    // extension (claimed by another controller) precedes.
    std::vector<QueuedRow> Claim(int nRows);
    void Commit();
    void Rollback();

    // Within a claim, or on their own. Several rows at once, in as few
    // statements as it takes; every value goes as a bound parameter.
    // finished: rows of the same claim that this transaction gave another
    // state already (they are left as they are).
    void MarkSent(const std::vector<long>& serialNos, const std::vector<long>& finished = {});
    void MarkFailed(long nSerialNo, const std::string& reason);
    void MarkFailed(const std::vector<std::pair<long, std::string>>& rowsAndReasons);
    void Apply(const RoomChange& change);
    // The changes as if applied one after another: for each extension and
    // column the last value given, each written once (one prepared
    // statement for up to 100 extensions).
    void ApplyInOrder(const std::vector<RoomChange>& changes);
    std::optional<RoomState> Room(const std::string& maincode);
    // The rows of several extensions at once; an extension without a row
    // is missing from the map.
    std::map<std::string, RoomState> Rooms(const std::vector<std::string>& maincodes);

    // Every checked-in extension, in Maincode order, each once.
    std::vector<RoomState> CheckedIn();
    // The extension whose phoneRoom.Room is room; nullopt when none.
    std::optional<std::string> MaincodeOfRoom(const std::string& room);
    // Rooms (phoneRoom.Room) that more than one extension holds, or that an
    // extension lacks ("" for those): the link cannot tell them apart.
    std::vector<std::string> AmbiguousRooms();

    // The rows that begin a stay, sent or confirmed, with a serialNo from
    // nFrom up to (without) nBefore, in serialNo order: check-ins and moves.
    std::vector<QueuedRow> StayRowsBetween(long nFrom, long nBefore);
    // The oldest row still queued at the last claim (0: none): every row
    // below it is done with, and no row below it changes state any more.
    long OldestQueued() const { return m_nOldestQueued; }

    // What a wakeup answer did.
    struct WakeupOutcome {
        long nRow = 0;           // the sent row it answered; 0: none
        bool bRoomOnly = false;  // no row, but the extension's stored wakeup
        std::string reason;      // as reserve1 holds it
    };
    // A wakeup answer for ext at date and time (the WA's DA and TI, empty
    // when it gave none) with answer status AS (see the table in the
    // source). It moves the newest sent wakeup row of that extension for
    // that time, or, when no row matches, phoneRoom alone when its stored
    // wakeup is that time; a match of neither changes nothing.
    WakeupOutcome AnswerWakeup(const std::string& ext, const std::string& date, const std::string& time,
                               const std::string& answer);

    // A wakeup set (time) or cleared (nullopt) from the room phone.
    void SetWakeupFromRoom(const std::string& ext, const std::optional<std::string>& timestamp);

    // A posting from the exchange; false when one with the same postingNo
    // is stored already (nothing is written then).
    struct Charge {
        std::string postingNo, maincode, amount, postedAt, raw;  // postedAt: "YYYY-MM-DD HH:MM:SS" or empty
    };
    bool StoreCharge(const Charge& charge);

private:
    void Execute(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs open, naming the right a refusal means.
    template <class F> auto Reading(const char* table, F open) -> decltype(open());
    void SetState(long nSerialNo, int nProcess, const std::string& note);
    // Runs sql (nColumns markers) once for each row of values.
    void ExecuteRows(const std::string& sql, int nColumns, const CStringArray& values,
                     const std::vector<bool>* pNulls = nullptr);

    CDatabase& m_db;
    EngineKind m_engine;
    bool m_bInTransaction = false;
    // The oldest row still queued at the last claim, this controller's or
    // another's: every row below it was done with, so what the stay book folds
    // of them holds; a row at or above it may yet be sent. 0: nothing known.
    long m_nOldestQueued = 0;
};

// The current time as reserve2 holds it.
std::string UtcStamp();

} // namespace phonectl
