#include "tests/support/SqliteLock.h"
#include "tests/support/Process.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace tolvane::test {

SqliteWriteLock::SqliteWriteLock(const std::string& databaseFile)
    : m_shell(std::make_unique<Child>(std::vector<std::string>{"sqlite3", "-batch", databaseFile},
                                      SpawnOptions().StdIn(Stream::Pipe()).StdOut(Stream::Pipe()).ErrToOut()))
{
    // The shell says "held" once the write lock is taken; until its input
    // ends it keeps the transaction open.
    if (!m_shell->WriteIn("BEGIN IMMEDIATE;\nSELECT 'held';\n")) {
        Release();
        throw std::runtime_error("writing to the sqlite3 shell failed: " + std::string(std::strerror(errno)));
    }
    std::string said;
    char buffer[64];
    while (said.find("held") == std::string::npos) {
        const ssize_t n = read(m_shell->OutFd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(buffer, static_cast<size_t>(n));
    }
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
    if (m_shell) {
        m_shell->CloseIn();  // end of input: the shell rolls back and exits
        m_shell->Wait();
        m_shell.reset();
    }
}

} // namespace tolvane::test
