// phonedb status: what a monitoring check asks of the phone system. The
// controllers' links (phoneLink), the queue's waiting rows and the open
// alerts (phoneAlert), as text, with an exit status in the convention of
// monitoring checks.
#pragma once

#include <ostream>

class CDatabase;

enum class CStatusLevel {
    ok = 0,        // every link up and alive, no open alert
    alerts = 1,    // alerts nobody has acknowledged
    critical = 2,  // a link down, a heartbeat older than 30 s, or no controller at all
};

// Writes the summary and returns its level. Ages are measured against the
// database's own clock, in UTC, as the controllers write their times.
CStatusLevel PrintStatus(CDatabase& db, std::ostream& out);
