/*
 * Carries framed records over TCP sockets, for both the listening and the connecting side.
 * Outgoing records are encoded and framed, then written by SendEncoded, which waits, or SendNow,
 * which does not; both add to the written count that SampleAcknowledged compares with the kernel's
 * send queue. Incoming bytes go from Fill into the framer, and TakeBuffered takes one body at a
 * time out of it, decodes it and parses it. The sockets are non-blocking, so waiting is done in
 * poll, against a deadline where a call may have to wait more than once.
 */
#include "FiasLink.h"

#include "FiasText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fias {

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Rounds down to whole milliseconds and never goes negative, since poll takes a negative timeout
// as "wait for ever". With less than a millisecond left it already gives 0.
int MillisLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

sockaddr_in Resolve(const Endpoint& at)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(at.port));
    // A dotted address needs no lookup; only other names go to getaddrinfo, of whose results the
    // first IPv4 address is used.
    if (inet_pton(AF_INET, at.host.c_str(), &addr.sin_addr) == 1)
        return addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    int rc = getaddrinfo(at.host.c_str(), nullptr, &hints, &pList);
    if (rc != 0 || !pList)
        throw LinkError("cannot resolve " + at.host + ": " + gai_strerror(rc));
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(pList->ai_addr)->sin_addr;
    freeaddrinfo(pList);
    return addr;
}

std::string PeerName(const sockaddr_in& addr)
{
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

void SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Endpoint ParseEndpoint(const std::string& text)
{
    size_t colon = text.rfind(':');
    // The last colon splits the text, and both sides must hold something: ":5010" and "host:" are
    // refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw std::invalid_argument("'" + text + "' is not HOST:PORT");
    Endpoint at;
    at.host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(port, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoi stops at the first character that is no digit, so "50x" gives 50 with used at 2 of 3
    // and is refused here. Text with no number, or one too large for int, arrives with value still
    // -1.
    if (used != port.size() || value < 0 || value > 65535)
        throw std::invalid_argument("'" + port + "' is not a port number (0 to 65535)");
    at.port = value;
    return at;
}

bool IsLoopback(const std::string& host)
{
    // No name is looked up: any other host name gives false, even one that resolves to 127.0.0.1.
    if (host == "localhost")
        return true;
    in_addr addr{};
    return inet_pton(AF_INET, host.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

bool AddressRange::Contains(std::uint32_t nAddress) const
{
    std::uint32_t mask = nPrefix == 0 ? 0 : ~std::uint32_t(0) << (32 - nPrefix);
    return (nAddress & mask) == (nNetwork & mask);
}

std::string AddressRange::ToString() const
{
    in_addr addr{};
    addr.s_addr = htonl(nNetwork);
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return std::string(text) + (nPrefix == 32 ? "" : "/" + std::to_string(nPrefix));
}

AddressRange ParseAddressRange(const std::string& text)
{
    AddressRange range;
    std::string address = text;
    size_t slash = text.find('/');
    if (slash != std::string::npos) {
        address = text.substr(0, slash);
        const std::string prefix = text.substr(slash + 1);
        // The checks run in this order so that stoi sees only one or two digits and can neither
        // fail nor overflow.
        if (prefix.empty() || prefix.size() > 2 || prefix.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(prefix) > 32)
            throw std::invalid_argument("'" + text + "': the prefix after / is a number from 0 to 32");
        range.nPrefix = std::stoi(prefix);
    }
    in_addr addr{};
    if (inet_pton(AF_INET, address.c_str(), &addr) != 1)
        throw std::invalid_argument("'" + text + "' is not an IPv4 address (ADDRESS or ADDRESS/PREFIX)");
    range.nNetwork = ntohl(addr.s_addr);
    return range;
}

Connection::Connection(int fd, std::string peer, std::uint32_t nPeerAddress)
    : m_fd(fd), m_peer(std::move(peer)), m_nPeerAddress(nPeerAddress)
{
    // Fill reads until the socket has no more and SendEncoded counts on EAGAIN to reach its
    // timeout; on a blocking socket both could hang.
    SetNonBlocking(m_fd);
    int one = 1;
    // Turns off Nagle's algorithm, so that a short record does not wait for the acknowledgement of
    // an earlier one.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Connection::~Connection()
{
    Close();
}

void Connection::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the link closed, so that a second Close, such as the destructor's, cannot close a
        // descriptor number the system has since given to something else.
        m_fd = -1;
    }
}

// Only the sending direction ends. The descriptor stays open, which lets Drain go on receiving.
void Connection::ShutdownWrite()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void Connection::SetKeepAlive(std::chrono::seconds idle)
{
    if (m_fd < 0)
        return;
    int one = 1;
    int nIdle = static_cast<int>(std::max<long long>(1, idle.count()));
    // With idle at 30 seconds, probes follow every 10 seconds and the third unanswered one ends
    // the link, about 60 seconds after the last sign of the peer; the user timeout is then (30 +
    // 10 * 3) * 1000 = 60000 ms. The lower bound of 1 is there because the socket options refuse
    // 0.
    int nInterval = std::max(1, nIdle / 3);
    int nProbes = 3;
    // Unacknowledged data: the same bound as silence.
    unsigned int nUserTimeout = static_cast<unsigned int>((nIdle + nInterval * nProbes) * 1000);
    setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPIDLE, &nIdle, sizeof nIdle);
    setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPINTVL, &nInterval, sizeof nInterval);
    setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPCNT, &nProbes, sizeof nProbes);
    setsockopt(m_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &nUserTimeout, sizeof nUserTimeout);
}

