// An exchange played record by record by the test, on a real TCP link on
// 127.0.0.1: the test says what it sends and reads what phonectl wrote,
// byte for byte, as an exchange's FIAS daemon sees it. It does what real
// exchanges do and nothing phonectl would like better: it never answers an
// LA once the link is up, describes itself with the LR lists exchanges
// ship, and a cut is a peer that stops sending and reads what is still on
// its way (the bytes its TCP acknowledged) before it closes.
#pragma once

#include "fias/FiasLink.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ctltest {

// How the exchange starts the link.
enum class StartOrder {
    AnswersLs,      // reads phonectl's LS, sends LD, LR..., LA; phonectl answers LA
    WaitsForLa,     // sends LS, LD, LR... at once and waits for phonectl's LA
    DescribesOnly,  // reads LS, sends LD, LR... and waits for phonectl's LA
};

// The LR lists of an exchange that takes the guest, room, wakeup and
// posting records (type, its fields run together).
const std::vector<std::pair<std::string, std::string>>& ShippedRecords();

class ScriptedExchange {
public:
    // Listens on 127.0.0.1, on a free port.
    ScriptedExchange();
    ~ScriptedExchange();

    int Port() const { return m_listener.Port(); }
    // The receive buffer of the links accepted from now on: a small one
    // fills while the exchange reads nothing, and the rest of what phonectl
    // writes stays unacknowledged.
    void SetReceiveBuffer(int nBytes);
    // Takes phonectl's connection; false when none came within timeout.
    bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The link start; false when phonectl did not do its part in time.
    bool Start(StartOrder order = StartOrder::AnswersLs,
               const std::vector<std::pair<std::string, std::string>>& records = ShippedRecords());

    // Sends the body framed, its bytes as given.
    void Send(const std::string& body);
    // The next body phonectl wrote, its bytes as they came; nullopt when
    // none came within timeout or the link closed.
    std::optional<std::string> Next(std::chrono::milliseconds timeout);
    // Reads until a body that starts with prefix; nullopt on timeout.
    std::optional<std::string> WaitFor(const std::string& prefix,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every body read on every link so far, in order.
    const std::vector<std::string>& All() const { return m_all; }
    // The bodies read on the current link.
    const std::vector<std::string>& ThisLink() const { return m_thisLink; }

    // The link goes away: the exchange sends nothing more (FIN), reads what
    // phonectl still sends until it closes (at most timeout), then closes.
    void Cut(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes at once.
    void Close();
    bool Closed() const { return !m_pConn; }

private:
    fias::Listener m_listener;
    std::unique_ptr<fias::Connection> m_pConn;
    std::vector<std::string> m_all;
    std::vector<std::string> m_thisLink;
};

// A client from a given source address on 127.0.0.0/8: what it can read
// within timeout after connecting and sending bytes (empty when the link
// was closed on it unread), and whether it was closed.
struct Probe {
    bool bConnected = false;
    bool bClosedOnIt = false;
    std::string read;
};
Probe ProbeFrom(const std::string& source, int nPort, const std::string& send,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace ctltest
