// CController: the phone-switch controller's work. It keeps the FIAS link
// to the exchange up (waiting for it or connecting out, again after every
// drop), carries the queued phoneCtrl rows out over it batch by batch, and
// writes what the exchange reports back into phoneCtrl, phoneRoom and
// phoneCharge.
//
// FIAS acknowledges no data record, and an exchange answers no LA once the
// link is up; a row counts as sent when its records have been written and
// the exchange's TCP has acknowledged their bytes. Two places decide what
// happens, so that what watches the controller has one place to look:
// SetLinkState() for every change of the link's state, and Settle() for
// the outcome of every row of a batch.
#pragma once

#include "CommandMap.h"
#include "Config.h"
#include "FiasLink.h"
#include "Outcomes.h"
#include "PhoneQueue.h"
#include "StayBook.h"

#include <afx/db/CDatabase.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace phonectl {

class CController {
public:
    CController(ControllerConfig config, std::function<void(const std::string&)> log);
    ~CController();

    // Runs until stop becomes true; wakeFd (-1: none) becomes readable when
    // it does, so that a wait ends at once (a signal handler's self-pipe).
    // The record being written is finished, what the exchange acknowledged
    // is committed, and the link ended with LE. Returns the exit status: 0
    // stopped, 1 it cannot work with this database (an engine it does not
    // know, rooms that rn = room cannot tell apart).
    int Run(const std::atomic<bool>& stop, int wakeFd = -1);

private:
    using Clock = std::chrono::steady_clock;
    enum class LinkState { Down, Starting, Up };

    // One processed row of a batch, until its outcome is committed.
    struct Processed {
        QueuedRow row;
        Plan plan;
        std::uint64_t nEnd = UINT64_MAX;  // the link's Written() after its records; MAX: not written
        std::size_t nFramesEnd = 0;       // where its records end in the batch's frames
    };
    // Brings the stay book up to the batch whose last row is nBefore.
    void PrepareStays(long nBefore);

    bool Stopping() const { return m_pStop->load(); }
    // Waits up to timeout for the link to have something to read (true),
    // for the stop, or for nothing; refuses connections that come meanwhile.
    bool Wait(std::chrono::milliseconds timeout);
    void Pause(std::chrono::milliseconds duration);

    bool OpenDatabase();
    // Logs the fault, waits the back-off's next step and connects again.
    void DatabaseFault(const std::string& what);
    bool CheckRooms();

    void SetLinkState(LinkState state, const std::string& why);
    bool EstablishLink();
    std::unique_ptr<fias::Connection> TakeConnection();
    bool Allowed(const fias::Connection& conn) const;
    void RefuseWhileUp();
    bool StartLink();
    void EndLink(const std::string& why);

    // Sends and logs the record (but for LA), the log line led by who.
    void Send(const fias::Record& record, const std::string& who = "");
    // The next record without waiting, logged; nullopt when none is there.
    std::optional<fias::Received> ReceiveNow();
    // The link's own records (LS, LD, LR, LA, LE); true when record was one.
    bool TakeLinkRecord(const fias::Record& record);
    // Timers: the end of a new description, the idle heartbeat.
    void Tick();
    // Reads and handles records for up to timeout.
    void Pump(std::chrono::milliseconds timeout);
    // Reads what is there without waiting; keeps data records for later.
    void Collect();
    void HandlePending();

    int RunBatch();
    // Writes the batch's frames (processed's rows' records, one after
    // another) and notes where each written row's records end on the link;
    // a stop ends it after the row being written.
    void WriteBatch(const std::string& frames, std::vector<Processed>& processed);
    void AwaitAcknowledgement(std::chrono::milliseconds timeout);
    // Commits the outcome of the processed rows whose records the exchange
    // acknowledged, in order; returns how many.
    size_t Settle(const std::vector<Processed>& processed, std::uint64_t nAcknowledged);

    // A record from the exchange, outside a batch.
    void Dispatch(const fias::Record& record);
    std::optional<std::string> MaincodeFor(const std::string& rn);
    void OnRoomReport(const fias::Record& record);
    void OnWakeupAnswer(const fias::Record& record);
    void OnWakeupFromRoom(const fias::Record& record);
    void OnPosting(const fias::Record& record);
    void OnResyncRequest();
    void PrepareRoom(RoomState& room);
    void Log(const std::string& line) { m_log(line); }

    ControllerConfig m_config;
    std::function<void(const std::string&)> m_log;
    const std::atomic<bool>* m_pStop = nullptr;
    int m_wakeFd = -1;
    std::shared_ptr<const fias::TextCodec> m_pCodec;

    CDatabase m_db;
    std::unique_ptr<CPhoneQueue> m_pQueue;
    std::chrono::seconds m_backoff{1};

    std::unique_ptr<fias::Listener> m_pListener;
    std::unique_ptr<fias::Connection> m_pLink;
    LinkState m_linkState = LinkState::Down;
    std::unique_ptr<COutcomes> m_pOutcomes;  // the link row, the alerts, systemd
    LinkCapabilities m_caps;
    // A new description (LD, LR) being read while the link is up.
    bool m_bRedescribing = false;
    bool m_bNewDescription = false;
    LinkCapabilities m_newCaps;
    Clock::time_point m_settleAt{};
    Clock::time_point m_lastSent{};
    bool m_bExchangeEnding = false;  // the exchange sent LE
    std::deque<fias::Record> m_pending;
    // The G# of every extension's stay, kept up with the queue.
    CStayBook m_stayBook;
    bool m_bWaitingLogged = false;
};

} // namespace phonectl
