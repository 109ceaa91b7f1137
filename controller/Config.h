// phonectl's settings: a configuration file of "key = value" lines, then
// the command line over it.
//
//   connect          = ODBC connection string (the file must then be
//                      readable by its owner only)
//   connect_file     = a file holding the connection string on one line
//   listen           = HOST:PORT  wait there for the exchange to connect
//   exchange_allow   = ADDRESS[/PREFIX], ...  the addresses a link is taken
//                      from (required when listen is not a loopback address)
//   exchange         = HOST:PORT  connect to an exchange that listens
//   encoding         = the exchange's character set (default UTF-8; CP850,
//                      ISO-8859-1, GB18030, any name iconv knows)
//   rn               = extension | room: what RN carries (default extension)
//   poll_interval_ms = how often an idle queue is looked at (default 1000)
//   alive_interval_s = LA sent when nothing else went out (default 30); also
//                      the TCP keep-alive's idle time
//   answer_timeout_ms= how long the exchange's TCP may take to acknowledge
//                      what was written, and the link start (default 10000)
//   batch_rows       = rows claimed at a time (default 500)
//   desk_locale      = the desks' locale, for reading wakeup times as the
//                      desk does (default: this process's environment);
//                      refused when the system lacks it
//   controller_name  = this controller's row in phoneLink (default
//                      <hostname>:<pid>)
//   link_alert_s     = a link down this long raises an alert (default 60)
//   wakeup_overdue_min = a sent wakeup without an answer this long after
//                      its time raises an alert (default 10)
//
// A key given twice in the file is refused; the command line overrides the
// file.
//
// The connection comes from, in order: --connect, --connect-file,
// TOLVANE_CONNECT, then the file's connect or connect_file.
#pragma once

#include "FiasLink.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace phonectl {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ControllerConfig {
    std::string connect;  // holds the password: never logged
    std::optional<fias::Endpoint> listenAt;
    std::vector<fias::AddressRange> allow;  // empty: any (loopback listeners only)
    std::optional<fias::Endpoint> exchange;
    std::string encoding = "UTF-8";
    bool bRnIsRoom = false;
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds aliveInterval{30000};
    std::chrono::milliseconds answerTimeout{10000};
    int nBatchRows = 500;
    std::string deskLocale;
    std::string controllerName;  // empty: <hostname>:<pid>
    int nLinkAlertS = 60;
    int nWakeupOverdueMin = 10;
    bool bHelp = false;
    bool bVersion = false;
};

// --help: kUsage, the shared connection options' lines (kConnectOptionsHelp),
// then kUsageEnd.
extern const char kUsage[];
extern const char kUsageEnd[];

// Reads the command line (and the configuration file it names); throws
// ConfigError with a message for the operator.
ControllerConfig ReadConfig(int argc, char** argv);

// The one line of a connection file, refused when others can read it.
std::string ReadSecretFile(const std::string& path);

} // namespace phonectl
