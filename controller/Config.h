// phonectl's settings: a configuration file of "key = value" lines, then
// the command line over it.
//
//   connect          = ODBC connection string (the file must then be
//                      readable by its owner only)
//   connect_file     = a file holding the connection string on one line
//   listen           = HOST:PORT  wait there for the exchange to connect
//   exchange         = HOST:PORT  connect to an exchange that listens
//   poll_interval_ms = how often an idle queue is looked at (default 1000)
//   alive_interval_s = link alive check when nothing else went out (default 30)
//   answer_timeout_ms= how long the exchange may take to acknowledge (default 10000)
//   batch_rows       = rows claimed at a time (default 100)
//   desk_locale      = the desks' locale, for reading wakeup times as the
//                      desk does (default: this process's environment)
//
// The connection comes from, in order: --connect, --connect-file,
// TOLVANE_CONNECT, then the file's connect or connect_file.
#pragma once

#include "FiasLink.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace phonectl {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ControllerConfig {
    std::string connect;  // holds the password: never logged
    std::optional<fias::Endpoint> listenAt;
    std::optional<fias::Endpoint> exchange;
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds aliveInterval{30000};
    std::chrono::milliseconds answerTimeout{10000};
    int nBatchRows = 100;
    std::string deskLocale;
    bool bHelp = false;
    bool bVersion = false;
};

extern const char kUsage[];

// Reads the command line (and the configuration file it names); throws
// ConfigError with a message for the operator.
ControllerConfig ReadConfig(int argc, char** argv);

// The one line of a connection file, refused when others can read it.
std::string ReadSecretFile(const std::string& path);

} // namespace phonectl
