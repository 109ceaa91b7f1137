// A write lock on an SQLite database file, held by another program: the
// sqlite3 shell, in a process of its own, inside BEGIN IMMEDIATE, for as
// long as the object lives. Its end rolls the transaction back.
#pragma once

#include <memory>
#include <string>

namespace tolvane::test {

class Child;

class SqliteWriteLock {
public:
    // Returns once the other process holds the lock; throws std::runtime_error
    // when the shell cannot be started or does not take it.
    explicit SqliteWriteLock(const std::string& databaseFile);
    ~SqliteWriteLock();
    SqliteWriteLock(const SqliteWriteLock&) = delete;
    SqliteWriteLock& operator=(const SqliteWriteLock&) = delete;

    // Ends the other process, which gives the lock up.
    void Release();

private:
    std::unique_ptr<Child> m_shell;
};

} // namespace tolvane::test
