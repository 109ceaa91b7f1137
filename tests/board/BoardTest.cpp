// The desk board over a real database on each engine, driven through its
// widgets on the offscreen platform: the header, the alerts and their
// acknowledgement, today's wakeups, the last commands, a lost database.
#include "BoardTestDb.h"

#include "board/BoardWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <filesystem>

namespace {

using board::CBoardWindow;
using board::WakeupState;
using boardtest::BoardDb;
using tolvane::test::Engine;

// Fixture run once for each engine, with its own BoardDb and a hand-moved clock. The window asks
// the clock for the time instead of reading the system's, so a test makes time pass by changing
// m_now and calling Refresh, with no sleeping.
class BoardTest : public ::testing::TestWithParam<Engine> {
protected:
    BoardTest() : m_db(GetParam()), m_now(std::time(nullptr)) {}

    // An empty connect means the fixture's own database. The window is shown and waited for
    // because the tests send it real mouse and key events.
    std::unique_ptr<CBoardWindow> Board(const std::string& connect = "")
    {
        auto window = std::make_unique<CBoardWindow>(connect.empty() ? m_db.tdb.connect : connect, 10, 0);
        // The lambda reads m_now at each call, so later changes reach the window without setting
        // the clock again. It holds a pointer to the fixture, so the window must not outlive it;
        // as a local of the test body it does not.
        window->SetClock([this] { return m_now; });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    // A cell without an item reads as empty text, so comparing with an empty QString does not tell
    // a missing item from a blank one.
    static QString Cell(QTableWidget* table, int nRow, int nColumn)
    {
        auto* item = table->item(nRow, nColumn);
        return item ? item->text() : QString();
    }
    // Needs an item in column 1 of the row. visualItemRect gives viewport coordinates, so the
    // click has to go to the viewport and not to the table itself.
    static void ClickRow(QTableWidget* table, int nRow)
    {
        const QRect rect = table->visualItemRect(table->item(nRow, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    BoardDb m_db;
    std::time_t m_now;
};

// Each case starts from emptied link and queue tables and changes one thing, so a red header can
// be traced to that one cause.
TEST_P(BoardTest, HeaderShowsEachLinkAndTheQueueAndTurnsRedForWhatNeedsAPerson)
{
    struct Case {
        const char* what;
        const char* state;
        // Seconds. A heartbeat counts as gone when older than 30 s (kGoneAfterS), so 31 is just
        // past the limit and 2 is well inside it.
        int nHeartbeatAgo;
        int nWaitingRows;
        int nWaitS;  // how long the board has seen them
        bool bRed;
        const char* line;
    } cases[] = {
        {"all well", "up", 2, 0, 0, false, "link up since"},
        {"a link down", "down", 2, 0, 0, true, "link down since"},
        {"a heartbeat stale", "up", 31, 0, 0, true, "no heartbeat since"},
        {"a row waiting 30 s", "up", 2, 3, 30, false, "3 row(s) waiting, the oldest for 30 s"},
        {"a row waiting 61 s", "up", 2, 3, 61, true, "3 row(s) waiting, the oldest for 1 min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.Exec("DELETE FROM [dbo].[phoneLink]");
        m_db.Exec("DELETE FROM [dbo].[phoneCtrl]");
        m_db.AddLink("front-1", c.state, m_now - 3600, m_now - c.nHeartbeatAgo, "10.0.0.5:5010");
        // The wait below moves m_now; it is put back after the second refresh so that each case
        // starts from the same time.
        const std::time_t start = m_now;
        // Do-not-disturb rows in state 1, queued, which is what the header counts as waiting.
        for (int i = 0; i < c.nWaitingRows; ++i)
            m_db.AddRow("8101", 2, 1, 1, "");
        auto board = Board();
        // A queued row carries no time of insertion, so its age can only run from the refresh that
        // first saw it. This refresh starts that count and the one after the clock moves reads it;
        // with a single refresh the wait would be 0.
        board->Refresh();
        m_now += c.nWaitS;
        // The heartbeat has to move with the clock. Left alone, it would be 2 + 61 = 63 s old in
        // the last case and turn the header red for the wrong reason, and at 32 s it would spoil
        // the 30 s case.
        m_db.Exec("UPDATE [dbo].[phoneLink] SET [heartbeat] = " + m_db.Stamp(m_now - c.nHeartbeatAgo));
        board->Refresh();
        m_now = start;
        const QString header = board->Header()->text();
        EXPECT_TRUE(header.contains(QString::fromUtf8(c.line))) << header.toStdString();
        EXPECT_TRUE(header.contains(QStringLiteral("front-1"))) << header.toStdString();
        // An unset property reads as false, so a header never marked red passes as not red.
        EXPECT_EQ(board->Header()->property("red").toBool(), c.bRed) << header.toStdString();
    }
    m_db.Exec("DELETE FROM [dbo].[phoneLink]");
    auto board = Board();
    board->Refresh();
    EXPECT_TRUE(board->Header()->text().contains(QStringLiteral("No controller is running")));
    EXPECT_TRUE(board->Header()->property("red").toBool());
}

TEST_P(BoardTest, TodaysWakeupsInEveryStateInColourAndNoneOfOtherDays)
{
    m_db.AddLink("front-1", "up", m_now - 60, m_now);
    m_db.AddRoom("8101", "\xe5\xa4\xa7\xe5\xa0\x82 101");  // 大堂 101
    // Noon today, so that every wakeup below falls on today whatever the clock.
    m_now = tolvane::test::NoonOf(m_now);
    // Counted from noon, 24 hours back is still yesterday when the clocks change by an hour in
    // between.
    const std::time_t yesterday = m_now - 24 * 3600;
    // Yesterday's rows first, as a queue holds them.
    m_db.AddRow("8199", 4, 3, 1, boardtest::WakeupText(yesterday + 600), "wakeup answered", yesterday);
    // Its last change was yesterday but its wakeup is at 14:00 today, so it must be listed: the
    // wakeup's time decides the day, not the row's.
    m_db.AddRow("8198", 4, 2, 1, boardtest::WakeupText(m_now + 7200), "", yesterday);  // set yesterday for today
    // The process number alone does not fix the state. Process 2 is Sent while the time is ahead,
    // Retrying when the reason says so, and Overdue at 11 minutes past with no reason; process 4
    // splits by its reason into NotAnswered, Busy and Refused.
    struct Case {
        const char* maincode;
        int nProcess;
        int nMinutes;  // the wakeup's time from now
        const char* reason;
        WakeupState state;
    } cases[] = {
        {"8101", 1, 60, "", WakeupState::Queued},
        {"8102", 2, 30, "", WakeupState::Sent},
        {"8103", 2, -3, "the exchange is retrying", WakeupState::Retrying},
        {"8104", 3, -20, "wakeup answered", WakeupState::Answered},
        {"8105", 4, -30, "wakeup not answered", WakeupState::NotAnswered},
        {"8106", 4, -40, "line busy", WakeupState::Busy},
        {"8107", 4, -50, "refused by the exchange", WakeupState::Refused},
        {"8108", 2, -11, "", WakeupState::Overdue},
    };
    // A queued row has had no state change yet, so it gets 0 for the time of change; the others
    // changed a minute ago.
    for (const Case& c : cases)
        m_db.AddRow(c.maincode, 4, c.nProcess, 1, boardtest::WakeupText(m_now + c.nMinutes * 60), c.reason,
                    c.nProcess == 1 ? 0 : m_now - 60);
    // A wakeup row with an empty comment cancels a wakeup, so it has no time to list.
    m_db.AddRow("8109", 4, 2, 1, "", "", m_now - 60);                                   // a cancellation
    m_db.AddRow("8110", 4, 2, 1, boardtest::WakeupText(m_now + 24 * 3600), "", m_now);  // tomorrow

    auto board = Board();
    board->Refresh();
    QTableWidget* table = board->Wakeups();
    // Keyed by extension, so the comparison does not depend on the table's order. A wrongly listed
    // 8109, 8110 or 8199 would add a key and fail it. The state is read from the item's user data,
    // not from its translated text.
    std::map<std::string, WakeupState> shown;
    for (int r = 0; r < table->rowCount(); ++r)
        shown[Cell(table, r, 0).toStdString()] = static_cast<WakeupState>(
            table->item(r, 3)->data(Qt::UserRole).toInt());
    std::map<std::string, WakeupState> expected;
    for (const Case& c : cases)
        expected[c.maincode] = c.state;
    expected["8198"] = WakeupState::Sent;
    EXPECT_EQ(shown, expected);
    // In time order, each state in its own colour and words; the room from phoneRoom.
    EXPECT_EQ(Cell(table, 0, 0), QStringLiteral("8107"));
    std::set<QRgb> colours;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto state = static_cast<WakeupState>(table->item(r, 3)->data(Qt::UserRole).toInt());
        EXPECT_EQ(Cell(table, r, 3), CBoardWindow::WakeupStateText(state));
        colours.insert(table->item(r, 3)->foreground().color().rgb());
        // 8101 is the one extension here with a phoneRoom row, so it alone has a room name to
        // check.
        if (Cell(table, r, 0) == QStringLiteral("8101")) {
            EXPECT_EQ(Cell(table, r, 1), QString::fromUtf8("\xe5\xa4\xa7\xe5\xa0\x82 101"));
        }
    }
    // Nine rows but eight states, as 8102 and 8198 are both Sent; fewer colours would mean that
    // two states look alike.
    EXPECT_EQ(colours.size(), 8u);
}

TEST_P(BoardTest, TheLastTwoHundredCommandsNewestFirstWithoutARoomPhonePassword)
{
    // These rows alone exceed the 200 shown. The four added after them have the highest serial
    // numbers, so they must fill table rows 0 to 3 in reverse order of insertion.
    m_db.AddRows(250, 2, m_now - 30);
    const std::string chinese = "\xe8\xaf\xb7\xe5\x9b\x9e\xe7\x94\xb5";  // 请回电
    // 255 characters of three bytes each, 765 bytes: the comment column's length counts
    // characters, so a full one must arrive uncut.
    std::string longText;
    for (int i = 0; i < 255; ++i)
        longText += "\xe5\xad\x97";                                                     // 字
    m_db.AddRow("8101", 7, 2, 1, chinese, "", m_now - 20, "\xe7\x8e\x8b\xe8\x8a\xb3");  // 王芳
    // Command 5 carries the room phone's password in comment. The row must be listed, but without
    // that text.
    m_db.AddRow("8102", 5, 2, 1, "4711", "", m_now - 10);
    m_db.AddRow("8103", 7, 4, 1, longText, "the exchange does not carry this command", m_now - 5);
    m_db.AddRow("", 2, 1, 0, "");

    auto board = Board();
    board->Refresh();
    QTableWidget* table = board->Commands();
    ASSERT_EQ(table->rowCount(), 200);
    EXPECT_EQ(Cell(table, 0, 1), QString());  // an empty extension as it stands
    EXPECT_EQ(Cell(table, 0, 5), CBoardWindow::ProcessText(1));
    EXPECT_EQ(Cell(table, 1, 3), QString::fromUtf8(longText.c_str()));
    EXPECT_EQ(Cell(table, 1, 5), CBoardWindow::ProcessText(4));
    EXPECT_EQ(Cell(table, 1, 6), QStringLiteral("the exchange does not carry this command"));
    EXPECT_EQ(Cell(table, 2, 2), CBoardWindow::CommandName(5));
    EXPECT_FALSE(Cell(table, 2, 3).contains(QStringLiteral("4711")));
    EXPECT_EQ(Cell(table, 3, 3), QString::fromUtf8(chinese.c_str()));
    EXPECT_EQ(Cell(table, 3, 4), QString::fromUtf8("\xe7\x8e\x8b\xe8\x8a\xb3"));
    EXPECT_FALSE(Cell(table, 3, 0).isEmpty());
}

// Of four alerts three are listed: both open ones, with the one raised 300 s ago before the one
// raised 100 s ago, then the one acknowledged an hour ago. The one acknowledged 26 hours ago is
// past the day.
TEST_P(BoardTest, OpenAlertsFirstThenThoseAcknowledgedInTheLastDay)
{
    m_db.AddAlert("row-failed:1", "row-failed", "8101", "row 1 failed", m_now - 300);
    m_db.AddAlert("row-failed:2", "row-failed", "8102", "row 2 failed", m_now - 7200, m_now - 3600, "desk");
    m_db.AddAlert("row-failed:3", "row-failed", "8103", "row 3 failed", m_now - 90000, m_now - 26 * 3600, "desk");
    m_db.AddAlert("link-down:x:1", "link-down", "", "link x down", m_now - 100);
    auto board = Board();
    board->Refresh();
    QTableWidget* table = board->Alerts();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(Cell(table, 0, 5), QStringLiteral("row 1 failed"));
    EXPECT_EQ(Cell(table, 1, 5), QStringLiteral("link x down"));
    EXPECT_EQ(Cell(table, 1, 1), CBoardWindow::AlertKindText("link-down"));
    EXPECT_EQ(Cell(table, 2, 5), QStringLiteral("row 2 failed"));
    EXPECT_EQ(Cell(table, 2, 3), QStringLiteral("desk"));
}

TEST_P(BoardTest, ANewAlertCallsForAttentionAndAgainEachMinuteUntilAcknowledged)
{
    auto board = Board();
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 0);
    m_db.AddAlert("wakeup-not-answered:7", "wakeup-not-answered", "8101", "not answered", m_now);
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 1);
    m_now += 30;
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 1) << "not again within the minute";
    m_db.AddAlert("wakeup-busy:8", "wakeup-busy", "8102", "busy", m_now);
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 2) << "a new alert calls at once";
    // Now 90 s after the first alert and 60 s after the last call. The two open alerts share one
    // call, so the count goes from 2 to 3.
    m_now += 60;
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 3);
    // Acknowledges both alerts directly in the table, so the board can learn of it only through
    // its next refresh.
    m_db.Exec("UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'desk', [ackAt] = " + m_db.Stamp(m_now));
    // Twice the repeat interval, so an alert still taken as open would have called again.
    m_now += 120;
    board->Refresh();
    EXPECT_EQ(board->AttentionCount(), 3) << "nothing open, no call";
}

