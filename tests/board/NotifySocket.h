// A socket standing in for systemd's notification socket: a program given
// its path in NOTIFY_SOCKET sends its READY=1, STATUS= and WATCHDOG=1 here.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boardtest {

class NotifySocket {
public:
    NotifySocket()
    {
        // A short path: a socket's path holds at most 107 bytes.
        char dir[] = "/tmp/tolvane-notify.XXXXXX";
        m_dir = mkdtemp(dir) ? dir : "/tmp";
        m_path = m_dir + "/notify";
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Read at once, as systemd does: a sender blocks once a few
        // messages wait unread.
        m_reader = std::thread([this] {
            while (!m_bStop) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 100) > 0)
                    Drain();
            }
        });
    }
    ~NotifySocket()
    {
        m_bStop = true;
        m_reader.join();
        close(m_fd);
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& Path() const { return m_path; }
    // Every line received so far (a message may hold several, one a line).
    std::vector<std::string> Lines()
    {
        Drain();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool Has(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    void Drain()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        char buffer[4096];
        ssize_t n;
        while ((n = recv(m_fd, buffer, sizeof buffer, 0)) > 0) {
            std::string message(buffer, static_cast<size_t>(n));
            size_t start = 0, end;
            while ((end = message.find('\n', start)) != std::string::npos) {
                m_lines.push_back(message.substr(start, end - start));
                start = end + 1;
            }
            if (start < message.size())
                m_lines.push_back(message.substr(start));
        }
    }

    std::string m_dir, m_path;
    int m_fd = -1;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::atomic<bool> m_bStop{false};
    std::thread m_reader;
};

}  // namespace boardtest
