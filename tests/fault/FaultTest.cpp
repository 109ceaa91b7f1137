// Faults while a desk is at work: the server stopping under an open dialog,
// the connection dropped in the middle of a nine-row confirmation, an SQLite
// database that turns read-only or is locked by another program, the command
// table dropped or altered, the desk killed in the middle of a confirmation.
// In each the operator sees the database's own message and the run ends as
// every run ends, with IDOK; nothing crashes or hangs. Afterwards the next
// run works, and every row in phoneCtrl is one the desk meant, whole
// (and SQLite's integrity check passes).
#include "tests/load/XDesk.h"
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

using namespace phonetest;
using tolvane::test::Engine;
using tolvane::test::EngineName;
using tolvane::test::TestDatabase;

namespace {

// A real desk's arguments: its connection through a private file, never on
// its command line, and the operator's name asked for.
std::vector<std::string> DeskArgs(const PhoneTestDb& db)
{
    std::vector<std::string> args = tolvane::test::ConnectFileArgs(tolvane::test::TestDataDir(), db.Info().connect);
    args.push_back("--ask-operator");
    return args;
}

const char kMaincode[] = "8101";
const char kWakeup[] = "03/16/2027 06:30:00";
// A run may wait for a locked or lost database; it must still end by then.
const int kBoundMs = 120000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

// Extension 8101 as stored: checked in, grade 2, lamp and do-not-disturb
// off, room password 1234, a wakeup call at 07:05 on 15 March 2027, VCI.
RoomRow Stored()
{
    RoomRow room(kMaincode);
    room.check = 1;
    room.grade = 2;
    room.keyStatus = 1;
    room.keyword = "1234";
    room.wakeupStatus = 1;
    room.wakeupTime = "2027-03-15 07:05:00";
    room.roomStatus = "VCI";
    return room;
}

CtlRow Row(int nCommand, int nNewStatus, const std::string& comment = "")
{
    return Expected(kMaincode, kOperator, nCommand, nNewStatus, comment);
}

// Every property of 8101 changed: the nine rows, in the codes' order.
void ChangeAllNine(const CFuncSet& dlg)
{
    PickItem(dlg, IDC_COMBO_CHECK, 0);
    PickItem(dlg, IDC_COMBO_GRADE, 3);
    PickItem(dlg, IDC_COMBO_MESSAGE, 1);
    PickItem(dlg, IDC_COMBO_DND, 1);
    PickItem(dlg, IDC_COMBO_ROOMSTATUS, 5);
    TypeInto(dlg, IDC_EDIT_KEYWORD, "4321");
    TypeInto(dlg, IDC_EDIT4, kWakeup);
    TypeInto(dlg, IDC_EDIT_NEWROOM, "8205");
    TypeInto(dlg, IDC_EDIT_MESSAGE, Q("请送早餐"));
}
const std::vector<CtlRow> kNineRows = {Row(0, 0),         Row(1, 4),           Row(3, 1),
                                       Row(2, 1),         Row(12, 5),          Row(5, 1, "4321"),
                                       Row(4, 1, kWakeup), Row(6, 1, "8205"), Row(7, 1, "请送早餐")};

// Two properties changed: do-not-disturb and an information text.
void ChangeTwo(const CFuncSet& dlg, const std::string& info)
{
    PickItem(dlg, IDC_COMBO_DND, 1);
    TypeInto(dlg, IDC_EDIT_MESSAGE, Q(info));
}
std::vector<CtlRow> TwoRows(const std::string& info) { return {Row(2, 1), Row(7, 1, info)}; }

void SignAndConfirm(const CFuncSet& dlg, QDialog& window)
{
    TypeInto(dlg, IDC_EDIT_OPERATOR, Q(kOperator));
    TypeInto(dlg, IDC_EDIT_PASSWORD, Q(kPassword));
    PressEnter(window);
}

std::string Join(const std::vector<CBoxWatcher::CShown>& shown)
{
    std::string all;
    for (const auto& s : shown)
        all += "[" + s.caption + "] " + s.text + "\n";
    return all;
}

// What the operator saw, kept in the test's log for the report.
void Log(const std::string& what, const std::vector<CBoxWatcher::CShown>& shown)
{
    std::cout << what << ": " << shown.size() << " message box(es)\n" << Join(shown);
}

// The boxes are each the database's message: not empty, without the pass
// word of the connection, and each holding one of the texts given.
void ExpectDatabaseMessages(const std::vector<CBoxWatcher::CShown>& shown, const TestDatabase& tdb,
                            const std::vector<std::string>& anyOf)
{
    for (const auto& s : shown) {
        EXPECT_FALSE(s.text.empty());
        if (!tdb.password.empty()) {
            EXPECT_EQ(s.text.find(tdb.password), std::string::npos) << "a message shows the pass word";
        }
        const std::string text = Lower(s.text);
        bool bFound = false;
        for (const std::string& a : anyOf)
            bFound = bFound || text.find(Lower(a)) != std::string::npos;
        EXPECT_TRUE(bFound) << "an unclear message: " << s.text;
    }
}

// One run of the dialog on db, as the operator works it: 8101 picked,
// change(dlg) edits the form, fault() strikes (when given), then the
// operator signs and presses Enter. Every such run must end with IDOK,
// whatever the database did; returns the boxes the operator saw, logged
// under what.
std::vector<CBoxWatcher::CShown> Confirm(CDatabase& db, const std::string& what,
                                         const std::function<void(const CFuncSet&)>& change,
                                         const std::function<void()>& fault = {})
{
    CFuncSet dlg(&db, kOperator, 0, nullptr);
    CBoxWatcher boxes;
    const INT_PTR nResult = uitest::RunModal(
        dlg,
        [&](QDialog& window) {
            PickItem(dlg, IDC_COMBO1, kMaincode);
            change(dlg);
            if (fault)
                fault();
            SignAndConfirm(dlg, window);
        },
        kBoundMs);
    Log(what, boxes.Shown());
    EXPECT_EQ(nResult, IDOK) << what;
    return boxes.Shown();
}

// The next run on a fresh connection: two properties changed, their two
// rows queued, no box, IDOK.
void NextRunWorks(const TestDatabase& tdb, std::vector<CtlRow>& expectedRows)
{
    CDatabase db;
    db.OpenEx(tdb.connect.c_str());
    const auto shown = Confirm(db, "the next run", [](const CFuncSet& dlg) { ChangeTwo(dlg, "next run"); });
    EXPECT_TRUE(shown.empty()) << Join(shown);
    for (const CtlRow& r : TwoRows("next run"))
        expectedRows.push_back(r);
    EXPECT_EQ(CtlRowsOf(db), expectedRows);
}

// "ok" from SQLite's own check of the whole file.
std::string IntegrityCheck(const TestDatabase& tdb)
{
    int rc = 0;
    std::string out = tolvane::test::RunForOutput({"sqlite3", tdb.name, "PRAGMA integrity_check;"}, {}, rc);
    return rc == 0 ? out : "sqlite3 failed with " + std::to_string(rc);
}

// The CREATE TABLE statement of a table in the engine's schema file.
std::string CreateStatement(Engine engine, const std::string& table)
{
    std::ifstream in(tolvane::test::SchemaFile(engine));
    std::string line, statement;
    bool bIn = false;
    while (std::getline(in, line)) {
        if (!bIn && line.rfind("CREATE TABLE ", 0) == 0 &&
            (line.find(" " + table + " ") != std::string::npos || line.find("." + table + " ") != std::string::npos))
            bIn = true;
        if (!bIn)
            continue;
        statement += line + "\n";
        if (!line.empty() && line.back() == ';') {
            statement.erase(statement.find_last_of(';'));
            return statement;
        }
    }
    ADD_FAILURE() << "no CREATE TABLE " << table << " in " << tolvane::test::SchemaFile(engine);
    return {};
}

class Fault : public ::testing::Test {
protected:
    void Prepare(PhoneTestDb& db)
    {
        db.AddStandardGrades();
        db.AddRoom(Stored());
        db.AddOperator(kOperator, kPassword);
    }
};

// ---------------------------------------------------------------------------
// The server stops while the dialog is open; then the operator confirms.

struct StopCase {
    const char* name;
    Engine engine;
    const char* mode;  // "fast" or "immediate"
};

class ServerStops : public Fault, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ServerStops, WhileTheDialogIsOpenTheConfirmationShowsOneMessageAndEnds)
{
    const StopCase& c = GetParam();
    PhoneTestDb db(c.engine);
    Prepare(db);
    {
        const auto shown = Confirm(
            db.Database(), std::string(c.name) + ", confirming",
            [](const CFuncSet& dlg) { ChangeTwo(dlg, "server gone"); },
            [&] { tolvane::test::StopServer(c.engine, c.mode); });
        // The re-query is the first thing that reaches the server: its
        // failure is shown once and the confirmation ends there.
        ASSERT_EQ(shown.size(), 1u) << Join(shown);
        ExpectDatabaseMessages(shown, db.Info(), {"connection", "server", "terminating", "gone away", "lost"});
    }
    tolvane::test::StartServerAgain(c.engine);
    std::vector<CtlRow> rows;  // nothing was queued while the server was away
    NextRunWorks(db.Info(), rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerStops,
                         ::testing::Values(StopCase{"PostgreSQLFast", Engine::PostgreSQL, "fast"},
                                           StopCase{"PostgreSQLImmediate", Engine::PostgreSQL, "immediate"},
                                           StopCase{"MariaDBFast", Engine::MariaDB, "fast"},
                                           StopCase{"MariaDBKilled", Engine::MariaDB, "immediate"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The server drops the connection after the fourth of nine rows.

TEST_F(Fault, ConnectionDroppedByTheServerInTheMiddleOfNineRowsKeepsTheFirstFourAndShowsOneMessagePerRowLeft)
{
    PhoneTestDb db(Engine::PostgreSQL);
    Prepare(db);
    // The server ends the desk's own session when a fifth row comes.
    db.Exec("CREATE FUNCTION dbo.drop_the_desk() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
            "IF (SELECT count(*) FROM dbo.phoneCtrl) >= 4 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "END IF; RETURN NEW; END $body$");
    db.Exec("CREATE TRIGGER drop_the_desk BEFORE INSERT ON dbo.phoneCtrl FOR EACH ROW "
            "EXECUTE FUNCTION dbo.drop_the_desk()");
    {
        const auto shown = Confirm(db.Database(), "connection dropped at the fifth of nine rows", ChangeAllNine);
        EXPECT_EQ(shown.size(), 5u) << Join(shown);
        ExpectDatabaseMessages(shown, db.Info(), {"connection", "server", "terminating", "administrator"});
    }
    CDatabase admin;
    admin.OpenEx(db.Info().connect.c_str());
    admin.ExecuteSQL("DROP TRIGGER drop_the_desk ON dbo.phoneCtrl");
    std::vector<CtlRow> rows(kNineRows.begin(), kNineRows.begin() + 4);
    EXPECT_EQ(CtlRowsOf(admin), rows);
    NextRunWorks(db.Info(), rows);
}

// ---------------------------------------------------------------------------
// SQLite: the database turns read-only, or another program holds its write
// lock, while the operator confirms.

TEST_F(Fault, SqliteReadOnlyWhileConfirmingShowsOneMessagePerRowAndEnds)
{
    PhoneTestDb db(Engine::SQLite);
    Prepare(db);
    {
        // On the dialog's own connection: from now on it may read but not
        // write, as with a file it cannot write.
        const auto shown = Confirm(
            db.Database(), "SQLite read-only", [](const CFuncSet& dlg) { ChangeTwo(dlg, "read-only"); },
            [&] { db.Exec("PRAGMA query_only = ON"); });
        EXPECT_EQ(shown.size(), 2u) << Join(shown);
        ExpectDatabaseMessages(shown, db.Info(), {"readonly", "read-only", "read only"});
    }
    db.Exec("PRAGMA query_only = OFF");
    std::vector<CtlRow> rows;
    EXPECT_EQ(db.CtlRows(), rows);
    NextRunWorks(db.Info(), rows);
    EXPECT_EQ(IntegrityCheck(db.Info()), "ok\n");
}

TEST_F(Fault, SqliteLockedByAnotherProgramWhileConfirmingShowsAMessageAndEndsWithinTheBound)
{
    PhoneTestDb db(Engine::SQLite);
    Prepare(db);
    // sqlite3 takes the write lock and keeps it until the flag file goes.
    const std::string flag = db.Info().name + ".locked";
    tolvane::test::Child holder({"sqlite3", db.Info().name, "-cmd", "BEGIN EXCLUSIVE", "-cmd",
                                 ".shell touch " + flag + "; while [ -e " + flag + " ]; do sleep 0.1; done"},
                                tolvane::test::SpawnOptions());
    for (int i = 0; i < 600 && !std::ifstream(flag); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::ifstream(flag).good()) << "sqlite3 did not take the lock";
    {
        const auto shown = Confirm(db.Database(), "SQLite locked by another program",
                                   [](const CFuncSet& dlg) { TypeInto(dlg, IDC_EDIT_MESSAGE, "locked"); });
        ASSERT_EQ(shown.size(), 1u) << Join(shown);
        ExpectDatabaseMessages(shown, db.Info(), {"locked", "busy"});
    }
    std::remove(flag.c_str());
    EXPECT_EQ(holder.Wait(), 0);
    std::vector<CtlRow> rows;
    EXPECT_EQ(db.CtlRows(), rows);
    NextRunWorks(db.Info(), rows);
    EXPECT_EQ(IntegrityCheck(db.Info()), "ok\n");
}

// ---------------------------------------------------------------------------
// Another desk writes while this desk's dialog is open, on a command table of
// a working hotel: many more rows than the record sets read at a time.

class OtherDeskWrites : public Fault, public ::testing::WithParamInterface<Engine> {};

TEST_P(OtherDeskWrites, WhileTheDialogIsOpenThisDeskStillQueuesItsRows)
{
    PhoneTestDb db(GetParam());
    Prepare(db);
    std::vector<CtlRow> rows;
    for (int i = 0; i < 300; ++i) {
        db.Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                "VALUES ('8101', 2, 1, 0, 'alice')");
        rows.push_back(Expected(kMaincode, kOperator, 2, 0));
    }
    CDatabase otherDesk;
    otherDesk.OpenEx(db.Info().connect.c_str());
    {
        const auto shown = Confirm(
            db.Database(), "another desk wrote meanwhile", [](const CFuncSet& dlg) { ChangeTwo(dlg, "this desk"); },
            [&] {
                otherDesk.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], "
                                     "[operator]) VALUES ('8101', 3, 1, 1, 'alice')");
            });
        EXPECT_TRUE(shown.empty()) << Join(shown);
    }
    rows.push_back(Expected(kMaincode, kOperator, 3, 1));
    for (const CtlRow& r : TwoRows("this desk"))
        rows.push_back(r);
    EXPECT_EQ(db.CtlRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, OtherDeskWrites,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// ---------------------------------------------------------------------------
// phoneCtrl is dropped, or a column it binds renamed, while the dialog is open.

struct TableChange {
    const char* name;
    Engine engine;
    bool bDrop;  // else the comment column is renamed
};

class CommandTableChanges : public Fault, public ::testing::WithParamInterface<TableChange> {};

TEST_P(CommandTableChanges, WhileTheDialogIsOpenEachRowShowsAMessageNamingWhatIsMissing)
{
    const TableChange& c = GetParam();
    PhoneTestDb db(c.engine);
    Prepare(db);
    db.Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
            "VALUES ('8101', 2, 1, 0, 'alice')");
    const std::string table = c.engine == Engine::PostgreSQL ? "dbo.phoneCtrl" : "phoneCtrl";
    {
        const auto shown = Confirm(
            db.Database(), c.name, [](const CFuncSet& dlg) { ChangeTwo(dlg, "table changed"); },
            [&] {
                db.Exec(c.bDrop ? "DROP TABLE " + table : "ALTER TABLE " + table + " RENAME COLUMN comment TO remark");
            });
        EXPECT_EQ(shown.size(), 2u) << Join(shown);
        ExpectDatabaseMessages(shown, db.Info(), {c.bDrop ? "phonectrl" : "comment"});
    }
    std::vector<CtlRow> rows;
    if (c.bDrop) {
        db.Exec(CreateStatement(c.engine, "phoneCtrl"));
    } else {
        db.Exec("ALTER TABLE " + table + " RENAME COLUMN remark TO comment");
        rows.push_back(Expected(kMaincode, kOperator, 2, 0));  // the row from before, untouched
    }
    EXPECT_EQ(db.CtlRows(), rows);
    NextRunWorks(db.Info(), rows);
    if (c.engine == Engine::SQLite) {
        EXPECT_EQ(IntegrityCheck(db.Info()), "ok\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CommandTableChanges,
                         ::testing::Values(TableChange{"SQLiteDropped", Engine::SQLite, true},
                                           TableChange{"SQLiteAltered", Engine::SQLite, false},
                                           TableChange{"PostgreSQLDropped", Engine::PostgreSQL, true},
                                           TableChange{"PostgreSQLAltered", Engine::PostgreSQL, false},
                                           TableChange{"MariaDBDropped", Engine::MariaDB, true},
                                           TableChange{"MariaDBAltered", Engine::MariaDB, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// kill -9 of a real desk in the middle of a nine-row confirmation: the
// database holds the fifth insert until the desk is gone.

// What the database does to hold the fifth row, and how the stall is ended.
struct Stall {
    std::vector<std::string> make;
    std::vector<std::string> end;
};

Stall StallAfterFourRows(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: {
        // SQLite has no sleep: a join of three 2,048-row tables keeps the
        // insert busy for hours.
        std::vector<std::string> make = {"CREATE TABLE stall_rows (x INTEGER)",
                                         "INSERT INTO stall_rows (x) VALUES (1)"};
        for (int i = 0; i < 11; ++i)
            make.push_back("INSERT INTO stall_rows (x) SELECT x FROM stall_rows");
        make.push_back("CREATE TRIGGER stall BEFORE INSERT ON phoneCtrl WHEN (SELECT count(*) FROM phoneCtrl) >= 4 "
                       "BEGIN SELECT count(*) FROM stall_rows a, stall_rows b, stall_rows c; END");
        return {make, {"DROP TRIGGER stall"}};
    }
    case Engine::PostgreSQL:
        return {{"CREATE FUNCTION dbo.stall() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                 "IF (SELECT count(*) FROM dbo.phoneCtrl) >= 4 THEN PERFORM pg_sleep(600); END IF; "
                 "RETURN NEW; END $body$",
                 "CREATE TRIGGER stall BEFORE INSERT ON dbo.phoneCtrl FOR EACH ROW EXECUTE FUNCTION dbo.stall()"},
                // The server notices a client that is gone only when the
                // sleep ends: end the killed desk's session as an
                // administrator would.
                {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE datname = current_database() AND pid <> pg_backend_pid()",
                 "DROP TRIGGER stall ON dbo.phoneCtrl"}};
    case Engine::MariaDB:
        return {{"CREATE TRIGGER stall BEFORE INSERT ON phoneCtrl FOR EACH ROW "
                 "BEGIN IF (SELECT COUNT(*) FROM phoneCtrl) >= 4 THEN SET @slept = SLEEP(600); END IF; END"},
                {"DROP TRIGGER stall"}};
    }
    return {};
}

// The operator's keys for the nine changes of extension 8101, the only
// extension in the list: each list moved off its stored value, each text typed.
std::vector<tolvane::test::KeyStep> NineChangesByKeyboard(const std::string& info)
{
    using tolvane::test::Keys;
    using tolvane::test::Type;
    return {Keys("Down Tab Up Tab Down Down Tab"),  // 8101; check-in 1 -> 0; grade 2 -> 4; to the wakeup field
            Type(kWakeup),
            Keys("Tab Down Tab Down Tab"),          // lamp 0 -> 1; do-not-disturb 0 -> 1; to change-room
            Type("8205"),
            Keys("Tab"), Type("4321"),              // room password
            Keys("Tab Down Tab"),                   // room status VCI -> VCP; to the information text
            Type(info),
            Keys("Tab"), Type(kOperator),
            Keys("Tab"), Type(kPassword),
            Keys("Return")};
}

// Their rows: as kNineRows, with the room status one down from VCI (VCP,
// position 2) and the information text given.
std::vector<CtlRow> NineRowsByKeyboard(const std::string& info)
{
    std::vector<CtlRow> rows = kNineRows;
    rows[4] = Row(12, 2);
    rows[8] = Row(7, 1, info);
    return rows;
}

class DeskKilled : public Fault, public ::testing::WithParamInterface<Engine> {};

TEST_P(DeskKilled, InTheMiddleOfNineRowsLeavesTheFirstFourWholeAndTheNextRunWorks)
{
    const Engine engine = GetParam();
    PhoneTestDb db(engine);
    Prepare(db);
    const Stall stall = StallAfterFourRows(engine);
    for (const std::string& s : stall.make)
        db.Exec(s);

    tolvane::test::XSession x;
    CDatabase watcher;
    watcher.OpenEx(db.Info().connect.c_str());
    bool bKilledAtFour = false;
    const tolvane::test::DeskRun run = tolvane::test::RunDesk(
        x, TOLVANE_FRONTDESK, DeskArgs(db), NineChangesByKeyboard("killed"),
        tolvane::test::TestDataDir(), [&](size_t step, pid_t desk) {
            if (step + 1 != NineChangesByKeyboard("killed").size())
                return;
            // After Enter: once four rows are in, the desk is killed.
            for (int i = 0; i < 1200; ++i) {
                if (CtlRowsOf(watcher).size() >= 4) {
                    bKilledAtFour = true;
                    ::kill(desk, SIGKILL);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    EXPECT_TRUE(run.windowShown);
    EXPECT_TRUE(bKilledAtFour) << "the confirmation did not reach its fourth row; stderr: " << run.stdErr;
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_TRUE(run.boxes.empty());

    for (const std::string& s : stall.end)
        watcher.ExecuteSQL(s.c_str());
    // The first four rows, whole; the fifth was on the server when the desk
    // died, and a server may still finish it (MariaDB ends the sleep when
    // its client goes), but never in part.
    std::vector<CtlRow> rows = CtlRowsOf(watcher);
    std::vector<CtlRow> nine = NineRowsByKeyboard("killed");
    ASSERT_GE(rows.size(), 4u);
    ASSERT_LE(rows.size(), 5u);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), nine.begin())) << "the rows are not the first of the nine";
    std::cout << "killed at the fifth row: " << rows.size() << " rows kept\n";
    if (engine == Engine::SQLite) {
        EXPECT_EQ(IntegrityCheck(db.Info()), "ok\n");
    }

    // The next desk, the same way, goes through: its nine rows follow.
    const tolvane::test::DeskRun next =
        tolvane::test::RunDesk(x, TOLVANE_FRONTDESK, DeskArgs(db),
                               NineChangesByKeyboard("after"), tolvane::test::TestDataDir());
    EXPECT_EQ(next.exitCode, 0) << next.stdErr;
    EXPECT_EQ(next.stdOut, "IDOK\n");
    EXPECT_TRUE(next.boxes.empty());
    for (const CtlRow& r : NineRowsByKeyboard("after"))
        rows.push_back(r);
    EXPECT_EQ(CtlRowsOf(watcher), rows);
    if (engine == Engine::SQLite) {
        EXPECT_EQ(IntegrityCheck(db.Info()), "ok\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DeskKilled,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
