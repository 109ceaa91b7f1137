/*
 * Plays the hotel system over a blocking loopback socket, with records framed between STX and ETX.
 * Fill is the one function that reads a peer's socket: it appends to m_buffer and notes the end of
 * the link in m_bClosed and m_bReset. Next cuts whole frames out of that buffer, NextOf and Drain
 * are built on Next, and WaitClosed calls Fill directly and throws the bytes away. Nothing is read
 * in the background, so a close is noticed only during one of these calls. There is no locking, so
 * a peer belongs to one thread at a time. RawListener wraps accepted connections in the same
 * class.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace extest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

RawPeer::RawPeer(int nPort)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The reason is taken before close, which may change errno. The socket is closed by hand
        // because the destructor does not run when a constructor throws.
        std::string reason = std::strerror(errno);
        ::close(m_fd);
        throw std::runtime_error("connect to the exchange: " + reason);
    }
}

RawPeer::~RawPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RawPeer::SendBytes(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed link into an error here instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("write to the exchange: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

// The body is not escaped, so an ETX inside it would end the frame early.
void RawPeer::Send(const std::string& body)
{
    SendBytes("\x02" + body + "\x03");
}

// True means look again, not that bytes came: an interrupted recv also returns true. False is a
// timeout, a failed poll or the end of the link.
bool RawPeer::Fill(milliseconds timeout)
{
    if (m_bClosed)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        m_buffer.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR)
        return true;
    // Zero bytes is an orderly close. Any error other than EINTR ends the link too, and only
    // ECONNRESET counts as a reset.
    m_bClosed = true;
    m_bReset = n < 0 && errno == ECONNRESET;
    return false;
}

std::optional<std::string> RawPeer::Next(milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the deadline and the closed flag are looked at, so frames
        // already received are still handed out after a close or with a timeout of 0.
        size_t stx = m_buffer.find('\x02');
        if (stx != std::string::npos) {
            size_t etx = m_buffer.find('\x03', stx);
            if (etx != std::string::npos) {
                std::string body = m_buffer.substr(stx + 1, etx - stx - 1);
                // Bytes before the STX go away with the frame, while a partial frame behind it
                // stays for the next call.
                m_buffer.erase(0, etx + 1);
                return body;
            }
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_bClosed)
            return std::nullopt;
        Fill(left);
    }
}

std::optional<std::string> RawPeer::NextOf(const std::string& type, milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // Once the time is up, a timeout of 0 still works through the frames already buffered.
        std::optional<std::string> body = Next(left.count() > 0 ? left : milliseconds(0));
        if (!body || TypeOf(*body) == type)
            return body;
        // Skipped bodies do not go back into the buffer, so a later Next or NextOf will not find
        // them.
        m_skipped.push_back(*body);
    }
}

std::vector<std::string> RawPeer::Drain(milliseconds quiet, milliseconds timeout)
{
    std::vector<std::string> bodies;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // The quiet time starts anew with each body. The deadline is checked only between bodies,
        // so the call can overrun timeout by up to quiet.
        std::optional<std::string> body = Next(quiet);
        if (!body)
            break;
        bodies.push_back(*body);
    }
    return bodies;
}

bool RawPeer::WaitClosed(milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (!m_bClosed) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // Clearing also drops frames not yet read, so records that matter must be fetched before
        // WaitClosed.
        if (Fill(left))
            m_buffer.clear();  // what came before the end does not matter here
    }
    return true;
}

int RawPeer::Unacknowledged() const
{
    int n = 0;
    // SIOCOUTQ is Linux's count of bytes still in the send queue. -1 means that it could not be
    // read.
    if (::ioctl(m_fd, SIOCOUTQ, &n) != 0)
        return -1;
    return n;
}

RawListener::RawListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is 0, so the kernel picks a free one and getsockname reads it back. The
    // chain stops at the first failure, whose errno the message reports.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error(std::string("listen on 127.0.0.1: ") + std::strerror(errno));
    m_nPort = ntohs(addr.sin_port);
}

RawListener::~RawListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<RawPeer> RawListener::Accept(milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return nullptr;
    int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // From here the peer owns the descriptor and closes it.
    return std::make_unique<RawPeer>(RawPeer::Adopt{}, fd);
}

}  // namespace extest
