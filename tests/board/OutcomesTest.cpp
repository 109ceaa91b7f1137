// The controller's link row and alerts, written into a real database on
// each engine, with one and with two controllers watching the same queue.
#include "BoardTestDb.h"

#include "controller/Outcomes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using boardtest::BoardDb;
using tolvane::test::Engine;

// GoogleTest builds a new fixture for each test and engine, so no test sees the rows or log lines
// of another. Controllers live in the test bodies and end before m_db and m_log do.
class OutcomesTest : public ::testing::TestWithParam<Engine> {
protected:
    OutcomesTest() : m_db(GetParam()) {}

    // Builds a controller on the fixture's database without starting it. Most tests then drive it
    // through RunOnce with times of their own, so a minute passes without waiting. The log
    // callback holds this, so the controller must not outlive the fixture.
    std::unique_ptr<phonectl::COutcomes> Controller(const std::string& name, int nLinkAlertS = 60)
    {
        phonectl::OutcomeSettings settings;
        settings.connect = m_db.tdb.connect;
        settings.linkName = name;
        settings.nLinkAlertS = nLinkAlertS;
        settings.nWakeupOverdueMin = 10;
        return std::make_unique<phonectl::COutcomes>(settings,
                                                     [this](const std::string& line) { m_log += line + "\n"; });
    }
    // Kinds without alerts are missing from the map, so comparing it with a full expected map also
    // shows that no other kind was raised.
    std::map<std::string, int> KindCounts()
    {
        std::map<std::string, int> counts;
        for (const auto& alert : m_db.Alerts())
            ++counts[alert.kind];
        return counts;
    }

    BoardDb m_db;
    std::string m_log;
};

TEST_P(OutcomesTest, LinkRowFollowsTheLinkWithAHeartbeatEveryFiveSeconds)
{
    auto ctl = Controller("ctl-a");
    const std::time_t t0 = std::time(nullptr);
    // The first pass comes before any LinkUp, and it already creates the row, in state "starting".
    ctl->RunOnce(t0);
    auto links = m_db.Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].name, "ctl-a");
    EXPECT_EQ(links[0].state, "starting");
    EXPECT_EQ(links[0].heartbeat, t0);

    ctl->LinkUp("127.0.0.1:5010");
    ctl->RecordIn("LS|DA261225|TI220000|");
    // The length 12 is ten printable characters, the byte 0x03 and one backslash. Both of the last
    // two come back as hex escapes, so a backslash in the stored text can't be mistaken for a real
    // one.
    ctl->RecordOut(std::string("WR|RN8101|\x03\\", 12));
    ctl->RunOnce(t0 + 1);  // a change is written at once
    links = m_db.Links();
    EXPECT_EQ(links[0].state, "up");
    EXPECT_EQ(links[0].peer, "127.0.0.1:5010");
    EXPECT_EQ(links[0].lastIn, "LS|DA261225|TI220000|");
    EXPECT_EQ(links[0].lastOut, "WR|RN8101|\\x03\\x5C");
    EXPECT_EQ(links[0].heartbeat, t0 + 1);
    EXPECT_EQ(ctl->StatusLine(), "link up with 127.0.0.1:5010, 0 rows waiting");

    // The last write was at t0 + 1: three seconds later is too early, while t0 + 6 is exactly five
    // seconds on.
    ctl->RunOnce(t0 + 4);  // no change, heartbeat not yet due
    EXPECT_EQ(m_db.Links()[0].heartbeat, t0 + 1);
    ctl->RunOnce(t0 + 6);
    EXPECT_EQ(m_db.Links()[0].heartbeat, t0 + 6);

    ctl->LinkDown("connection reset by peer");
    // Process 1 makes this a waiting row, so the status line moves from 0 rows to "1 row", in the
    // singular.
    m_db.AddRow("8101", 2, 1, 1, "");
    ctl->RunOnce(t0 + 7);
    links = m_db.Links();
    EXPECT_EQ(links[0].state, "down");
    EXPECT_EQ(links[0].lastError, "connection reset by peer");
    EXPECT_NE(ctl->StatusLine().find("1 row waiting"), std::string::npos) << ctl->StatusLine();
}

TEST_P(OutcomesTest, ARestartedControllerTakesOverItsRowAndAStopLeavesItDown)
{
    {
        // The block ends the first controller before the second is built under the same name. The
        // row count of one below shows that the name identifies the row, and "starting" shows that
        // the earlier "up" was replaced.
        auto first = Controller("front-1");
        first->LinkUp("10.0.0.5:5010");
        first->RunOnce(std::time(nullptr));
    }
    auto again = Controller("front-1");
    again->RunOnce(std::time(nullptr));
    auto links = m_db.Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].state, "starting");
    // This is the one place here that uses Start and Stop instead of single passes; Stop must have
    // written the final state by the time it returns.
    again->Start();
    again->Stop();
    links = m_db.Links();
    EXPECT_EQ(links[0].state, "down");
    EXPECT_EQ(links[0].lastError, "stopped");
}

