// A FIAS link over TCP: one stream of framed records in each direction.
//
// Connection sends and receives whole records; Listener waits for a peer
// to connect; ConnectTo connects out. Every failure of the stream (the peer
// closed it, a reset, a write that could not finish in time) throws
// LinkError; a record that does not parse is handed back as a Received with
// its error, so that the caller can log it and go on.
//
// FIAS has no acknowledgement of its own for a data record. What the
// connection can say is how much of what it wrote the peer's TCP has
// acknowledged: Acknowledged() counts those bytes (on Linux, the bytes
// written less what SIOCOUTQ says still waits in the send queue), and
// Written() the bytes written, so that a caller that notes Written() after
// each record knows which records the peer has.
#pragma once

#include "FiasRecord.h"
#include "FiasEncoding.h"

#include <chrono>
#include <cstdint>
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

// True when host names this machine's loopback (127.0.0.0/8, localhost).
bool IsLoopback(const std::string& host);

// An IPv4 address range, ADDRESS[/PREFIX]; an address alone is /32.
struct AddressRange {
    std::uint32_t nNetwork = 0;  // host byte order
    int nPrefix = 32;
    bool Contains(std::uint32_t nAddress) const;
    std::string ToString() const;
};
// Throws std::invalid_argument with the reason.
AddressRange ParseAddressRange(const std::string& text);

// What came off the link: a record, or the body that failed to parse.
struct Received {
    std::optional<Record> record;
    std::string body;  // as UTF-8 (decoded from the link's character set; escaped when it was no text of it)
    std::string error;
};

class Connection {
public:
    // Takes ownership of a connected stream socket; nPeerAddress is the
    // peer's IPv4 address in host byte order.
    Connection(int fd, std::string peer, std::uint32_t nPeerAddress = 0);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The character set of the texts on the link. Without one, values go
    // and come as the bytes they are.
    void SetCodec(std::shared_ptr<const TextCodec> codec) { m_pCodec = std::move(codec); }
    // TCP keep-alive: a peer that stays silent for idle is probed, and
    // taken for dead after a few unanswered probes; bytes written and not
    // acknowledged for idle plus the probes end the link too.
    void SetKeepAlive(std::chrono::seconds idle);

    // Writes the framed record whole, its values in the link's character
    // set, waiting at most the write timeout for the peer to take it.
    // Throws EncodingError, before anything is written, for a value the
    // character set cannot hold.
    void Send(const Record& record);
    // The record's frame as it goes on the link; throws EncodingError.
    std::string Encoded(const Record& record) const;
    // Writes frames made by Encoded(), one after another, whole, in as few
    // writes as the socket takes, waiting at most the write timeout in all
    // for the peer to take them. Written() counts what went before a
    // failure, so that a caller knows which of the frames went out.
    void SendEncoded(const std::string& frames);
    // Writes what the socket takes at once of frames from byte at on,
    // without waiting; returns how many bytes it wrote (0: the send queue
    // is full). Throws LinkError.
    std::size_t SendNow(const std::string& frames, std::size_t at);
    // Bytes written since the connection was made.
    std::uint64_t Written() const { return m_nWritten; }
    // Bytes of those the peer's TCP has acknowledged, as last looked at;
    // SampleAcknowledged looks again (a failed look keeps the last value).
    std::uint64_t Acknowledged() const { return m_nAcknowledged; }
    std::uint64_t SampleAcknowledged();
    // The next record, waiting at most timeout for it; nullopt when none came.
    std::optional<Received> Receive(std::chrono::milliseconds timeout);
    // Stops sending and reads whatever the peer still sends until it closes
    // (at most timeout), handing each record to the caller; then closes.
    template <class F> void Drain(std::chrono::milliseconds timeout, F onRecord);

    // Closes at once; the peer sees the stream end.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The socket, for waiting on several links at once with poll().
    int Fd() const { return m_fd; }
    const std::string& Peer() const { return m_peer; }
    std::uint32_t PeerAddress() const { return m_nPeerAddress; }
    // Bytes read that lay outside STX...ETX (line noise), so far.
    std::size_t DroppedBytes() const { return m_framer.DroppedBytes(); }

    void ShutdownWrite();

private:
    // Reads what the socket holds into the framer, waiting at most timeout;
    // false when nothing came in time. Throws LinkError when the peer closed.
    bool Fill(std::chrono::milliseconds timeout);
    std::optional<Received> TakeBuffered();

    int m_fd = -1;
    std::string m_peer;
    std::uint32_t m_nPeerAddress = 0;
    Framer m_framer;
    std::shared_ptr<const TextCodec> m_pCodec;
    std::uint64_t m_nWritten = 0;
    std::uint64_t m_nAcknowledged = 0;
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

template <class F> void Connection::Drain(std::chrono::milliseconds timeout, F onRecord)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    ShutdownWrite();
    try {
        while (IsOpen()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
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

}  // namespace fias