TEST_P(BoardTest, AcknowledgingChecksTheOperatorsPassWordAndRecordsWhoAndWhen)
{
    m_db.AddOperator("desk", "pw-4711");
    m_db.AddOperator("\xe7\x8e\x8b\xe8\x8a\xb3", "x");  // 王芳: a name Qt Test cannot type
    const long nAlert = m_db.AddAlert("wakeup-not-answered:7", "wakeup-not-answered", "8101", "not answered", m_now);
    auto board = Board();
    board->Refresh();
    EXPECT_FALSE(board->AckButton()->isEnabled()) << "nothing selected";
    ClickRow(board->Alerts(), 0);
    ASSERT_TRUE(board->AckButton()->isEnabled());

    // A wrong pass word, an unknown name with a pass word valid for another, an empty pass word,
    // and nothing at all.
    struct Try {
        const char* name;
        const char* password;
    } refused[] = {{"desk", "wrong"}, {"nobody", "pw-4711"}, {"desk", ""}, {"", ""}};
    std::vector<QString> messages;
    bool bChecked = false;
    // Queued before the click that opens the dialog, because that click does not return until the
    // dialog closes. The timer fires in the dialog's own event loop, where AckDialog gives the
    // open dialog.
    QTimer::singleShot(0, [&] {
        board::CAckDialog* dialog = board->AckDialog();
        // A failed ASSERT leaves only this lambda. bChecked then stays false, and the check after
        // the click ends the test.
        ASSERT_NE(dialog, nullptr);
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        for (const Try& t : refused) {
            // keyClicks appends to what is there, so the name of the previous try has to go. The
            // pass word field is not cleared here because the dialog must empty it itself.
            dialog->OperatorEdit()->clear();
            QTest::keyClicks(dialog->OperatorEdit(), QString::fromUtf8(t.name));
            QTest::keyClicks(dialog->PasswordEdit(), QString::fromUtf8(t.password));
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->PasswordEdit()->text().isEmpty()) << "the pass word is not kept";
            messages.push_back(dialog->MessageLabel()->text());
            EXPECT_EQ(m_db.AlertCount("[ackAt] IS NOT NULL"), 0) << "nothing written";
        }
        dialog->OperatorEdit()->clear();
        QTest::keyClicks(dialog->OperatorEdit(), QStringLiteral("desk"));
        QTest::keyClicks(dialog->PasswordEdit(), QStringLiteral("pw-4711"));
        // The accepted try uses the Return key, the refused ones the OK button, so both ways of
        // confirming are covered.
        QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Return);
        bChecked = true;
    });
    QTest::mouseClick(board->AckButton(), Qt::LeftButton);
    ASSERT_TRUE(bChecked);
    EXPECT_EQ(board->AckDialog(), nullptr);
    for (const QString& message : messages)
        EXPECT_EQ(message, messages.front()) << "one refusal for a wrong name and a wrong pass word";
    EXPECT_FALSE(messages.front().isEmpty());

    auto alerts = m_db.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].nAlertNo, nAlert);
    EXPECT_TRUE(alerts[0].bAcked);
    EXPECT_EQ(alerts[0].ackOperator, "desk");
    // No Refresh is called after the dialog, so the name appears here only if the board reloads
    // its list by itself.
    EXPECT_EQ(Cell(board->Alerts(), 0, 3), QStringLiteral("desk"));
    EXPECT_FALSE(Cell(board->Alerts(), 0, 4).isEmpty());
    EXPECT_FALSE(board->AckButton()->isEnabled()) << "an acknowledged alert is done";
}

