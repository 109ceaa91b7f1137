// The connection options every program that reaches the phone database
// shares, read by COptionReader, with their help text written once.
#pragma once

#include "OptionReader.h"

#include <optional>
#include <string>

struct CConnectOptions {
    std::optional<std::string> connect;      // --connect CONN
    std::optional<std::string> connectFile;  // --connect-file FILE

    // Adds --connect and --connect-file to reader.
    void AddTo(COptionReader& reader);
};

// The options' lines for a program's --help: --connect, --connect-file and
// TOLVANE_CONNECT, their precedence and where a password is best kept.
extern const char kConnectOptionsHelp[];
