// The desk board in a real X session (Xvfb and openbox, started around this
// program by tests/support/x11-session.sh), beside two real phonectl
// processes linked to a real fias-exchange speaking as a strict exchange,
// with a second board as a program of its own, on each engine:
//   - the exchange killed: the header turns red and each controller raises
//     one link-down alert after link_alert_s; started again: link-back;
//   - a wakeup answered NR: one alert, the board raised over another window;
//   - acknowledged with a wrong pass word (refused, nothing written), then
//     the right one (recorded with the operator);
//   - two boards and two controllers: each event gave exactly one alert.
#include "BoardTestDb.h"
#include "NotifySocket.h"

#include "board/BoardWindow.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using boardtest::BoardDb;
using tolvane::test::Child;
using tolvane::test::Engine;

constexpr int kLinkAlertS = 3;

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits, with the event loop running, until pred holds; false after timeout.
bool WaitFor(const std::function<bool()>& pred, int nSeconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(100);
    }
    return true;
}

std::string OutputOf(const std::vector<std::string>& argv)
{
    int code = 0;
    return tolvane::test::RunForOutput(argv, {}, code);
}

class BoardX11Test : public ::testing::TestWithParam<Engine> {
protected:
    BoardX11Test() : m_db(GetParam()), m_dir(tolvane::test::TestDataDir() + "/x11-" + EngineName()) {}

    std::string EngineName() const { return tolvane::test::EngineName(GetParam()); }

    void StartExchange()
    {
        m_exchange = Child({FIAS_EXCHANGE_EXE, "--listen", "127.0.0.1:" + std::to_string(m_nPort), "--profile",
                            "strict", "--no-stdin", "--wakeup-answers", "NR"},
                           {}, "/dev/null", m_dir + "/exchange.log");
    }
    void StartController(const std::string& name, const std::map<std::string, std::string>& env = {})
    {
        const std::string conf = m_dir + "/" + name + ".conf";
        {
            std::ofstream out(conf);
            out << "connect = " << m_db.tdb.connect << "\nexchange = 127.0.0.1:" << m_nPort
                << "\ncontroller_name = " << name << "\nlink_alert_s = " << kLinkAlertS << "\npoll_interval_ms = 200\n";
        }
        chmod(conf.c_str(), 0600);
        m_controllers.emplace_back(std::vector<std::string>{PHONECTL_EXE, "--config", conf}, env, "/dev/null",
                                   m_dir + "/" + name + ".log");
    }
    std::map<std::string, std::string> LinkStates()
    {
        std::map<std::string, std::string> states;
        for (const auto& link : m_db.Links())
            states[link.name] = link.state;
        return states;
    }
    std::map<std::string, int> AlertCounts()
    {
        std::map<std::string, int> counts;
        for (const auto& alert : m_db.Alerts())
            ++counts[alert.kind];
        return counts;
    }
    std::string Logs()
    {
        return "exchange:\n" + ReadFile(m_dir + "/exchange.log") + "ctl-a:\n" + ReadFile(m_dir + "/ctl-a.log") +
               "ctl-b:\n" + ReadFile(m_dir + "/ctl-b.log");
    }

    BoardDb m_db;
    std::string m_dir;
    int m_nPort = FreePort();
    Child m_exchange;
    std::vector<Child> m_controllers;
};

