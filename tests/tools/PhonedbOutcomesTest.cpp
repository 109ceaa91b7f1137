// phonedb status, archive, operators, passwd --remove, charges and rows
// --archive, on each engine, and check's word on files others can read.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane::test;

namespace {

// Checks the phonedb tool from outside: rows are put into the tables by SQL over m_db, a phonedb
// command is run, and its exit code, its exact text and what the tables then hold are compared.
// The fixture gives each test an initialised database and helpers that write links and rows of a
// chosen age or state, so the tests differ mainly in the data they plant. Tests on the fixture run
// once for each engine; the file-permission test at the end stands apart and builds its own SQLite
// target. Rows must be committed before a command is run, since the tool has to find them there.
class PhonedbOutcomes : public Phonedb {
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so it is called by hand, and first, because Init
        // needs what it prepares. A failed ASSERT in SetUp makes GoogleTest skip the test body, so
        // no test runs on a half-made database.
        Phonedb::SetUp();
        CToolResult r = Init(true);
        ASSERT_EQ(0, r.nExitCode) << r.strErr;
    }

    // The database's own time in UTC, nSeconds ago, as an SQL expression.
    std::string Ago(int nSeconds) const
    {
        const std::string n = std::to_string(nSeconds);
        // The result is SQL text to be pasted into a statement without quotes; bound as a
        // parameter or quoted, it would be stored as the words themselves. Ago(45) on MariaDB
        // gives UTC_TIMESTAMP() - INTERVAL 45 SECOND.
        switch (GetParam()) {
        case Engine::SQLite: return "strftime('%Y-%m-%d %H:%M:%S', 'now', '-" + n + " seconds')";
        case Engine::PostgreSQL: return "now() AT TIME ZONE 'UTC' - INTERVAL '" + n + " seconds'";
        case Engine::MariaDB: return "UTC_TIMESTAMP() - INTERVAL " + n + " SECOND";
        }
        return "";
    }

    // Only the name, the state and the heartbeat's age vary; the link has been in its state for
    // 600 seconds and has a fixed peer, which the status test looks for. The name and state are
    // pasted between quotes, so they must hold no single quote.
    void AddLink(const std::string& name, const std::string& state, int nHeartbeatAge)
    {
        m_db.ExecuteSQL(("INSERT INTO [dbo].[phoneLink] ([linkName], [state], [since], [peer], [heartbeat]) "
                         "VALUES ('" +
                         name + "', '" + state + "', " + Ago(600) + ", '10.0.0.5:5010', " + Ago(nHeartbeatAge) + ")")
                            .c_str());
    }

    // The serial number is given outright so that a test can name the rows it expects back.
    // pszReserve2 is the time of last change that archive compares with its cut-off; a null
    // pointer stores SQL NULL, not an empty text.
    void AddRow(int nSerial, int nProcess, const char* pszReserve2)
    {
        const std::string reserve2 = pszReserve2 ? std::string("'") + pszReserve2 + "'" : "NULL";
        m_db.ExecuteSQL(("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                         "[operator], [reserve2]) VALUES (" +
                         std::to_string(nSerial) + ", '8101', 2, " + std::to_string(nProcess) + ", 1, 'wang', " +
                         reserve2 + ")")
                            .c_str());
    }

    // Returns the first tab-separated field of each line: "2\t8101\n4\t8101\n" gives {"2", "4"},
    // and empty output gives an empty list. It relies on a tab in each line and a newline at its
    // end, as the next line is taken to start just after that newline. The operators test uses it
    // for names.
    std::vector<std::string> Serials(const std::string& output) const
    {
        std::vector<std::string> serials;
        for (size_t at = 0; at < output.size();) {
            const size_t end = output.find('\n', at);
            serials.push_back(output.substr(at, output.find('\t', at) - at));
            at = end + 1;
        }
        return serials;
    }
};

