// The goal benchmark's plain ODBC work that runs inside tolvane_goals
// (whose own code cannot see ODBC's headers next to the class library's):
// making the hotels, and the raw side of the nine inserts.
#pragma once

#include <memory>
#include <string>

namespace goals {

class RawSession {
public:
    explicit RawSession(const std::string& connect);
    ~RawSession();
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;

    // Runs one statement without parameters.
    void Exec(const std::string& sql);
    // Nine command rows through one prepared insert with nine bound
    // parameters, executed nine times; returns the milliseconds taken.
    double NineInserts(const std::string& insertSql);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace goals
