// What the board's tests share: a phone database on one engine (the
// project's tables, phoneLink and phoneAlert among them), and rows put into
// it as the desk and the controller leave them.
#pragma once

#include "tests/support/DbServers.h"
#include "tests/support/DeskTime.h"

#include "TableTime.h"

#include <afx/db/CDatabase.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace boardtest {

using tolvane::test::Engine;

class BoardDb {
public:
    explicit BoardDb(Engine engine);

    Engine engine;
    tolvane::test::TestDatabase tdb;
    CDatabase db;

    // A timestamp literal for this engine, UTC.
    std::string Stamp(std::time_t t) const;
    void Exec(const std::string& sql, const std::vector<std::string>& params = {});

    // A phoneCtrl row; reserve2 the time of its last change (UTC ISO), empty for none.
    void AddRow(const std::string& maincode, int nCommand, int nProcess, int nNewStatus, const std::string& comment,
                const std::string& reason = "", std::time_t changed = 0, const std::string& strOperator = "desk");
    // Many plain rows in one statement each hundred, changed at the given time.
    void AddRows(int nCount, int nProcess, std::time_t changed);
    void AddRoom(const std::string& maincode, const std::string& room);
    void AddOperator(const std::string& name, const std::string& password);
    void AddLink(const std::string& name, const std::string& state, std::time_t since, std::time_t heartbeat,
                 const std::string& peer = "127.0.0.1:5010");
    long AddAlert(const std::string& key, const std::string& kind, const std::string& maincode, const std::string& text,
                  std::time_t raised, std::time_t acked = 0, const std::string& by = "");

    struct Alert {
        long nAlertNo;
        std::string key, kind, maincode, text, ackOperator;
        long nSerialNo;
        bool bAcked;
    };
    std::vector<Alert> Alerts();
    struct Link {
        std::string name, state, peer, lastIn, lastOut, lastError;
        std::time_t heartbeat;
    };
    std::vector<Link> Links();
    // The alerts under a filter (all when empty).
    long AlertCount(const std::string& filter = "");
};

// The desk's wakeup text for a local time (the dialog's form).
using tolvane::test::WakeupText;
// reserve2's form: "2026-12-25T10:00:00Z".
using tolvane::tables::IsoUtc;

}  // namespace boardtest
