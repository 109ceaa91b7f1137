// COutcomes: what the controller learns, written where a person sees it.
//
// It keeps this controller's row of phoneLink (state, since, peer, the last
// record in and out, the last error, a heartbeat every 5 s), raises the
// alerts of phoneAlert, and tells systemd how the service is (READY=1, a
// STATUS= line, the watchdog).
//
// Alerts, each raised once however many controllers watch the same queue:
// every alert has a key naming its event, the key is unique in the table,
// and an insert that meets the key already there is taken as done.
//   wakeup-not-answered / wakeup-busy   a wakeup row failed with the
//                                       exchange's final answer NR / BY
//   row-failed                          any other row that failed
//   wakeup-overdue                      a wakeup sent, its time passed by
//                                       wakeup_overdue_min, no final answer
//   link-down                           this controller's link not up for
//                                       link_alert_s seconds
//   link-back                           the link up again after a link-down
//
// The queue is watched by scanning, on the index (process, serialNo), only
// the rows that may still change: from the oldest queued row or sent wakeup
// within the newest kScanWindow rows. The cost of a scan does not grow with
// the queue's history.
//
// The work runs on a thread of its own with a connection of its own, so that
// a slow or stopped database never holds the link; the controller's loop
// only reports what happens (cheap calls, safe from any thread).
#pragma once

#include <afx/db/CDatabase.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace phonectl {

struct OutcomeSettings {
    std::string connect;         // holds the password: never logged
    std::string linkName;        // controller_name; empty: <hostname>:<pid>
    int nLinkAlertS = 60;        // link_alert_s
    int nWakeupOverdueMin = 10;  // wakeup_overdue_min
};

// <hostname>:<pid>, the name of a controller given none.
std::string DefaultControllerName();

// A record's text for phoneLink: control characters and backslashes as
// \xNN, at most 255 characters (an ellipsis marks a cut).
std::string EscapedRecordText(const std::string& text);
// At most nMax characters of UTF-8 text, cut between characters, with an
// ellipsis where it was cut.
std::string ClippedText(const std::string& text, size_t nMax = 255);

class COutcomes {
public:
    using Log = std::function<void(const std::string&)>;
    COutcomes(OutcomeSettings settings, Log log);
    // Stops the thread when it runs; the link row is left "down".
    ~COutcomes();
    COutcomes(const COutcomes&) = delete;
    COutcomes& operator=(const COutcomes&) = delete;

    const std::string& LinkName() const { return m_settings.linkName; }

    // Starts the thread and says READY=1 to systemd.
    void Start();
    // Writes the row "down" ("stopped") and ends the thread; STOPPING=1.
    void Stop();

    // What the controller's loop reports.
    void LinkUp(const std::string& peer);
    void LinkDown(const std::string& why);
    void RecordIn(const std::string& text);
    void RecordOut(const std::string& text);
    void Error(const std::string& text);
    // The loop is alive: pets the watchdog and logs what the thread has to
    // say, on the caller's thread. Call it at least every few seconds.
    void Tick();

    // One round of the thread's work at time now (UTC seconds): connects
    // when needed, writes the link row when due, raises what is due, updates
    // STATUS=. Failures are logged once per change and tried again next
    // round. Tests call it directly instead of starting the thread.
    void RunOnce(std::time_t now);

    // The STATUS= text of the last round ("link up with 10.0.0.5:5010, 3 rows waiting").
    std::string StatusLine() const;

private:
    struct LinkView {
        std::string state;
        std::time_t since = 0;
        std::string peer, lastIn, lastOut, lastError;
        std::time_t lastInAt = 0, lastOutAt = 0;
    };
    void Work();
    void Connect();
    void WriteLink(const LinkView& link, std::time_t now, bool bFirst);
    void CheckLink(const LinkView& link, std::time_t now);
    void ScanQueue(std::time_t now);
    long WaitingRows();
    // Inserts one alert; true when it is in the table (inserted now or before).
    bool Raise(const std::string& key, const std::string& kind, const std::string& maincode, long nSerialNo,
               const std::string& text, std::time_t now);
    std::string Stamp(std::time_t t) const;
    void Notify(const std::string& message);
    void Say(const std::string& line);

    OutcomeSettings m_settings;
    Log m_log;

    // Reported by the controller's loop, read by the thread.
    mutable std::mutex m_mutex;
    LinkView m_link;
    bool m_bLinkChanged = true;
    std::time_t m_loopAlive = 0;
    std::string m_status;
    std::vector<std::string> m_said;  // the thread's log lines, until Tick logs them
    std::atomic<bool> m_bThreaded{false};

    // The thread's own.
    CDatabase m_db;
    bool m_bPostgres = false;
    bool m_bRowWritten = false;
    std::time_t m_lastWrite = 0;
    std::time_t m_downAlertedSince = -1;  // since of the down period alerted
    std::string m_downAlertText;
    long m_nFloor = -1;       // rows at or below are finished
    std::set<long> m_raised;  // serialNos above the floor already alerted
    std::set<long> m_overdueRaised;
    std::string m_lastProblem;
    std::time_t m_nextConnect = 0;

    std::thread m_thread;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::chrono::steady_clock::time_point m_lastWatchdog{};
};

}  // namespace phonectl
