// The phoneCtrl queue as the controller works it, and the phoneRoom rows it
// keeps up to date.
//
// The life of a row, in the process column:
//   1 queued     written by the desk
//   2 sent       its records are on the link (final, or waiting for an answer)
//   3 confirmed  the exchange answered it (a wakeup answer)
//   4 failed     it could not be carried out; reserve1 says why
// reserve2 holds the time of the last change, in UTC ("2026-05-06T14:30:00Z").
//
// Claiming: a batch is claimed inside one transaction that lasts until its
// records are on the link and the exchange has acknowledged them, and then
// commits the new states with what phoneRoom holds. On PostgreSQL and
// MariaDB the claim locks its rows with FOR UPDATE SKIP LOCKED, so that
// several controllers on one database never take the same row; on SQLite
// the claim first takes the database's write lock, so one controller claims
// at a time. A controller that dies before committing leaves its rows
// queued: they are sent again after a restart.
#pragma once

#include "CommandMap.h"

#include <afx/db/CDatabase.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phonectl {

enum Process : int { kQueued = 1, kSent = 2, kConfirmed = 3, kFailed = 4 };

enum class EngineKind { SQLite, PostgreSQL, MariaDB };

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

    // Within a claim, or on their own.
    void MarkSent(long nSerialNo);
    // Several rows at once, in one statement.
    void MarkSent(const std::vector<long>& serialNos);
    void MarkFailed(long nSerialNo, const std::string& reason);
    void Apply(const RoomChange& change);
    std::optional<RoomState> Room(const std::string& maincode);
    // The rows of several extensions at once; an extension without a row
    // is missing from the map.
    std::map<std::string, RoomState> Rooms(const std::vector<std::string>& maincodes);

    // Every checked-in extension, in Maincode order.
    std::vector<RoomState> CheckedIn();

    // A wakeup answer for ext at date and time (the WA's DA and TI, empty
    // when it gave none) with answer status AS: confirms (or, refused,
    // fails) the newest sent wakeup row of that extension for that time
    // and clears the extension's wakeup state. Returns the row's serialNo,
    // 0 when no sent row matched.
    long AnswerWakeup(const std::string& ext, const std::string& date, const std::string& time,
                      const std::string& answer);

private:
    void Execute(const std::string& sql, const std::vector<std::string>& params = {});
    void SetState(long nSerialNo, int nProcess, const std::string& note);

    CDatabase& m_db;
    EngineKind m_engine;
    bool m_bInTransaction = false;
};

// The current time as reserve2 holds it.
std::string UtcStamp();

} // namespace phonectl
