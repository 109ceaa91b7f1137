// A FIAS link over TCP: one stream of framed records in each direction.
//
// Connection sends and receives whole records; Listener waits for a peer
// to connect; ConnectTo connects out. Every failure of the stream (the peer
// closed it, a reset, a write that could not finish in time) throws
// LinkError; a record that does not parse is handed back as a Received with
// its error, so that the caller can log it and go on.
#pragma once

#include "FiasRecord.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace fias {

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "host:port" split; throws std::invalid_argument with the reason.
struct Endpoint {
    std::string host;
    int port = 0;
    std::string ToString() const { return host + ":" + std::to_string(port); }
};
Endpoint ParseEndpoint(const std::string& text);

// What came off the link: a record, or the body that failed to parse.
struct Received {
    std::optional<Record> record;
    std::string body;
    std::string error;
};

class Connection {
public:
    // Takes ownership of a connected stream socket.
    explicit Connection(int fd, std::string peer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Writes the framed record whole, waiting at most the write timeout for
    // the peer to take it.
    void Send(const Record& record);
    // The next record, waiting at most timeout for it; nullopt when none came.
    std::optional<Received> Receive(std::chrono::milliseconds timeout);
    // Stops sending and reads whatever the peer still sends until it closes
    // (at most timeout), handing each record to the caller; then closes.
    template <class F>
    void Drain(std::chrono::milliseconds timeout, F onRecord);

    // Closes at once; the peer sees the stream end.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The socket, for waiting on several links at once with poll().
    int Fd() const { return m_fd; }
    const std::string& Peer() const { return m_peer; }
    // Bytes read that lay outside STX...ETX (line noise), so far.
    std::size_t DroppedBytes() const { return m_framer.DroppedBytes(); }

    void SetWriteTimeout(std::chrono::milliseconds timeout) { m_writeTimeout = timeout; }
    void ShutdownWrite();

private:
    // Reads what the socket holds into the framer, waiting at most timeout;
    // false when nothing came in time. Throws LinkError when the peer closed.
    bool Fill(std::chrono::milliseconds timeout);
    std::optional<Received> TakeBuffered();

    int m_fd = -1;
    std::string m_peer;
    Framer m_framer;
    std::chrono::milliseconds m_writeTimeout{5000};
};

class Listener {
public:
    // Binds and listens; port 0 picks a free port (see Port()).
    explicit Listener(const Endpoint& at);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return m_nPort; }
    // The listening socket, for options its connections inherit.
    int Fd() const { return m_fd; }
    // A connection that came in within timeout, or null.
    std::unique_ptr<Connection> Accept(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
    int m_nPort = 0;
};

// Connects within timeout; throws LinkError with the system's reason.
std::unique_ptr<Connection> ConnectTo(const Endpoint& to, std::chrono::milliseconds timeout);

template <class F>
void Connection::Drain(std::chrono::milliseconds timeout, F onRecord)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    ShutdownWrite();
    try {
        while (IsOpen()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            if (std::optional<Received> got = Receive(left))
                onRecord(*got);
        }
    } catch (const LinkError&) {
        // The peer closed its side: everything it sent has been read.
    }
    Close();
}

} // namespace fias