std::uint64_t Connection::SampleAcknowledged()
{
    int nQueued = 0;
    // After 1000 bytes written with 300 still queued, 700 are acknowledged. The comparison with
    // m_nWritten keeps the unsigned subtraction from wrapping round, and the max keeps the count
    // from ever going back.
    if (m_fd >= 0 && ::ioctl(m_fd, SIOCOUTQ, &nQueued) == 0 && nQueued >= 0 &&
        static_cast<std::uint64_t>(nQueued) <= m_nWritten)
        m_nAcknowledged = std::max(m_nAcknowledged, m_nWritten - static_cast<std::uint64_t>(nQueued));
    return m_nAcknowledged;
}

std::string Connection::Encoded(const Record& record) const
{
    // Without a codec the values go as the bytes they are; with one (UTF-8
    // too) each is converted and checked, and a text of other bytes named.
    if (!m_pCodec)
        return record.Frame();
    const TextCodec& codec = *m_pCodec;
    Record encoded(record.Type());
    for (const Field& field : record.Fields()) {
        std::string value = codec.ToWire(field.value);
        // The check has to follow the conversion, since encoding can create a framing byte that
        // the UTF-8 text did not have: in GB18030 the second byte of a character may be 0x7c, the
        // same as '|'.
        if (!CanCarry(value))
            throw EncodingError("the text of " + field.tag + " holds a byte in " + codec.Name() +
                                " that the link uses to frame records");
        encoded.Add(field.tag, std::move(value));
    }
    return encoded.Frame();
}

void Connection::Send(const Record& record)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    SendEncoded(Encoded(record));
}

void Connection::SendEncoded(const std::string& frame)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    size_t done = 0;
    // Set once for the whole call, so a peer that takes a few bytes at a time does not extend the
    // wait.
    auto deadline = Clock::now() + m_writeTimeout;
    while (done < frame.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE, which becomes a
        // LinkError, where SIGPIPE would by default end the process.
        ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            m_nWritten += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            int left = MillisLeft(deadline);
            if (left == 0 || ::poll(&p, 1, left) == 0)
                throw LinkError("the exchange takes no more records (write timed out)");
            continue;
        }
        throw LinkError(SystemError("write to " + m_peer));
    }
}

std::size_t Connection::SendNow(const std::string& frames, std::size_t at)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    std::size_t done = 0;
    while (at + done < frames.size()) {
        ssize_t n = ::send(m_fd, frames.data() + at + done, frames.size() - at - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            m_nWritten += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send queue is no error here: the caller keeps the count and passes at plus that
        // count next time, which may fall in the middle of a record.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        throw LinkError(SystemError("write to " + m_peer));
    }
    return done;
}