// The exit code grades the state: 0 when nobody is needed, 1 for an open alert, 2 when no
// controller has reported or a link is down or stale. The steps build on one another, so each
// expectation includes what earlier steps left in the tables.
TEST_P(PhonedbOutcomes, StatusExitsByWhatNeedsAPerson)
{
    CToolResult r = Command("status");
    EXPECT_EQ(2, r.nExitCode) << r.strOut << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "links: none; no controller has reported\n")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "queue: 0 rows waiting\n")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "alerts: 0 open\n")) << r.strOut;

    // A heartbeat 2 seconds old is fresh, while 31 seconds is stale in the cases below. This one
    // goes on ageing as the test runs, so the later exit codes of 0 and 1 hold only while the
    // steps stay quick.
    AddLink("desk-host:101", "up", 2);
    r = Command("status");
    EXPECT_EQ(0, r.nExitCode) << r.strOut << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "link desk-host:101: up since ")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, ", peer 10.0.0.5:5010, heartbeat ")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "stale")) << r.strOut;

    // Rows waiting are told, with the oldest one's wait; they alone need no one.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8101', 2, 1, 1, 'wang')");
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator]) "
                    "VALUES ('8102', 3, 1, 1, 'wang')");
    // Both rows were numbered by the database, so the first is row 1, and that is the one the
    // report must name as the oldest.
    r = Command("status");
    EXPECT_EQ(0, r.nExitCode) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "queue: 2 rows waiting, the oldest (row 1) for ")) << r.strOut;

    // An alert nobody acknowledged; then acknowledged.
    m_db.ExecuteSQL(("INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [maincode], [serialNo], [text], "
                     "[raisedAt]) VALUES ('row-failed:1', 'row-failed', '8101', 1, 'not carried\tby the link', " +
                     Ago(5) + ")")
                        .c_str());
    r = Command("status");
    EXPECT_EQ(1, r.nExitCode) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "alerts: 1 open\n  alert 1 at ")) << r.strOut;
    // The alert was stored with a real tab and is printed as a backslash and a t, which keeps an
    // alert on one line whatever its text holds.
    EXPECT_TRUE(Contains(r.strOut, ": row-failed 8101: not carried\\tby the link\n")) << r.strOut;
    // There is one alert, so no WHERE is needed. With the link still up and the two queued rows
    // needing no one, acknowledging it must bring the exit code back to 0.
    m_db.ExecuteSQL(("UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'wang', [ackAt] = " + Ago(0)).c_str());
    EXPECT_EQ(0, Command("status").nExitCode);

    // A second controller that is down, or whose heartbeat stopped, needs someone.
    struct Case {
        const char* state;
        int nAge;
        const char* said;
    } const cases[] = {
        {"down", 1, "link desk-host:102: down since "},
        {"up", 45, "(stale: the controller is gone)"},
        {"starting", 31, "(stale: the controller is gone)"},
    };
    // Each case is wrong in one way only: the down link has a fresh heartbeat of 1 second, and the
    // other two have a good state but an old heartbeat. desk-host:101 stays healthy, so the exit
    // code of 2 comes from the second link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        AddLink("desk-host:102", c.state, c.nAge);
        r = Command("status");
        EXPECT_EQ(2, r.nExitCode) << r.strOut;
        EXPECT_TRUE(Contains(r.strOut, c.said)) << r.strOut;
        // The next case adds a link of the same name, so this one has to go first.
        m_db.ExecuteSQL("DELETE FROM [dbo].[phoneLink] WHERE [linkName] = 'desk-host:102'");
    }
}