TEST_P(BoardTest, AnAlertAcknowledgedByAnotherDeskMeanwhileKeepsItsRecord)
{
    m_db.AddOperator("desk", "pw-4711");
    const long nAlert = m_db.AddAlert("row-failed:9", "row-failed", "8101", "failed", m_now);
    // Uses the source without a window, so that another desk's acknowledgement can be placed
    // exactly between reading the alerts and acknowledging one.
    board::CBoardSource source(m_db.tdb.connect);
    source.Refresh(m_now);
    m_db.Exec("UPDATE [dbo].[phoneAlert] SET [ackOperator] = 'night', [ackAt] = " + m_db.Stamp(m_now));
    std::string error;
    // Name and pass word are right, so the refusal can come only from the acknowledgement already
    // stored.
    EXPECT_EQ(source.Acknowledge(nAlert, "desk", CSecretString("pw-4711"), m_now + 5, error),
              board::CBoardSource::ackAlreadyDone);
    EXPECT_EQ(m_db.Alerts()[0].ackOperator, "night");
}

TEST_P(BoardTest, ALostDatabaseIsShownInTheHeaderAndTheBoardKeepsTrying)
{
    m_db.AddLink("front-1", "up", m_now - 60, m_now);
    m_db.AddAlert("row-failed:1", "row-failed", "8101", "row 1 failed", m_now);
    std::string connect = m_db.tdb.connect;
    std::string moved;
    // SQLite has no server to stop, so the loss is a connect text naming a file that does not
    // exist; the board then starts without a database instead of losing one.
    if (GetParam() == Engine::SQLite) {
        // The file is not there yet: a desk whose database is not mounted.
        moved = m_db.tdb.name + ".later";
        // If the name is not in the connect text, replace throws std::out_of_range and the test
        // fails instead of running on the existing file.
        const std::string::size_type at = connect.find(m_db.tdb.name);
        connect.replace(at, m_db.tdb.name.size(), moved);
    }
    auto board = Board(connect);
    if (GetParam() != Engine::SQLite) {
        board->Refresh();
        EXPECT_FALSE(board->Header()->property("red").toBool());
        m_db.db.Close();
        tolvane::test::StopServer(GetParam(), "fast");
    }
    board->Refresh();
    EXPECT_TRUE(board->Header()->property("red").toBool());
    EXPECT_TRUE(board->Header()->text().startsWith(QStringLiteral("Database unavailable")))
        << board->Header()->text().toStdString();
    // contains is true for an empty text, so the second condition keeps an engine without a
    // password from failing here.
    EXPECT_FALSE(board->Header()->text().contains(QString::fromStdString(m_db.tdb.password)) &&
                 !m_db.tdb.password.empty());
    board->Refresh();
    EXPECT_TRUE(board->Header()->property("red").toBool());

    if (GetParam() == Engine::SQLite) {
        m_db.db.Close();  // the last connection's close writes the journal into the file
        // copy_file throws when the target exists, so this also fails if the board's earlier
        // attempts created a database file of their own.
        std::filesystem::copy_file(m_db.tdb.name, moved);
    } else
        tolvane::test::StartServerAgain(GetParam());
    // The same window must recover by an ordinary refresh and show the alert stored before the
    // loss.
    board->Refresh();
    EXPECT_FALSE(board->Header()->property("red").toBool()) << board->Header()->text().toStdString();
    EXPECT_EQ(board->Alerts()->rowCount(), 1);
}

