// A phone database for the dialog's tests: a fresh database on one engine,
// with helpers to add extensions, grades and operators and to read back the
// queued command rows.
#pragma once

#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <string>
#include <vector>

namespace phonetest {

using tolvane::test::Engine;

// The desk operator the tests log in as, once AddOperator(kOperator,
// kPassword) has made it.
inline constexpr char kOperator[] = "alice";
inline constexpr char kPassword[] = "s3cret-Pass";

// One phoneRoom row. wakeupTime is local "YYYY-MM-DD HH:MM:SS", empty for NULL.
struct RoomRow {
    RoomRow(std::string code = "") : maincode(std::move(code)) {}
    std::string maincode;
    int check = 0;
    int grade = 1;
    int keyStatus = 0;
    std::string keyword;
    int dnd = 0;
    int mw = 0;
    int wakeupStatus = 0;
    std::string wakeupTime;
    std::string roomStatus = "VCI";
    std::string room = "";
};

// One phoneCtrl row as the library wrote it.
struct CtlRow {
    std::string maincode;
    int command = 0;
    int process = 0;
    int newStatus = 0;
    std::string toMaincode;
    std::string comment;
    std::string op;
    std::string reserve1;
    std::string reserve2;

    bool operator==(const CtlRow& o) const
    {
        return maincode == o.maincode && command == o.command && process == o.process && newStatus == o.newStatus &&
               toMaincode == o.toMaincode && comment == o.comment && op == o.op && reserve1 == o.reserve1 &&
               reserve2 == o.reserve2;
    }
};
std::ostream& operator<<(std::ostream& os, const CtlRow& row);

// A row the dialog is expected to queue: maincode, operator and process 1 as
// in every row of one confirmation, and empty toMaincode/reserve columns.
CtlRow Expected(const std::string& maincode, const std::string& op, int command, int newStatus,
                const std::string& comment = "");

class PhoneTestDb {
public:
    explicit PhoneTestDb(Engine engine = Engine::SQLite);

    CDatabase& Database() { return m_db; }
    Engine GetEngine() const { return m_tdb.engine; }
    const tolvane::test::TestDatabase& Info() const { return m_tdb; }

    void AddRoom(const RoomRow& room);
    void AddGrade(int nGrade, const std::string& description);
    // The four grades of a small hotel, numbered in the text order of their names.
    void AddStandardGrades();
    void AddOperator(const std::string& name, const std::string& password);
    // A small hotel: the standard grades, the desk operator (kOperator,
    // kPassword), 8101 checked in and 8102 free.
    void AddSmallHotel();
    // Runs a statement with bound text parameters, brackets translated.
    void Exec(const std::string& sql, const std::vector<std::string>& params = {});
    // Deletes every row of the desk's four tables, for a test that sets up
    // one case after another on the same database.
    void EmptyDeskTables();

    std::vector<CtlRow> CtlRows();
    // The queued rows' maincode bytes in upper-case hex, as the server
    // itself writes them (SQLite and MariaDB only): read without the layer's
    // text path.
    std::vector<std::string> CtlMaincodesInHex();

private:
    tolvane::test::TestDatabase m_tdb;
    CDatabase m_db;
};

// phoneCtrl's rows in serialNo order, read on a connection of the caller's.
std::vector<CtlRow> CtlRowsOf(CDatabase& db);

} // namespace phonetest