// A row moves only if its process is 2, 3 or 4 and its reserve2 is a well-formed time strictly
// before the cut-off. A bare date means midnight UTC at its start, which is why row 4, changed at
// that very second, stays.
TEST_P(PhonedbOutcomes, ArchiveMovesOnlyFinishedRowsChangedBeforeTheDate)
{
    AddRow(1, 3, "2026-11-01T10:00:00Z");  // confirmed, before: moves
    AddRow(2, 1, "2026-01-01T00:00:00Z");  // queued: never moves
    AddRow(3, 4, "2026-11-30T23:59:59Z");  // failed, before: moves
    AddRow(4, 2, "2026-12-01T00:00:00Z");  // sent at the cut-off itself: stays
    AddRow(5, 3, nullptr);                 // no time of change: stays
    AddRow(6, 2, "yesterday");             // no time as the controller writes it: stays
    AddRow(7, 2, "2026-11-15T08:00:00Z");  // sent, before: moves
    // Taken before the run, to be compared with the archive afterwards: the move must keep the
    // values of these seven columns. The later query has no WHERE, so a row archived by mistake
    // would show as well.
    const auto before = QueryRows(m_db,
                                  "SELECT [serialNo], [maincode], [command], [process], [newStatus], "
                                  "[operator], [reserve2] FROM [dbo].[phoneCtrl] WHERE [serialNo] IN (1, 3, 7) "
                                  "ORDER BY [serialNo]",
                                  7);

    CToolResult r = Command("archive", {"--before", "2026-12-01"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("moved 3 finished rows changed before 2026-12-01T00:00:00Z into phoneCtrlArchive\n", r.strOut);
    EXPECT_EQ((std::vector<std::string>{"2", "4", "5", "6"}), Serials(Command("rows").strOut));
    EXPECT_EQ((std::vector<std::string>{"1", "3", "7"}), Serials(Command("rows", {"--archive"}).strOut));
    EXPECT_EQ(before, QueryRows(m_db,
                                "SELECT [serialNo], [maincode], [command], [process], [newStatus], "
                                "[operator], [reserve2] FROM [dbo].[phoneCtrlArchive] ORDER BY [serialNo]",
                                7));

    // One second later, row 4 falls before the cut-off. The count covers this run alone, not the
    // three rows already archived, and "row" turns singular.
    r = Command("archive", {"--before", "2026-12-01T00:00:01Z"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("moved 1 finished row changed before 2026-12-01T00:00:01Z into phoneCtrlArchive\n", r.strOut);
    EXPECT_EQ((std::vector<std::string>{"2", "5", "6"}), Serials(Command("rows").strOut));
}

TEST_P(PhonedbOutcomes, ArchiveWorksInBatches)
{
    const int kRows = 2300;
    m_db.BeginTrans();
    // 2 + i % 3 runs through 3, 4, 2, so the three finished states are mixed all along the queue.
    // The added row 2301 is still queued and must be the one left behind.
    for (int i = 1; i <= kRows; ++i)
        AddRow(i, 2 + i % 3, "2026-10-01T00:00:00Z");
    AddRow(kRows + 1, 1, nullptr);
    m_db.CommitTrans();
    // The time may be written with a space and without seconds; it is read as UTC and repeated in
    // full in the message.
    CToolResult r = Command("archive", {"--before", "2026-11-01 06:00"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("moved 2300 finished rows changed before 2026-11-01T06:00:00Z into phoneCtrlArchive\n", r.strOut);
    EXPECT_EQ(1, CountRows(m_db, "phoneCtrl"));
    EXPECT_EQ(kRows, CountRows(m_db, "phoneCtrlArchive"));
}

// While archive runs, a desk keeps queuing and a controller keeps moving
// rows: no row is lost or kept twice, and no queued row is archived.
TEST_P(PhonedbOutcomes, ArchiveRunsBesideDesksAndControllers)
{
    // Numbered by the database, as the desks' rows are: 1 to kOld.
    const int kOld = 3000;
    m_db.BeginTrans();
    for (int i = 1; i <= kOld; ++i)
        m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [operator], "
                        "[reserve2]) VALUES ('8101', 2, 3, 1, 'wang', '2026-10-01T00:00:00Z')");
    m_db.CommitTrans();

    CToolResult archived;
    // The thread writes archived, so the main thread may read it only after join.
    std::thread archive([&] { archived = Command("archive", {"--before", "2026-11-01"}); });
    // The desk's rows, and the controller sending each one it finds.
    int nQueued = 0;
    std::string failure;
    // Nothing may leave this function before the join, as destroying a running std::thread ends
    // the whole program. A database error is therefore kept as text and asserted on afterwards.
    try {
        for (int i = 0; i < 60; ++i) {
            m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], "
                            "[operator]) VALUES ('8101', 2, 1, 1, 'wang')");
            ++nQueued;
            // Every other new row, 30 of the 60, becomes finished, but with a time after the
            // cut-off, so it must stay. MAX finds the row just inserted, because no one else is
            // adding rows.
            if (i % 2 == 0)
                m_db.ExecuteSQL("UPDATE [dbo].[phoneCtrl] SET [process] = 2, [reserve2] = '2026-12-25T10:00:00Z' "
                                "WHERE [serialNo] = (SELECT MAX([serialNo]) FROM [dbo].[phoneCtrl])");
        }
    } catch (const CDBException& e) {
        failure = e.m_strError.str();
    }
    archive.join();
    ASSERT_EQ("", failure);
    ASSERT_EQ(0, archived.nExitCode) << archived.strErr;
    EXPECT_EQ("moved 3000 finished rows changed before 2026-11-01T00:00:00Z into phoneCtrlArchive\n", archived.strOut);
    EXPECT_EQ(kOld, CountRows(m_db, "phoneCtrlArchive"));
    EXPECT_EQ(nQueued, CountRows(m_db, "phoneCtrl"));
    // The totals alone would still agree if a new row had been archived in place of an old one;
    // serial numbers above 3000 in the archive would give that away.
    EXPECT_EQ(
        0u,
        QueryRows(m_db, "SELECT [serialNo] FROM [dbo].[phoneCtrlArchive] WHERE [serialNo] > " + std::to_string(kOld), 1)
            .size());
}

TEST_P(PhonedbOutcomes, OperatorsAreListedWithoutTheirHashesAndRemoved)
{
    ASSERT_EQ(0, Passwd("wang", "desk pass\n").nExitCode);
    ASSERT_EQ(0, Passwd("李明", "another\n").nExitCode);
    // This value is no usable hash, so the operator must still be listed, but as unusable.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES ('broken', 'plain text')");

    CToolResult r = Command("operators");
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    const std::vector<std::string> lines = Serials(r.strOut);  // the names
    EXPECT_EQ((std::vector<std::string>{"broken", "wang", "李明"}), lines) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "broken\tunusable: ")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "wang\tusable\n")) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, "李明\tusable\n")) << r.strOut;
    // Neither a real hash nor the broken stored value may be printed, not even in the reason given
    // for "unusable".
    EXPECT_FALSE(Contains(r.strOut, "$argon2id$")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "plain text")) << r.strOut;

    r = Command("passwd", {"--remove", "李明"});
    EXPECT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("operator 李明 removed\n", r.strOut);
    r = Command("passwd", {"--remove", "nobody"});
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "there is no operator nobody; nothing was changed")) << r.strErr;
    EXPECT_EQ((std::vector<std::string>{"broken", "wang"}), Serials(Command("operators").strOut));

    // With no operators the command prints a hint; it holds no tab, so it is compared whole and
    // not through Serials.
    m_db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator]");
    EXPECT_EQ("no operators: phonedb passwd NAME sets one\n", Command("operators").strOut);
}

