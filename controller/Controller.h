// CController: the phone-switch controller's work. It keeps the FIAS link
// to the exchange up (waiting for it or connecting out, again after every
// drop), carries the queued phoneCtrl rows out over it batch by batch, and
// writes what the exchange reports back into phoneCtrl and phoneRoom.
#pragma once

#include "CommandMap.h"
#include "Config.h"
#include "PhoneQueue.h"
#include "FiasLink.h"

#include <afx/db/CDatabase.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace phonectl {

class CController {
public:
    CController(ControllerConfig config, std::function<void(const std::string&)> log);
    ~CController();

    // Runs until stop becomes true; the record in flight is finished, its
    // batch committed, and the link ended with LE. Returns the exit status.
    int Run(const std::atomic<bool>& stop);

private:
    using Clock = std::chrono::steady_clock;

    bool OpenDatabase(const std::atomic<bool>& stop);
    bool EstablishLink(const std::atomic<bool>& stop);
    void EndLink(const std::string& why);
    // Sends and logs the record (but for LA), the log line led by who.
    void Send(const fias::Record& record, const std::string& who = "");
    // The next record within timeout, logged; nullopt when none came. An
    // unreadable record is logged and comes back without its record.
    std::optional<fias::Received> Receive(std::chrono::milliseconds timeout);
    // Takes the link's own records at once and keeps the others for later.
    void TakeOrKeep(const fias::Record& record);
    // Reads records for up to timeout and handles them at once.
    void Pump(std::chrono::milliseconds timeout);
    // Reads what is there without waiting; keeps it for after the batch.
    void Collect();
    // One batch: claims, sends, waits for the exchange's acknowledgement,
    // commits. Returns the number of rows done.
    int RunBatch(const std::atomic<bool>& stop);
    void AwaitAcknowledgement();
    void KeepAlive();
    // A record from the exchange, outside a batch.
    void Dispatch(const fias::Record& record);
    bool TakeLinkRecord(const fias::Record& record);
    void HandlePending();
    void OnRoomReport(const fias::Record& record);
    void OnWakeupAnswer(const fias::Record& record);
    void OnResyncRequest();
    void Log(const std::string& line) { m_log(line); }

    ControllerConfig m_config;
    std::function<void(const std::string&)> m_log;
    CDatabase m_db;
    std::unique_ptr<CPhoneQueue> m_pQueue;
    std::unique_ptr<fias::Listener> m_pListener;
    std::unique_ptr<fias::Connection> m_pLink;
    LinkCapabilities m_caps;
    int m_nOutstandingAlive = 0;
    Clock::time_point m_aliveDeadline{};
    Clock::time_point m_lastSent{};
    bool m_bExchangeEnding = false;  // the exchange sent LE
    std::deque<fias::Record> m_pending;
    bool m_bWaitingLogged = false;
};

} // namespace phonectl
