#include "FiasLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fias {

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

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

} // namespace

Endpoint ParseEndpoint(const std::string& text)
{
    size_t colon = text.rfind(':');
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
    if (used != port.size() || value < 0 || value > 65535)
        throw std::invalid_argument("'" + port + "' is not a port number (0 to 65535)");
    at.port = value;
    return at;
}

Connection::Connection(int fd, std::string peer) : m_fd(fd), m_peer(std::move(peer))
{
    SetNonBlocking(m_fd);
    int one = 1;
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
        m_fd = -1;
    }
}

void Connection::ShutdownWrite()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void Connection::Send(const Record& record)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    const std::string frame = record.Frame();
    size_t done = 0;
    auto deadline = Clock::now() + m_writeTimeout;
    while (done < frame.size()) {
        ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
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

bool Connection::Fill(std::chrono::milliseconds timeout)
{
    if (m_fd < 0)
        throw LinkError("the link is closed");
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (rc < 0) {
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
    got.body = *body;
    try {
        got.record = ParseBody(*body);
    } catch (const ParseError& e) {
        got.error = e.what();
    }
    return got;
}

std::optional<Received> Connection::Receive(std::chrono::milliseconds timeout)
{
    if (std::optional<Received> got = TakeBuffered())
        return got;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (!Fill(std::chrono::milliseconds(MillisLeft(deadline)))) {
            if (MillisLeft(deadline) == 0)
                return std::nullopt;
            continue;
        }
        if (std::optional<Received> got = TakeBuffered())
            return got;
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
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0) {
        std::string reason = SystemError("listen on " + at.ToString());
        ::close(m_fd);
        m_fd = -1;
        throw LinkError(reason);
    }
    socklen_t len = sizeof addr;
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
    if (rc <= 0)
        return nullptr;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Connection>(fd, PeerName(peer));
}

std::unique_ptr<Connection> ConnectTo(const Endpoint& to, std::chrono::milliseconds timeout)
{
    sockaddr_in addr = Resolve(to);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw LinkError(SystemError("socket"));
    SetNonBlocking(fd);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc == 1) {
            int err = 0;
            socklen_t len = sizeof err;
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
    return std::make_unique<Connection>(fd, to.ToString());
}

} // namespace fias