TEST_P(BoardTest, TextsInChineseUnderAChineseLocale)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("deskboard"),
                                QStringLiteral("_"), QStringLiteral(":/i18n")));
    // Installed before the board is built, so that texts set in its constructor are translated
    // too. It is taken out again after the refresh so that other tests find the English texts; the
    // checks below read what the widgets already hold.
    QApplication::installTranslator(&translator);
    m_db.AddLink("front-1", "down", m_now - 60, m_now);
    auto board = Board();
    board->Refresh();
    QApplication::removeTranslator(&translator);
    const QString header = board->Header()->text();
    EXPECT_TRUE(header.contains(QString::fromUtf8("\xe9\x93\xbe\xe8\xb7\xaf\xe4\xb8\xad\xe6\x96\xad")))  // 链路中断
        << header.toStdString();
    EXPECT_TRUE(header.contains(QString::fromUtf8("\xe9\x98\x9f\xe5\x88\x97")));  // 队列
    EXPECT_EQ(board->Wakeups()->horizontalHeaderItem(2)->text(), QString::fromUtf8("叫醒时间"));
    EXPECT_EQ(board->windowTitle(), QString::fromUtf8("前台看板"));
}

// The engine's name becomes the suffix of each test's name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, BoardTest, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(tolvane::test::EngineName(info.param)); });

}  // namespace
