#include "tests/support/SqliteLock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace tolvane::test {

namespace {

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("writing to the sqlite3 shell failed: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

} // namespace

SqliteWriteLock::SqliteWriteLock(const std::string& databaseFile)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execlp("sqlite3", "sqlite3", "-batch", databaseFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_toShell = in[1];
    // The shell says "held" once the write lock is taken; until its input
    // ends it keeps the transaction open.
    WriteAll(m_toShell, "BEGIN IMMEDIATE;\nSELECT 'held';\n");
    std::string said;
    char buffer[64];
    while (said.find("held") == std::string::npos) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (said.find("held") == std::string::npos) {
        Release();
        throw std::runtime_error("the sqlite3 shell did not take the write lock on " + databaseFile + ": " + said);
    }
}

SqliteWriteLock::~SqliteWriteLock()
{
    Release();
}

void SqliteWriteLock::Release()
{
    if (m_toShell >= 0) {
        close(m_toShell);  // end of input: the shell rolls back and exits
        m_toShell = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

} // namespace tolvane::test