TEST_P(OutcomesTest, LinkDownAlertAfterTheDelayOnceThenLinkBackOnce)
{
    auto ctl = Controller("ctl-a", 60);
    ctl->LinkUp("127.0.0.1:5010");
    const std::time_t t0 = std::time(nullptr);
    ctl->RunOnce(t0);
    ctl->LinkDown("exchange closed the link");
    // The passes at 30 and 61 seconds lie on either side of the 60-second limit. The one at 70
    // finds the link still down and must not add a second alert.
    ctl->RunOnce(t0 + 30);
    EXPECT_TRUE(m_db.Alerts().empty()) << "not yet: down for less than link_alert_s";
    ctl->RunOnce(t0 + 61);
    ctl->RunOnce(t0 + 70);
    auto alerts = m_db.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, "link-down");
    // The key starts with the kind and the link name, so controllers with different names raise
    // separate link-down alerts.
    EXPECT_EQ(alerts[0].key.rfind("link-down:ctl-a:", 0), 0u) << alerts[0].key;
    EXPECT_NE(alerts[0].text.find("exchange closed the link"), std::string::npos);

    ctl->LinkUp("127.0.0.1:5010");
    ctl->RunOnce(t0 + 80);
    // A second pass with the link up again shows that link-back is raised once as well.
    ctl->RunOnce(t0 + 90);
    EXPECT_EQ(KindCounts(), (std::map<std::string, int>{{"link-down", 1}, {"link-back", 1}}));

    // A short drop raises nothing.
    ctl->LinkDown("reset");
    // The link is down in this pass but up again by the next, well inside the limit, so the total
    // stays at the two alerts from before.
    ctl->RunOnce(t0 + 95);
    ctl->LinkUp("127.0.0.1:5010");
    ctl->RunOnce(t0 + 100);
    EXPECT_EQ(m_db.Alerts().size(), 2u);
}

TEST_P(OutcomesTest, EachQueueEventGivesOneAlertWhateverTheNumberOfControllers)
{
    const std::time_t now = std::time(nullptr);
    const std::time_t changed = now - 60;
    // A row queued before the controllers start and failing afterwards is seen.
    m_db.AddRow("8109", 4, 1, 1, boardtest::WakeupText(now + 3600));
    auto a = Controller("ctl-a");
    auto b = Controller("ctl-b");
    // Both controllers make a first pass while only 8109 is queued, so the rows added below turn
    // up while they are already watching.
    a->RunOnce(now);
    b->RunOnce(now);

    // For failed rows (process 4) the reason text selects the kind, and an unknown reason falls
    // back to row-failed. A wakeup still at process 2 is overdue beyond the ten minutes set in
    // Controller: 11 minutes late gives an alert, 5 does not. Process 3 gives none, even at 11
    // minutes.
    struct Case {
        const char* maincode;
        int nCommand, nProcess;
        std::time_t wakeup;  // 0: no wakeup text
        const char* reason;
        const char* kind;  // nullptr: no alert
    } cases[] = {
        {"8101", 2, 4, 0, "the exchange does not carry this command", "row-failed"},
        {"8102", 4, 4, now - 600, "wakeup not answered", "wakeup-not-answered"},
        {"8103", 4, 4, now - 600, "line busy", "wakeup-busy"},
        {"8104", 4, 4, now - 600, "refused by the exchange", "row-failed"},
        {"8105", 4, 2, now - 11 * 60, "", "wakeup-overdue"},
        {"8106", 4, 2, now - 11 * 60, "the exchange is retrying", "wakeup-overdue"},
        {"8107", 4, 2, now - 5 * 60, "", nullptr},
        {"8108", 4, 3, now - 11 * 60, "wakeup answered", nullptr},
        {"8110", 2, 2, 0, "", nullptr},
    };
    // Keyed by main code, which works because each row has a code of its own.
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        m_db.AddRow(c.maincode, c.nCommand, c.nProcess, 1, c.wakeup ? boardtest::WakeupText(c.wakeup) : "", c.reason,
                    changed);
        if (c.kind)
            expected[c.maincode] = c.kind;
    }
    // The row's reserve2 was left empty and stays so, which means the failure must be noticed
    // without a time of change.
    m_db.Exec(
        "UPDATE [dbo].[phoneCtrl] SET [process] = 4, [reserve1] = 'wakeup not answered' WHERE [maincode] = '8109'");
    expected["8109"] = "wakeup-not-answered";

    // Six passes over the same rows, alternating between the controllers, must still leave one
    // alert for each event.
    for (int round = 0; round < 3; ++round) {
        a->RunOnce(now + round);
        b->RunOnce(now + round);
    }
    std::map<std::string, std::string> got;
    for (const auto& alert : m_db.Alerts()) {
        // emplace refuses a code that is already there, so a duplicate alert fails here instead of
        // vanishing in the map.
        EXPECT_TRUE(got.emplace(alert.maincode, alert.kind).second) << "two alerts for " << alert.maincode;
        EXPECT_GT(alert.nSerialNo, 0);
        EXPECT_FALSE(alert.text.empty());
    }
    EXPECT_EQ(got, expected);
}

TEST_P(OutcomesTest, ALongReasonIsClippedToTheColumnWithoutBreakingACharacter)
{
    std::string reason;
    // Each character takes three bytes in UTF-8, so the reason is 255 characters but 765 bytes
    // long. A limit counted in bytes would cut it far too early.
    for (int i = 0; i < 255; ++i)
        reason += "\xe5\xbf\x99";  // 忙: the column's whole width
    auto ctl = Controller("ctl-a");
    ctl->RunOnce(std::time(nullptr));
    m_db.AddRow("8101", 2, 4, 1, "", reason, std::time(nullptr));
    ctl->RunOnce(std::time(nullptr));
    auto alerts = m_db.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    const std::string& text = alerts[0].text;
    // These three bytes are the ellipsis, whole, which marks the text as clipped.
    EXPECT_EQ(text.substr(text.size() - 3), "\xe2\x80\xa6");
    // Clipping a text that already fits changes nothing, so equality shows that the stored text is
    // within the limit.
    EXPECT_EQ(phonectl::ClippedText(text), text) << "at most 255 characters";
}

// Runs each test once per engine and puts the engine's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, OutcomesTest, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(tolvane::test::EngineName(info.param)); });

}  // namespace