TEST_P(BoardX11Test, LinkDownAndBackAnUnansweredWakeupAndItsAcknowledgement)
{
    std::system(("rm -rf '" + m_dir + "' && mkdir -p '" + m_dir + "'").c_str());
    m_db.AddRoom("8101", "101");
    m_db.AddOperator("desk", "pw-4711");
    StartExchange();
    // ctl-a runs as systemd runs a Type=notify service with a watchdog.
    boardtest::NotifySocket systemd;
    StartController("ctl-a", {{"NOTIFY_SOCKET", systemd.Path()}, {"WATCHDOG_USEC", "2000000"}});
    StartController("ctl-b");

    // The second board, a program of its own.
    const std::string connectFile = m_dir + "/board.connect";
    {
        std::ofstream out(connectFile);
        out << m_db.tdb.connect << "\n";
    }
    chmod(connectFile.c_str(), 0600);
    Child other({DESKBOARD_EXE, "--connect-file", connectFile}, {{"LC_ALL", "C"}}, "/dev/null",
                m_dir + "/deskboard.log");

    board::CBoardWindow board(m_db.tdb.connect, 10, 500);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    const auto bothUp = [&] {
        return LinkStates() == std::map<std::string, std::string>{{"ctl-a", "up"}, {"ctl-b", "up"}};
    };
    ASSERT_TRUE(WaitFor(bothUp)) << Logs();
    ASSERT_TRUE(WaitFor([&] { return !board.Header()->property("red").toBool(); }))
        << board.Header()->text().toStdString();
    EXPECT_TRUE(AlertCounts().empty());
    EXPECT_TRUE(systemd.Has("READY=1"));
    EXPECT_TRUE(WaitFor([&] { return systemd.Has("STATUS=link up with 127.0.0.1:"); }, 10));
    EXPECT_TRUE(WaitFor([&] { return systemd.Has("WATCHDOG=1"); }, 10));

    // The exchange dies: red at once, one link-down alert per link after link_alert_s.
    m_exchange.Kill(SIGKILL);
    m_exchange.Wait();
    ASSERT_TRUE(WaitFor([&] { return board.Header()->property("red").toBool(); })) << Logs();
    EXPECT_TRUE(board.Header()->text().contains(QStringLiteral("link down since")))
        << board.Header()->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return AlertCounts()["link-down"] == 2; }, 20)) << Logs();
    StartExchange();
    ASSERT_TRUE(WaitFor([&] { return AlertCounts()["link-back"] == 2; }, 30)) << Logs();
    ASSERT_TRUE(WaitFor([&] { return !board.Header()->property("red").toBool(); }));

    // Another window has the focus; every alert so far is acknowledged.
    m_db.Exec("UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'night', [ackAt] = " + m_db.Stamp(std::time(nullptr)));
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("elsewhere"));
    elsewhere.resize(400, 300);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &elsewhere; })) << "the window manager";
    const int nCalls = board.AttentionCount();

    // A wakeup that the exchange rings at its time and the guest does not answer.
    m_db.AddRow("8101", 4, 1, 1, boardtest::WakeupText(std::time(nullptr) + 2));
    ASSERT_TRUE(WaitFor([&] { return AlertCounts()["wakeup-not-answered"] == 1; }, 30)) << Logs();
    ASSERT_TRUE(WaitFor([&] { return board.AttentionCount() > nCalls; }));
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &board; }, 5))
        << "the board is raised and takes the focus";

    // Acknowledged: a wrong pass word first, then the right one.
    ASSERT_TRUE(WaitFor([&] { return board.Alerts()->rowCount() > 0 && board.Shown().alerts[0].IsOpen(); }));
    board.Alerts()->selectRow(0);
    bool bDone = false;
    QTimer::singleShot(0, [&] {
        board::CAckDialog* dialog = board.AckDialog();
        ASSERT_NE(dialog, nullptr);
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::keyClicks(dialog->OperatorEdit(), QStringLiteral("desk"));
        QTest::keyClicks(dialog->PasswordEdit(), QStringLiteral("pw-4710"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(dialog->MessageLabel()->text().isEmpty());
        EXPECT_EQ(m_db.AlertCount("[ackAt] IS NULL"), 1) << "nothing written";
        QTest::keyClicks(dialog->PasswordEdit(), QStringLiteral("pw-4711"));
        QTest::mouseClick(ok, Qt::LeftButton);
        bDone = true;
    });
    QTest::mouseClick(board.AckButton(), Qt::LeftButton);
    ASSERT_TRUE(bDone);
    bool bFound = false;
    for (const auto& alert : m_db.Alerts()) {
        if (alert.kind == "wakeup-not-answered") {
            bFound = true;
            EXPECT_EQ(alert.ackOperator, "desk");
            EXPECT_TRUE(alert.bAcked);
        }
    }
    EXPECT_TRUE(bFound);

    // Each event one alert, for two boards and two controllers.
    EXPECT_EQ(AlertCounts(),
              (std::map<std::string, int>{{"link-down", 2}, {"link-back", 2}, {"wakeup-not-answered", 1}}))
        << Logs();
    const std::string windows = OutputOf({"xdotool", "search", "--name", "^Desk board$"});
    EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 2) << windows;
    EXPECT_FALSE(other.Ended()) << ReadFile(m_dir + "/deskboard.log");
    for (Child& ctl : m_controllers)
        ctl.Kill(SIGTERM);
    for (Child& ctl : m_controllers)
        EXPECT_EQ(ctl.Wait(), 0) << Logs();
    EXPECT_TRUE(systemd.Has("STOPPING=1"));
    EXPECT_TRUE(systemd.Has("STATUS=link down since ")) << "the link was down while the exchange was away";
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardX11Test, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(tolvane::test::EngineName(info.param)); });

}  // namespace
