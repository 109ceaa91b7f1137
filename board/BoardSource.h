// CBoardSource: what the desk board shows, read from the database in one
// refresh, and the acknowledgement of an alert.
//
// Every query of a refresh is bounded by what it shows, never by the
// queue's history: the links and alerts by their own tables (open alerts,
// and those acknowledged in the last 24 hours, on the index (ackAt,
// raisedAt)); the queue by the index (process, serialNo); the last commands
// and today's wakeups by ranges of serialNo (the key). Today's rows start at
// a floor found once a day by halving the key range on the rows' last
// change (reserve2), so that a wakeup queued yesterday for today is shown.
//
// A failed refresh (a stopped database, a lost connection) says why in the
// snapshot's problem, and the next refresh connects again.
#pragma once

#include <afx/core/PassHash.h>
#include <afx/db/CDatabase.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct LinkInfo {
    std::string name, state, peer, lastIn, lastOut, lastError;
    std::time_t since = 0, heartbeat = 0, lastInAt = 0, lastOutAt = 0;
    bool bStale = false;  // heartbeat older than 30 s: the controller is gone
};

struct AlertInfo {
    long nAlertNo = 0;
    std::string kind, maincode, text, ackOperator;
    long nSerialNo = 0;
    std::time_t raisedAt = 0, ackAt = 0;
    bool IsOpen() const { return ackAt == 0; }
};

enum class WakeupState { Queued, Sent, Retrying, Answered, NotAnswered, Busy, Refused, Overdue };

struct WakeupInfo {
    long nSerialNo = 0;
    std::string maincode, room, timeText;  // timeText: the wakeup time as the desk typed it
    std::time_t at = 0;                    // that time, local
    WakeupState state = WakeupState::Queued;
    std::string reason;
};

struct CommandRow {
    long nSerialNo = 0;
    std::string maincode, comment, toMaincode, operatorName, reason, stamp;
    int nCommand = 0, nNewStatus = 0, nProcess = 0;
};

struct QueueInfo {
    long nWaiting = 0;
    long nOldestSerial = 0;  // 0: none waiting
    long nOldestAgeS = 0;    // at least this old (counted from when the board first saw it)
};

struct Snapshot {
    std::time_t at = 0;
    std::string problem;  // not empty: the database could not be read
    std::vector<LinkInfo> links;
    QueueInfo queue;
    std::vector<AlertInfo> alerts;  // open ones first (oldest first), then acknowledged (newest first)
    std::vector<WakeupInfo> wakeups;
    std::vector<CommandRow> commands;  // newest first
    // Why the header is red: a link down or missing, a heartbeat stale, a
    // row waiting more than a minute, the database unavailable.
    std::vector<std::string> redReasons;
    bool IsRed() const { return !redReasons.empty(); }
};

// How a wakeup row stands, from its state, its reason and its time.
WakeupState WakeupStateOf(int nProcess, const std::string& reason, std::time_t at, std::time_t now, int nOverdueMin);

// The local time a wakeup text names, read as the desk reads it; -1 when
// it names none.
std::time_t WakeupTextTime(const std::string& text);

class CBoardSource {
public:
    explicit CBoardSource(std::string connect, int nOverdueMin = 10);
    ~CBoardSource();
    CBoardSource(const CBoardSource&) = delete;
    CBoardSource& operator=(const CBoardSource&) = delete;

    // Reads everything; never throws for a database failure.
    Snapshot Refresh(std::time_t now);

    enum AckResult { ackDone, ackRefused, ackAlreadyDone, ackFailed };
    // Checks the operator and pass word as the dialog does (one refusal for
    // an unknown name and a wrong pass word) and records who and when.
    // strError: the driver's text for ackFailed.
    AckResult Acknowledge(long nAlertNo, const std::string& strOperator, const CSecretString& password, std::time_t now,
                          std::string& strError);

    // The first serialNo counted as today's (for tests and the benchmark).
    long TodayFloor() const { return m_nTodayFloor; }

private:
    void EnsureOpen();
    std::string Stamp(std::time_t t) const;
    void ReadLinks(Snapshot& s, std::time_t now);
    void ReadQueue(Snapshot& s, std::time_t now);
    void ReadAlerts(Snapshot& s, std::time_t now);
    void ReadCommands(Snapshot& s);
    void ReadWakeups(Snapshot& s, std::time_t now);
    long FindTodayFloor(std::time_t now);
    void ReadRooms(std::time_t now);

    std::string m_connect;
    int m_nOverdueMin;
    std::unique_ptr<CDatabase> m_pDb;
    bool m_bPostgres = false;
    // When each key was first seen: (time, the newest serialNo then).
    std::vector<std::pair<std::time_t, long>> m_seen;
    long m_nTodayFloor = -1;
    int m_nFloorDay = -1;                        // the local day the floor was found for (yyyymmdd)
    std::map<std::string, std::string> m_rooms;  // Maincode -> Room
    std::time_t m_roomsRead = 0;
};

}  // namespace board
