// A hotel system's end of a FIAS link for the exchange's tests, on a plain
// socket: it writes frames (or any bytes) and reads what the exchange
// sends, byte for byte, so that the tests see the wire as a peer does.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace extest {

class RawPeer {
public:
    // Connects to 127.0.0.1:nPort.
    explicit RawPeer(int nPort);
    // Takes a connected socket.
    struct Adopt {};
    RawPeer(Adopt, int fd) : m_fd(fd) {}
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Writes STX body ETX; the body's bytes as given.
    void Send(const std::string& body);
    void SendBytes(const std::string& bytes);
    // The next record body the exchange sent, within timeout; nullopt when
    // none came (or the link closed).
    std::optional<std::string> Next(std::chrono::milliseconds timeout);
    // The next body of this record type, skipping others (kept in Skipped()).
    std::optional<std::string> NextOf(const std::string& type, std::chrono::milliseconds timeout);
    // Bodies until the link has been quiet for quiet (at most timeout).
    std::vector<std::string> Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
    // True when the exchange closed the link within timeout; bReset says
    // whether it came as a reset.
    bool WaitClosed(std::chrono::milliseconds timeout);
    bool Closed() const { return m_bClosed; }
    bool WasReset() const { return m_bReset; }
    // Bytes written and not yet acknowledged by the exchange's TCP.
    int Unacknowledged() const;
    int Fd() const { return m_fd; }
    const std::vector<std::string>& Skipped() const { return m_skipped; }

private:
    bool Fill(std::chrono::milliseconds timeout);

    int m_fd = -1;
    std::string m_buffer;
    std::vector<std::string> m_skipped;
    bool m_bClosed = false;
    bool m_bReset = false;
};

// A hotel system that listens for the exchange on 127.0.0.1.
class RawListener {
public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    int Port() const { return m_nPort; }
    // The next connection within timeout, or null.
    std::unique_ptr<RawPeer> Accept(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
    int m_nPort = 0;
};

// The type of a body: its first two letters.
inline std::string TypeOf(const std::string& body)
{
    return body.substr(0, 2);
}

}  // namespace extest
