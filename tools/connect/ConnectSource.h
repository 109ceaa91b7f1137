// Where a program's connection string comes from, so that a password need
// not be written on the command line, where `ps` shows it to every user.
//
// In order of precedence: --connect CONN, --connect-file FILE (one line,
// readable by its owner only), the environment variable TOLVANE_CONNECT,
// then the program's default (if it has one).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// A connection that cannot be taken from where it was asked for: a file
// that cannot be read, is readable by others or holds no single line.
class CConnectSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The environment variable that holds a connection string.
extern const char kConnectEnvironment[];  // "TOLVANE_CONNECT"

// Reads the connection string held in strPath: its one line, without the
// line end. Refuses a file that its group or others may read (the message
// says how to make it private), anything but a regular file (a FIFO is
// refused at once, never waited on), an empty file, a file with more than
// one line and one holding a zero byte.
std::string ReadConnectFile(const std::string& strPath);

// What the command line and the environment give, by precedence; nullopt
// when none of the three is there. Empty values count as given and are
// refused by the caller. Throws CConnectSourceError for a bad file.
std::optional<std::string> ResolveConnect(const std::optional<std::string>& connectOption,
                                          const std::optional<std::string>& connectFileOption);
