// The board and the controller's outcome writer with the least roles that
// phonedb gives the desks and the controller, on the server engines: the
// controller's login keeps its link row and raises alerts (a repeated event
// included), the desk's login reads the board and acknowledges an alert.
#include "BoardTestDb.h"

#include "board/BoardSource.h"
#include "controller/Outcomes.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

using boardtest::BoardDb;
using tolvane::test::Engine;

class LeastRoles : public ::testing::TestWithParam<Engine> {
protected:
    LeastRoles() : m_db(GetParam()) {}

    // phonedb upgrade gives the roles their rights on this database.
    void GrantRoles(const std::string& desk, const std::string& controller)
    {
        const std::string file = tolvane::test::TestDataDir() + "/roles-" + EngineName() + ".connect";
        std::ofstream(file) << m_db.tdb.connect << "\n";
        chmod(file.c_str(), 0600);
        int nExit = 0;
        const std::string out = tolvane::test::RunForOutput(
            {PHONEDB_EXE, "upgrade", "--connect-file", file, "--desk-role", desk, "--controller-role", controller},
            {{"TOLVANE_CONNECT", ""}}, nExit);
        ASSERT_EQ(nExit, 0) << out;
    }
    // A login with the role alone; its connection string.
    std::string Login(const std::string& role, const std::string& login, const std::string& password)
    {
        std::string admin;
        if (GetParam() == Engine::PostgreSQL) {
            m_db.Exec("CREATE ROLE " + login + " LOGIN PASSWORD '" + password + "' IN ROLE " + role);
            admin = "UID=postgres;";
        } else {
            m_db.Exec("CREATE USER '" + login + "'@'%' IDENTIFIED BY '" + password + "'");
            m_db.Exec("GRANT " + role + " TO '" + login + "'@'%'");
            m_db.Exec("SET DEFAULT ROLE " + role + " FOR '" + login + "'@'%'");
            admin = "UID=tolvane;";
        }
        std::string connect = m_db.tdb.connect;
        const std::string part = admin + "PWD=" + m_db.tdb.password + ";";
        const size_t at = connect.find(part);
        EXPECT_NE(at, std::string::npos) << "the fixture's connection names its login as expected";
        return at == std::string::npos ? connect
                                       : connect.replace(at, part.size(), "UID=" + login + ";PWD=" + password + ";");
    }
    std::string EngineName() const { return tolvane::test::EngineName(GetParam()); }

    BoardDb m_db;
};

TEST_P(LeastRoles, TheControllerWritesOutcomesAndTheDeskAcknowledges)
{
    GrantRoles("board_desk_role", "board_ctl_role");
    const std::string ctl = Login("board_ctl_role", "board_ctl_login", "Ctl1pw");
    const std::string desk = Login("board_desk_role", "board_desk_login", "Desk1pw");
    m_db.AddOperator("desk", "pw-4711");

    std::string log;
    auto writer = [&](const char* name) {
        phonectl::OutcomeSettings settings;
        settings.connect = ctl;
        settings.linkName = name;
        return std::make_unique<phonectl::COutcomes>(settings, [&](const std::string& line) { log += line + "\n"; });
    };
    auto a = writer("ctl-a");
    auto b = writer("ctl-b");
    const std::time_t now = std::time(nullptr);
    a->LinkUp("127.0.0.1:5010");
    a->RunOnce(now);
    b->RunOnce(now);
    // A row fails while both watch: the second insert meets the key, taken as done.
    m_db.AddRow("8101", 2, 4, 1, "", "the exchange does not carry this command", now);
    a->RunOnce(now + 1);
    b->RunOnce(now + 1);
    a->RunOnce(now + 6);
    EXPECT_EQ(log.find("trying again"), std::string::npos) << log;
    ASSERT_EQ(m_db.Links().size(), 2u) << log;
    auto alerts = m_db.Alerts();
    ASSERT_EQ(alerts.size(), 1u) << log;
    EXPECT_EQ(alerts[0].kind, "row-failed");

    board::CBoardSource source(desk);
    board::Snapshot s = source.Refresh(now + 7);
    EXPECT_EQ(s.problem, "");
    EXPECT_EQ(s.links.size(), 2u);
    ASSERT_EQ(s.alerts.size(), 1u);
    std::string error;
    EXPECT_EQ(source.Acknowledge(s.alerts[0].nAlertNo, "desk", CSecretString("pw-4711"), now + 8, error),
              board::CBoardSource::ackDone)
        << error;
    EXPECT_EQ(m_db.Alerts()[0].ackOperator, "desk");
}

INSTANTIATE_TEST_SUITE_P(Servers, LeastRoles, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(tolvane::test::EngineName(info.param)); });

}  // namespace