TEST_P(PhonedbOutcomes, ChargesAreListedInTheirOrder)
{
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCharge] ([postingNo], [maincode], [amount], [postedAt], [raw], "
                    "[receivedAt]) VALUES ('17', '8101', '250', '2026-12-25 09:59:00', 'PS|RN8101|P#17|TA250|', "
                    "'2026-12-25 10:00:00')");
    // A NULL amount and a NULL postedAt must come out as empty fields, so that the later columns
    // keep their places.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCharge] ([postingNo], [maincode], [amount], [postedAt], [raw], "
                    "[receivedAt]) VALUES ('18', '8102', NULL, NULL, 'PS|RN8102|P#18|', '2026-12-25 10:05:00')");
    CToolResult r = Command("charges", {"--header"});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("chargeNo\tpostingNo\tmaincode\tamount\tpostedAt\traw\treceivedAt\n"
              "1\t17\t8101\t250\t2026-12-25 09:59:00\tPS|RN8101|P#17|TA250|\t2026-12-25 10:00:00\n"
              "2\t18\t8102\t\t\tPS|RN8102|P#18|\t2026-12-25 10:05:00\n",
              r.strOut);
    // --since leaves out the charge it names, so 1 starts at charge 2. The raw text has bars but
    // no comma or quote, so CSV leaves it unquoted, and lines end in CR LF.
    r = Command("charges", {"--since", "1", "--format", "csv"});
    EXPECT_EQ("2,18,8102,,,PS|RN8102|P#18|,2026-12-25 10:05:00\r\n", r.strOut) << r.strErr;
}

// The engine's name becomes the suffix of each test's name, so it must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Engines, PhonedbOutcomes,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

// A database file others can read is named by check, with the way to close it.
TEST(PhonedbFiles, CheckNamesADatabaseFileOthersCanRead)
{
    CTarget target = MakeTarget(Engine::SQLite);
    std::vector<std::string> init{"init", "--sample"};
    // The same connection arguments go to init and check, so that both work on one database file.
    init.insert(init.end(), target.connectArgs.begin(), target.connectArgs.end());
    ASSERT_EQ(0, RunTool(PHONEDB_EXE, init, "", target.env).nExitCode);
    std::vector<std::string> check{"check"};
    check.insert(check.end(), target.connectArgs.begin(), target.connectArgs.end());
    // As init leaves it, the file must not draw the complaint; this also shows that the one below
    // comes from the chmod.
    EXPECT_FALSE(Contains(RunTool(PHONEDB_EXE, check, "", target.env).strOut, "can be read by other users"));

    // The last digit, 4, gives other users read access. The advised o-rwx would clear just that
    // digit, turning 0644 into 0640.
    chmod(target.tdb.name.c_str(), 0644);
    CToolResult r = RunTool(PHONEDB_EXE, check, "", target.env);
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strOut, "WRONG  database file " + target.tdb.name +
                                       " can be read by other users (mode 0644): chmod o-rwx " + target.tdb.name))
        << r.strOut;
}

}  // namespace
