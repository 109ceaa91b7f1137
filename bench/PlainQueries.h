// Plain queries for benchmarks whose own code cannot see ODBC's headers
// (their types clash with the class library's window types).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A plain ODBC connection that runs queries and copies their first column
// into texts, as a program without the layer would.
class CPlainSession {
public:
    explicit CPlainSession(const std::string& connect);
    ~CPlainSession();
    CPlainSession(const CPlainSession&) = delete;
    CPlainSession& operator=(const CPlainSession&) = delete;

    // Runs sql and appends the first column of every row to texts.
    void FetchFirstColumn(const char* sql, std::vector<std::string>& texts);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// Seconds since construction, on the steady clock.
class CStopwatch {
public:
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace bench
