// CExchange: a simulated telephone exchange on the far end of a FIAS link,
// for tests and the demo. It plays the exchange's side: it connects to the
// front office (or waits for it), describes itself with LD and LR records,
// keeps every extension's state from the records it receives, answers
// wakeup requests with WA, and asks for a database resync with DR when it
// starts with no state. It can dial a room-status code as a maid would from
// the room phone, end or drop the link after a number of records, refuse
// a record type, and delay its wakeup answers.
//
// It runs on a thread of its own; every public call is safe from another
// thread.
#pragma once

#include "FiasLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fias {

struct ExchangeOptions {
    // Where the front office is: the exchange connects to it and connects
    // again after the link went down. Empty: listen instead.
    std::vector<Endpoint> connectTo;
    Endpoint listenAt{"127.0.0.1", 0};
    std::chrono::milliseconds reconnectDelay{200};

    // The record types the LR records describe; empty: every type the
    // exchange knows.
    std::set<std::string> describe;
    // After this many guest and room records over the life of the process,
    // the exchange ends the link once (0: never). With bAbrupt it closes
    // the stream at once, dropping whatever it had not read yet; otherwise
    // it sends LE and reads what is still on its way before closing.
    int nEndAfter = 0;
    bool bAbrupt = false;
    // Records of these types are not applied; a refused WR is answered with
    // WA|ASUR.
    std::set<std::string> refuse;
    // How long a wakeup answer waits, and what it says.
    std::chrono::milliseconds answerDelay{0};
    std::string answerStatus = "OK";
    // How long the exchange takes before it answers the front office's LA.
    // The front office commits a batch on that answer, so this paces a run
    // as a slow exchange would; the exchange reads nothing meanwhile.
    std::chrono::milliseconds aliveAnswerDelay{0};
    // Asks for a resync (DR) on the first link of the process's life.
    bool bResyncOnStart = true;
    // Writes one line per event to this function (may be empty).
    std::function<void(const std::string&)> log;
};

// What the exchange holds for one extension.
struct ExtensionState {
    bool bCheckedIn = false;
    int nClassOfService = -1;  // -1: never set
    int nDnd = 0;
    int nLamp = 0;
    int nRoomStatus = 0;       // 0: never set
    std::string wakeup;        // "YYMMDD HHMMSS", empty when none
    std::vector<std::string> messages;

    bool operator==(const ExtensionState& o) const
    {
        return bCheckedIn == o.bCheckedIn && nClassOfService == o.nClassOfService && nDnd == o.nDnd &&
               nLamp == o.nLamp && nRoomStatus == o.nRoomStatus && wakeup == o.wakeup && messages == o.messages;
    }
};

// One record as it came in: the link it came on (from 1) and its body.
struct ReceivedRecord {
    int nLink = 0;
    std::string body;
};

class CExchange {
public:
    explicit CExchange(ExchangeOptions options);
    // Ends every link (with LE) and stops the thread.
    ~CExchange();
    CExchange(const CExchange&) = delete;
    CExchange& operator=(const CExchange&) = delete;

    // The port it listens on (listening mode).
    int Port() const { return m_nPort; }

    std::map<std::string, ExtensionState> State() const;
    std::vector<ReceivedRecord> Records() const;
    // Links that completed their start, and how many are up now.
    int LinksStarted() const;
    int LinksUp() const;
    int ResyncsDone() const;

    // Sends RE|RN ext|RS code| on every link, as the room phone does when a
    // maid dials a room-status code.
    void Dial(const std::string& ext, int nRoomStatus);
    // Sends DR on every link.
    void RequestResync();
    // Ends every link now: LE, or a plain close when abrupt.
    void EndLinks(bool bAbrupt);

    // Waits up to timeout for pred (which may call the other members); true if it held.
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;

private:
    struct Link;
    void Run();
    void StartLink(std::unique_ptr<Connection> conn);
    void Handle(Link& link, const Received& got);
    void Apply(const Record& record);
    void Send(Link& link, const Record& record);
    void Log(const std::string& line);
    void EndLink(Link& link, bool bAbrupt);

    ExchangeOptions m_options;
    std::unique_ptr<Listener> m_pListener;
    int m_nPort = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, ExtensionState> m_state;
    std::vector<ReceivedRecord> m_records;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<std::function<void()>> m_posted;
    int m_nLinksStarted = 0;
    int m_nDataRecords = 0;
    int m_nResyncs = 0;
    bool m_bEnded = false;     // the one planned end has happened
    bool m_bAskedResync = false;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace fias