bool Connection::Fill(std::chrono::milliseconds timeout)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (rc < 0) {
        // A signal counts as "nothing came"; Receive looks at the clock and tries again.
        if (errno == EINTR)
            return false;
        throw LinkError(SystemError("poll"));
    }
    if (rc == 0)
        return false;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_framer.Feed(buffer, static_cast<size_t>(n));
            // A read that leaves room in the buffer has most likely emptied the socket, so the
            // extra recv is spared. Anything that comes later, the peer's close included, is met
            // by the next Fill.
            if (static_cast<size_t>(n) < sizeof buffer)
                return true;
            continue;
        }
        if (n == 0)
            throw LinkError("the peer " + m_peer + " closed the link");
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throw LinkError(SystemError("read from " + m_peer));
    }
}

std::optional<Received> Connection::TakeBuffered()
{
    std::optional<std::string> body = m_framer.Next();
    if (!body)
        return std::nullopt;
    Received got;
    try {
        // The whole body is decoded before it is split into fields, so a '|' byte that is half of
        // a multi-byte character is not taken for a separator.
        got.body = m_pCodec ? m_pCodec->FromWire(*body) : *body;
    } catch (const EncodingError& e) {
        // Bytes that are no text in the encoding are escaped for the log. The record stays empty
        // and error says why; the link itself goes on.
        got.body = Escaped(*body);
        got.error = e.what();
        return got;
    }
    try {
        got.record = ParseBody(got.body);
    } catch (const ParseError& e) {
        got.error = e.what();
    }
    return got;
}

std::optional<Received> Connection::Receive(std::chrono::milliseconds timeout)
{
    // One read can bring several records, so those already in the framer are handed out before the
    // socket is looked at. This also works after the peer has closed.
    if (std::optional<Received> got = TakeBuffered())
        return got;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (!Fill(std::chrono::milliseconds(MillisLeft(deadline)))) {
            // Fill also returns false on a signal, so only the clock decides whether the time is
            // up.
            if (MillisLeft(deadline) == 0)
                return std::nullopt;
            continue;
        }
        if (std::optional<Received> got = TakeBuffered())
            return got;
        // Bytes came but no complete record yet; they stay in the framer for the next call.
        if (MillisLeft(deadline) == 0)
            return std::nullopt;
    }
}

Listener::Listener(const Endpoint& at)
{
    sockaddr_in addr = Resolve(at);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw LinkError(SystemError("socket"));
    int one = 1;
    // Lets a restarted program bind the port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0) {
        // The text is made before close, which may change errno.
        std::string reason = SystemError("listen on " + at.ToString());
        ::close(m_fd);
        m_fd = -1;
        throw LinkError(reason);
    }
    socklen_t len = sizeof addr;
    // Asks the system for the port really bound, which differs from the requested one when that
    // was 0.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_nPort = ntohs(addr.sin_port);
}

Listener::~Listener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<Connection> Listener::Accept(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    // A timeout and a failed poll both give null, so a caller can simply call again.
    if (rc <= 0)
        return nullptr;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Connection>(fd, PeerName(peer), ntohl(peer.sin_addr.s_addr));
}

std::unique_ptr<Connection> ConnectTo(const Endpoint& to, std::chrono::milliseconds timeout)
{
    sockaddr_in addr = Resolve(to);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw LinkError(SystemError("socket"));
    // Makes connect return at once with EINPROGRESS, so that poll can bound the wait by timeout
    // and not by the system's own, much longer one.
    SetNonBlocking(fd);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            // A writable socket only means that the attempt has ended; SO_ERROR tells how. The
            // result goes into errno because SystemError reads it from there.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            errno = err;
            rc = err == 0 ? 0 : -1;
        } else {
            errno = ETIMEDOUT;
            rc = -1;
        }
    }
    if (rc != 0) {
        std::string reason = SystemError("connect to " + to.ToString());
        ::close(fd);
        throw LinkError(reason);
    }
    return std::make_unique<Connection>(fd, to.ToString(), ntohl(addr.sin_addr.s_addr));
}

}  // namespace fias
