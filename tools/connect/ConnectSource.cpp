#include "ConnectSource.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char kConnectEnvironment[] = "TOLVANE_CONNECT";

namespace {

// A connection string is short; a big file is a mistake, not a connection.
constexpr off_t kMaxConnectFileBytes = 64 * 1024;

// Closes the descriptor on every path.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

std::string ReadConnectFile(const std::string& strPath)
{
    const std::string what = "the connection file " + strPath;
    // Opened without blocking: opening a FIFO for reading would otherwise
    // wait for a writer for ever. It is refused below as not a regular file.
    CFileDescriptor fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0)
        throw CConnectSourceError("cannot read " + what + ": " + std::strerror(errno));

    // The checks look at the file that was opened, not at whatever the name
    // points to a moment later.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        throw CConnectSourceError("cannot read " + what + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw CConnectSourceError(what + " is not a regular file");
    if (st.st_mode & (S_IRGRP | S_IROTH))
        throw CConnectSourceError(what + " can be read by other users (mode " + ModeText(st.st_mode) +
                                  "), and it may hold a password; make it private with: chmod 600 " + strPath);
    if (st.st_size > kMaxConnectFileBytes)
        throw CConnectSourceError(what + " is larger than a connection string can be (" +
                                  std::to_string(kMaxConnectFileBytes) + " bytes)");

    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CConnectSourceError("cannot read " + what + ": " + std::strerror(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(kMaxConnectFileBytes))
            throw CConnectSourceError(what + " is larger than a connection string can be");
    }

    // One line: a final line end (LF or CR LF) is not part of it.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    // The driver would read the string only up to a zero byte.
    if (text.find('\0') != std::string::npos)
        throw CConnectSourceError(what + " holds a zero byte; it must hold the connection string as text");
    if (text.find_first_of("\r\n") != std::string::npos)
        throw CConnectSourceError(what + " holds more than one line; it must hold the connection string alone");
    if (text.find_first_not_of(" \t") == std::string::npos)
        throw CConnectSourceError(what + " is empty; it must hold one line, the connection string");
    return text;
}

std::optional<std::string> ResolveConnect(const std::optional<std::string>& connectOption,
                                          const std::optional<std::string>& connectFileOption)
{
    if (connectOption)
        return connectOption;
    if (connectFileOption)
        return ReadConnectFile(*connectFileOption);
    if (const char* value = std::getenv(kConnectEnvironment))
        return std::string(value);
    return std::nullopt;
}
