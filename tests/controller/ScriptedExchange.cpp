/*
 * Plays the far end of a FIAS link on loopback TCP, one step at a time as a test directs. A test
 * accepts a connection, runs the link start, then sends bodies and reads replies until it cuts or
 * closes the link. Reading goes through Next, which WaitFor and Cut call in a loop; it logs the
 * bodies and drops the connection when the link fails, and the null connection ends those loops.
 * ProbeFrom stands apart, using a plain client socket of its own.
 */
#include "tests/controller/ScriptedExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ctltest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::string Now(const char* type)
{
    return std::string(type) + "|DA" + fias::DateNow() + "|TI" + fias::TimeNow() + "|";
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ShippedRecords()
{
    // Tags are two characters each with nothing between them: "RNDATI" is RN, DA and TI, and Start
    // sends that entry as "LR|RIWR|FLRNDATI|".
    static const std::vector<std::pair<std::string, std::string>> records = {
        {"GI", "RNG#GNGSSFDATI"}, {"GO", "RNG#GSDATI"}, {"GC", "RNROG#GNDATI"}, {"RE", "RNCSDNMLRS"}, {"WR", "RNDATI"},
        {"WC", "RNDATI"},         {"WA", "RNDATIAS"},   {"XL", "RNMIMTDATI"},   {"DR", "DATI"},       {"DS", "DATI"},
        {"DE", "DATI"},           {"PS", "RNP#TADATI"}, {"PA", "RNP#ASDATI"},
    };
    return records;
}

ScriptedExchange::ScriptedExchange() : m_listener({"127.0.0.1", 0})
{
}

ScriptedExchange::~ScriptedExchange() = default;

void ScriptedExchange::SetReceiveBuffer(int nBytes)
{
    // Set on the listening socket because accepted sockets inherit it, and the TCP window is
    // already being negotiated before Accept returns.
    setsockopt(m_listener.Fd(), SOL_SOCKET, SO_RCVBUF, &nBytes, sizeof nBytes);
}

bool ScriptedExchange::Accept(milliseconds timeout)
{
    m_pConn = m_listener.Accept(timeout);
    // Only the current link's log starts afresh; m_all keeps growing across links. A timeout also
    // leaves no connection and an empty log.
    m_thisLink.clear();
    return m_pConn != nullptr;
}

bool ScriptedExchange::Start(StartOrder order, const std::vector<std::pair<std::string, std::string>>& records)
{
    auto describe = [&] {
        Send("LD|V#1.0|IFPB|DA" + fias::DateNow() + "|TI" + fias::TimeNow() + "|");
        for (const auto& [type, fields] : records)
            Send("LR|RI" + type + "|FL" + fields + "|");
    };
    if (order == StartOrder::WaitsForLa) {
        Send(Now("LS"));
        describe();
        // The order matters: WaitFor reads past bodies that do not match, so waiting for LA first
        // would swallow the LS.
        return WaitFor("LS|").has_value() && WaitFor("LA|").has_value();
    }
    if (!WaitFor("LS|"))
        return false;
    describe();
    if (order == StartOrder::AnswersLs) {
        Send(Now("LA"));
        return WaitFor("LA|").has_value();
    }
    return WaitFor("LA|").has_value();
}

void ScriptedExchange::Send(const std::string& body)
{
    if (!m_pConn)
        return;
    const std::string frame = "\x02" + body + "\x03";
    size_t done = 0;
    while (done < frame.size()) {
        // One call may take only part of the frame, so the loop goes on from the bytes already
        // accepted.
        ssize_t n = ::send(m_pConn->Fd(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        pollfd p{m_pConn->Fd(), POLLOUT, 0};
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        ::poll(&p, 1, 100);
    }
}

std::optional<std::string> ScriptedExchange::Next(milliseconds timeout)
{
    if (!m_pConn)
        return std::nullopt;
    try {
        std::optional<fias::Received> got = m_pConn->Receive(timeout);
        if (!got)
            return std::nullopt;
        m_all.push_back(got->body);
        m_thisLink.push_back(got->body);
        return got->body;
    } catch (const fias::LinkError&) {
        // A failed link becomes a null connection, which Closed() reports and later calls check
        // for.
        m_pConn.reset();
        return std::nullopt;
    }
}

std::optional<std::string> ScriptedExchange::WaitFor(const std::string& prefix, milliseconds timeout)
{
    // One deadline covers all the bodies read here, so a stream of other records cannot extend the
    // wait. Those skipped stay in All() and ThisLink().
    auto deadline = Clock::now() + timeout;
    while (m_pConn) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        std::optional<std::string> body = Next(left);
        if (body && body->rfind(prefix, 0) == 0)
            return body;
    }
    return std::nullopt;
}

void ScriptedExchange::Cut(milliseconds timeout)
{
    if (!m_pConn)
        return;
    m_pConn->ShutdownWrite();
    auto deadline = Clock::now() + timeout;
    // Short waits let the deadline be checked between reads; the loop ends sooner when Next sees
    // the link close.
    while (m_pConn && Clock::now() < deadline)
        Next(milliseconds(50));
    m_pConn.reset();
}

void ScriptedExchange::Close()
{
    m_pConn.reset();
}

Probe ProbeFrom(const std::string& source, int nPort, const std::string& send, milliseconds timeout)
{
    Probe probe;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(nPort));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // The source port stays 0, so the system picks one. A failed bind or connect returns the probe
    // with bConnected false.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return probe;
    }
    probe.bConnected = true;
    ssize_t nSent = ::send(fd, send.data(), send.size(), MSG_NOSIGNAL);
    (void)nSent;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[512];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // An orderly close (0) and an error such as a reset (-1) both count as closed; running out
        // of time leaves the flag false.
        if (n <= 0) {
            probe.bClosedOnIt = true;
            break;
        }
        probe.read.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return probe;
}

}  // namespace ctltest
