// phonectl against exchanges as they speak FIAS, on each engine: the
// simulated exchange's strict and waits-for-la profiles, and an exchange
// played record by record (ScriptedExchange) where the test must say
// exactly what goes on the wire. Neither ever answers an LA once the link
// is up; rows count as sent when the exchange's TCP has their bytes.
#include "tests/controller/ControllerHarness.h"
#include "tests/controller/ScriptedExchange.h"

#include "CommandMap.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

using namespace ctltest;
using namespace phonetest;
using std::chrono::milliseconds;
using std::chrono::seconds;
using tolvane::test::EngineName;

namespace {

// The simulated exchange of this profile, sending no resync request of its
// own when the link comes up: the tests say what goes on the wire.
fias::ExchangeOptions WithoutResync(fias::Profile profile)
{
    fias::ExchangeOptions options;
    options.profile = profile;
    options.bResyncOnStart = false;
    return options;
}

// Check-ins for extensions 8101.., round robin: each GI carries its row's
// serialNo as G#, so that the exchange's records tell the rows apart.
std::vector<NewRow> CheckIns(int nRows, int nExtensions)
{
    std::vector<NewRow> rows;
    for (int i = 0; i < nRows; ++i)
        rows.push_back({std::to_string(8101 + i % nExtensions), 0, 1, ""});
    return rows;
}

// How many times each G# came in the bodies.
std::map<std::string, int> GuestNumbers(const std::vector<std::string>& bodies)
{
    std::map<std::string, int> counts;
    for (const std::string& body : bodies)
        if (body.rfind("GI|", 0) == 0)
            ++counts[fias::ParseBody(body).Get("G#")];
    return counts;
}

std::vector<std::string> Bodies(const std::vector<fias::ReceivedRecord>& records)
{
    std::vector<std::string> bodies;
    for (const fias::ReceivedRecord& r : records)
        bodies.push_back(r.body);
    return bodies;
}

int Repeats(const std::map<std::string, int>& counts)
{
    int n = 0;
    for (const auto& [key, count] : counts)
        n += count - 1;
    return n;
}

// The rows phonectl logged as written and not acknowledged when a link broke.
int LoggedUnacknowledged(const std::string& log)
{
    static const std::regex line("; ([0-9]+) rows written and not acknowledged stay queued");
    int n = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        n += std::stoi((*it)[1]);
    return n;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ExchangeLink : public ::testing::TestWithParam<Engine> {
protected:
    Harness h{GetParam()};
};

// ---------------------------------------------------------------------------
// Link start in each order; an LS at any time answered; a new description
// taken without a drop. No LA is ever answered by the exchange.

TEST_P(ExchangeLink, StartsInEveryOrderAnswersLinkChecksAndTakesANewDescription)
{
    h.AddRooms(2);
    for (StartOrder order : {StartOrder::AnswersLs, StartOrder::WaitsForLa, StartOrder::DescribesOnly}) {
        SCOPED_TRACE(static_cast<int>(order));
        ScriptedExchange exchange;
        pid_t pid = h.StartControllerTo(exchange.Port());
        ASSERT_TRUE(exchange.Accept()) << h.ControllerLog(pid);
        ASSERT_TRUE(exchange.Start(order)) << h.ControllerLog(pid);
        EXPECT_EQ(exchange.ThisLink().front().substr(0, 3), "LS|");

        // A row goes and counts as sent with no answer to anything.
        h.Queue({{"8101", 2, 1, ""}});
        ASSERT_TRUE(exchange.WaitFor("RE|RN8101|DNY|")) << h.ControllerLog(pid);
        ASSERT_TRUE(h.WaitForRows([](const std::vector<QueueRow>& rows) { return rows.back().nProcess == 2; }))
            << h.ControllerLog(pid);

        // The exchange's link check.
        exchange.Send("LS|DA" + fias::DateNow() + "|TI" + fias::TimeNow() + "|");
        EXPECT_TRUE(exchange.WaitFor("LA|", seconds(3))) << h.ControllerLog(pid);

        // A link restart with a new description that has no DN.
        exchange.Send("LS|DA" + fias::DateNow() + "|TI" + fias::TimeNow() + "|");
        exchange.Send("LD|V#2.0|IFPB|");
        exchange.Send("LR|RIRE|FLRNML|");
        if (order == StartOrder::AnswersLs)
            exchange.Send("LA|");
        EXPECT_TRUE(exchange.WaitFor("LA|", seconds(3)));
        EXPECT_TRUE(h.WaitForLog(pid, "described itself again", seconds(5))) << h.ControllerLog(pid);
        h.Queue({{"8102", 2, 1, ""}, {"8102", 3, 1, ""}});
        ASSERT_TRUE(exchange.WaitFor("RE|RN8102|MLY|")) << h.ControllerLog(pid);
        ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(20)));
        std::vector<QueueRow> rows = h.Rows();
        EXPECT_EQ(rows[rows.size() - 2].reason, "not carried by the link");
        EXPECT_EQ(rows.back().nProcess, 2);

        EXPECT_FALSE(exchange.Closed());
        EXPECT_EQ(Count(h.ControllerLog(pid), "link: up"), 1u) << h.ControllerLog(pid);
        // phonectl never answered an LA with an LA it was not asked for.
        h.StopController(pid);
    }
}

// ---------------------------------------------------------------------------
// The strict exchange: rows flow, an idle link stays up through its link
// checks and phonectl's heartbeat, and DND goes as DNY.

TEST_P(ExchangeLink, StrictExchangeKeepsTheLinkThroughAnIdlePeriod)
{
    h.AddRooms(200);
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    options.linkCheck = milliseconds(400);
    options.linkTimeout = milliseconds(1500);
    fias::CExchange& exchange = h.StartExchange(options);
    pid_t pid = h.StartController({"encoding = CP850"});
    h.Queue(CheckIns(500, 200));
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(120))) << h.ControllerLog(pid);

    // Idle: the exchange checks the link again and again; it stays up.
    const int nChecks = exchange.LinkChecksSent();
    std::this_thread::sleep_for(seconds(3));
    EXPECT_GT(exchange.LinkChecksSent(), nChecks);
    EXPECT_EQ(exchange.LinkCheckFailures(), 0);

    h.Queue(CheckIns(500, 200));
    h.Queue({{"8101", 2, 1, ""}});
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(120))) << h.ControllerLog(pid);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].nDnd == 1; }, seconds(10)));
    EXPECT_EQ(exchange.LinksStarted(), 1) << h.ControllerLog(pid);

    std::map<std::string, int> counts = GuestNumbers(Bodies(exchange.Records()));
    EXPECT_EQ(counts.size(), 1000u);
    EXPECT_EQ(Repeats(counts), 0);
    for (const QueueRow& r : h.Rows())
        EXPECT_EQ(r.nProcess, 2) << r.nSerialNo;
    EXPECT_EQ(h.StopController(pid), 0);
}

// ---------------------------------------------------------------------------
// The link is cut at random points while rows flow: nothing is lost, and
// what repeats is no more than what phonectl had written and the exchange's
// TCP had not acknowledged when the link broke. Last, the exchange stops
// reading until its TCP takes nothing more: phonectl gives the link up after
// answer_timeout_ms (2 s here), and the rows it could not deliver stay queued.

TEST_P(ExchangeLink, CutsAtRandomPointsLoseNothingAndRepeatOnlyTheUnacknowledged)
{
    h.AddRooms(200);
    ScriptedExchange exchange;
    // A small receive buffer, so that a stalled exchange soon takes nothing more.
    exchange.SetReceiveBuffer(2048);
    pid_t pid = h.StartControllerTo(exchange.Port(), {"answer_timeout_ms = 2000"});
    const size_t nRows = 10000;
    h.Queue(CheckIns(static_cast<int>(nRows), 200));
    std::mt19937 random(20261225);
    int nCuts = 0;
    std::set<std::string> seen;
    auto link = [&] {
        if (exchange.Closed()) {
            ASSERT_TRUE(exchange.Accept()) << h.ControllerLog(pid);
            ASSERT_TRUE(exchange.Start()) << h.ControllerLog(pid);
        }
    };
    while (nCuts < 20 && seen.size() < nRows) {
        link();
        const int nBefore = 1 + static_cast<int>(random() % 80);
        for (int i = 0; i < nBefore && seen.size() < nRows;) {
            std::optional<std::string> body = exchange.Next(seconds(20));
            ASSERT_TRUE(body) << h.ControllerLog(pid);
            if (body->rfind("GI|", 0) == 0) {
                seen.insert(fias::ParseBody(*body).Get("G#"));
                ++i;
            }
        }
        // What the exchange reads while the link goes counts too.
        exchange.Cut();
        ++nCuts;
        for (const auto& [guestNo, n] : GuestNumbers(exchange.All()))
            seen.insert(guestNo);
    }
    EXPECT_EQ(nCuts, 20) << "the queue ran out before the twentieth cut";

    // A stalled exchange.
    link();
    const int nBeforeStall = LoggedUnacknowledged(h.ControllerLog(pid));
    h.Queue(CheckIns(400, 200));
    // phonectl gives up: nothing more acknowledged within answer_timeout_ms,
    // or the send queue full for the write timeout.
    for (int i = 0; i < 300 && LoggedUnacknowledged(h.ControllerLog(pid)) == nBeforeStall; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    ASSERT_GT(LoggedUnacknowledged(h.ControllerLog(pid)), nBeforeStall) << h.ControllerLog(pid);
    exchange.Cut();
    for (const auto& [guestNo, n] : GuestNumbers(exchange.All()))
        seen.insert(guestNo);
    // Read on, over new links, until every row is sent: rows whose bytes
    // arrived after their link broke are still queued, and go again.
    auto queued = [&] {
        const std::vector<QueueRow> rows = h.Rows();
        return std::count_if(rows.begin(), rows.end(), [](const QueueRow& r) { return r.nProcess == 1; });
    };
    const auto deadline = std::chrono::steady_clock::now() + seconds(60);
    while ((seen.size() < nRows + 400 || queued() > 0) && std::chrono::steady_clock::now() < deadline) {
        link();
        while (std::optional<std::string> body = exchange.Next(milliseconds(300)))
            if (body->rfind("GI|", 0) == 0)
                seen.insert(fias::ParseBody(*body).Get("G#"));
    }
    ASSERT_EQ(queued(), 0) << h.ControllerLog(pid);

    std::map<std::string, int> counts = GuestNumbers(exchange.All());
    EXPECT_EQ(counts.size(), nRows + 400);
    const std::string log = h.ControllerLog(pid);
    const int nRepeats = Repeats(counts);
    const int nUnacknowledged = LoggedUnacknowledged(log);
    EXPECT_GT(nUnacknowledged, 0) << "the stall left nothing unacknowledged";
    EXPECT_LE(nRepeats, nUnacknowledged) << log;
    for (const QueueRow& r : h.Rows())
        EXPECT_EQ(r.nProcess, 2) << r.nSerialNo;
    std::printf("[ figures  ] %s: %zu rows, 20 cuts and a stall: %d repeated, %d logged as unacknowledged\n",
                EngineName(GetParam()), nRows + 400, nRepeats, nUnacknowledged);
}

// ---------------------------------------------------------------------------
// A batch whose acknowledgement stops halfway: the exchange stops reading,
// its small receive buffer fills, and the rest of the batch stays in
// phonectl's send queue. Exactly the rows whose bytes the exchange's TCP
// took are sent, and they are the first of the batch; the others stay
// queued, and every sent row's record reached the exchange.

TEST_P(ExchangeLink, AnAcknowledgementThatStopsHalfwayCommitsExactlyTheAcknowledgedRows)
{
    h.AddRooms(50);
    ScriptedExchange exchange;
    exchange.SetReceiveBuffer(2048);
    // One batch (queued before the link is up, so that one claim takes it
    // all), which the exchange does not read while it goes.
    const size_t nRows = 500;
    h.Queue(CheckIns(static_cast<int>(nRows), 50));
    pid_t pid = h.StartControllerTo(exchange.Port(), {"answer_timeout_ms = 1000"});
    ASSERT_TRUE(exchange.Accept()) << h.ControllerLog(pid);
    ASSERT_TRUE(exchange.Start()) << h.ControllerLog(pid);
    ASSERT_TRUE(h.WaitForLog(pid, "rows written and not acknowledged stay queued")) << h.ControllerLog(pid);

    // phonectl connects again, but no link starts: the rows stay as they are.
    std::vector<long> sent, queued;
    for (const QueueRow& r : h.Rows())
        (r.nProcess == 2 ? sent : queued).push_back(r.nSerialNo);
    ASSERT_EQ(sent.size() + queued.size(), nRows);
    EXPECT_GT(sent.size(), 0u) << h.ControllerLog(pid);
    EXPECT_GT(queued.size(), 0u) << "the exchange's TCP took the whole batch";
    if (!sent.empty() && !queued.empty()) {
        EXPECT_LT(sent.back(), queued.front()) << "a row after an unacknowledged one was committed";
    }
    EXPECT_EQ(LoggedUnacknowledged(h.ControllerLog(pid)), static_cast<int>(queued.size()));

    // What reached the exchange: every sent row's check-in. The closed
    // link still delivers bytes that were on their way; those rows stay
    // queued and are the ones that can come twice.
    exchange.Cut();
    std::set<long> read;
    for (const auto& [guestNo, n] : GuestNumbers(exchange.All()))
        read.insert(std::stol(guestNo));
    for (long n : sent)
        EXPECT_TRUE(read.count(n)) << "row " << n << " counted as sent never reached the exchange";
    for (long n : read)
        EXPECT_TRUE(std::binary_search(sent.begin(), sent.end(), n) ||
                    std::binary_search(queued.begin(), queued.end(), n))
            << n;
}

// ---------------------------------------------------------------------------
// phoneRoom after one batch is phoneRoom after the same rows one at a time:
// each command code, codes after one another on one extension (the last
// value of a column stays), a move and the rows after it, rows that fail.

TEST_P(ExchangeLink, PhoneRoomAfterABatchIsPhoneRoomAfterTheRowsOneByOne)
{
    struct Step {
        int nExt;  // the extension, counted from the first of the run's
        int nCommand;
        int nNewStatus;
        std::string comment;  // for a move: the target, counted so
    };
    const std::vector<Step> steps = {
        {0, 0, 0, ""},                     // check out
        {0, 0, 1, ""},                     // and in again
        {0, 1, 3, ""},                     // grade 3
        {0, 1, 4, ""},                     // grade 4: the last one stays
        {1, 2, 1, ""},                     // do not disturb on
        {1, 2, 0, ""},                     // and off again
        {1, 3, 1, ""},                     // message lamp on
        {2, 12, 6, ""},                    // room status OCP
        {2, 12, 2, ""},                    // then VCP
        {2, 5, 1, "2468"},                 // a room password
        {3, 4, 0, "05/08/2027 07:00:00"},  // a wakeup
        {3, 4, 0, "05/09/2027 06:30:00"},  // and another: the later row's time stays
        {3, 4, 0, "next tuesday"},         // fails: the one before stays
        {4, 3, 1, ""},                     // lamp on, then the guest moves
        {4, 6, 0, "5"},                    // to the next extension
        {5, 2, 1, ""},                     // do not disturb where the guest now is
        {4, 12, 4, ""},                    // the room left behind: VDP
        {6, 7, 0, "请送早餐"},             // information changes nothing here
        {7, 1, 9, ""},                     // another grade
        {7, 0, 0, ""},                     // and the check-out clears the guest's state
    };
    const int nPerRun = 8;
    auto rowsFor = [&](int nFirst) {
        std::vector<NewRow> rows;
        for (const Step& step : steps) {
            std::string comment = step.comment;
            if (step.nCommand == 6)
                comment = std::to_string(nFirst + std::stoi(step.comment));
            rows.push_back({std::to_string(nFirst + step.nExt), step.nCommand, step.nNewStatus, comment});
        }
        return rows;
    };
    h.AddRooms(nPerRun, 8101);
    h.AddRooms(nPerRun, 8201);
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    options.encoding = "UTF-8";
    h.StartExchange(options);

    // One row a batch.
    h.Queue(rowsFor(8101));
    pid_t one = h.StartController({"batch_rows = 1"});
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(one);
    EXPECT_EQ(h.StopController(one), 0);
    // Every row in one batch.
    h.Queue(rowsFor(8201));
    pid_t all = h.StartController();
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(all);
    EXPECT_EQ(h.StopController(all), 0);

    for (int i = 0; i < nPerRun; ++i) {
        const phonectl::RoomState a = h.RoomOf(std::to_string(8101 + i));
        const phonectl::RoomState b = h.RoomOf(std::to_string(8201 + i));
        SCOPED_TRACE("extension " + std::to_string(i));
        EXPECT_EQ(a.nCheck, b.nCheck);
        EXPECT_EQ(a.nGrade, b.nGrade);
        EXPECT_EQ(a.nKeyStatus, b.nKeyStatus);
        EXPECT_EQ(a.keyword, b.keyword);
        EXPECT_EQ(a.nDnd, b.nDnd);
        EXPECT_EQ(a.nLamp, b.nLamp);
        EXPECT_EQ(a.nWakeupStatus, b.nWakeupStatus);
        EXPECT_EQ(a.wakeupTime.HasValue(), b.wakeupTime.HasValue());
        if (a.wakeupTime.HasValue() && b.wakeupTime.HasValue()) {
            EXPECT_EQ(a.wakeupTime.GetTime(), b.wakeupTime.GetTime());
        }
        EXPECT_EQ(a.roomStatus, b.roomStatus);
        EXPECT_EQ(a.nInRoom, b.nInRoom);
    }
    // The rows' outcomes match too.
    std::vector<QueueRow> rows = h.Rows();
    ASSERT_EQ(rows.size(), 2 * steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(rows[i].nProcess, rows[i + steps.size()].nProcess) << "step " << i;
        EXPECT_EQ(rows[i].reason, rows[i + steps.size()].reason) << "step " << i;
    }
    // And a few of the states themselves, so that both runs are not wrong alike.
    EXPECT_EQ(h.RoomOf("8201").nGrade, 4);
    EXPECT_EQ(h.RoomOf("8202").nDnd, 0);
    EXPECT_EQ(h.RoomOf("8202").nLamp, 1);
    EXPECT_EQ(h.RoomOf("8203").roomStatus, "VCP");
    EXPECT_EQ(h.RoomOf("8204").nWakeupStatus, 1);
    EXPECT_EQ(h.RoomOf("8206").nDnd, 1);
    EXPECT_EQ(h.RoomOf("8206").nLamp, 1);
    EXPECT_EQ(h.RoomOf("8205").nCheck, 0);
    EXPECT_EQ(h.RoomOf("8205").roomStatus, "VDP");
    EXPECT_EQ(h.RoomOf("8208").nCheck, 0);
}

// ---------------------------------------------------------------------------
// A stay keeps its guest number (G#) through moves and check-outs, whether
// the rows go one a batch, a few a batch, all in one batch, or half of them
// through a controller that then stops and the rest through a new one.

TEST_P(ExchangeLink, GuestNumbersAreTheSameWhateverTheBatches)
{
    struct Step {
        int nExt;        // the extension, counted from the first of the run's
        int nCommand;    // 0 check-in state, 6 move
        int nNewStatus;  // for 0: 1 in, 0 out
        int nTo;         // for a move: the extension moved to, counted so
    };
    const std::vector<Step> steps = {
        {0, 0, 1, 0},                                            // a check-in: its own row's number
        {1, 0, 1, 0}, {0, 6, 0, 2},                              // the guest moves on, and carries it
        {2, 0, 0, 0},                                            // out where the guest moved to
        {3, 6, 0, 4},                                            // a move from an extension no check-in was sent for
        {4, 6, 0, 0},                                            // and on again
        {0, 0, 0, 0},                                            // out
        {0, 0, 0, 0},                                            // out again: the same stay as before
        {1, 6, 0, 5},                                            // there and back
        {5, 6, 0, 1}, {1, 0, 0, 0}, {2, 0, 1, 0},                // a new stay where an old one ended
        {2, 6, 0, 3}, {3, 6, 0, 2}, {2, 0, 0, 0}, {5, 0, 0, 0},  // the extension left behind by the move back
        {4, 0, 0, 0},                                            // and the one of the move from nowhere
        {3, 0, 1, 0}, {3, 0, 0, 0},
    };
    const int nPerRun = 6;
    auto rowsFor = [&](int nFirst, size_t nFrom, size_t nTo) {
        std::vector<NewRow> rows;
        for (size_t i = nFrom; i < nTo; ++i) {
            const Step& step = steps[i];
            rows.push_back({std::to_string(nFirst + step.nExt), step.nCommand, step.nNewStatus,
                            step.nCommand == 6 ? std::to_string(nFirst + step.nTo) : std::string()});
        }
        return rows;
    };
    struct Run {
        const char* name;
        std::vector<std::string> settings;
        bool bTwoControllers;
    };
    const std::vector<Run> runs = {
        {"one row a batch", {"batch_rows = 1"}, false},
        {"three rows a batch", {"batch_rows = 3"}, false},
        {"one batch", {}, false},
        {"two controllers", {}, true},
    };
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    h.StartExchange(options);
    for (size_t r = 0; r < runs.size(); ++r)
        h.AddRooms(nPerRun, 8101 + 100 * static_cast<int>(r));
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(runs[r].name);
        const int nFirst = 8101 + 100 * static_cast<int>(r);
        const size_t nHalf = runs[r].bTwoControllers ? steps.size() / 2 : steps.size();
        h.Queue(rowsFor(nFirst, 0, nHalf));
        pid_t pid = h.StartController(runs[r].settings);
        ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
        if (nHalf < steps.size()) {
            EXPECT_EQ(h.StopController(pid), 0);
            h.Queue(rowsFor(nFirst, nHalf, steps.size()));
            pid = h.StartController(runs[r].settings);
            ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
        }
        EXPECT_EQ(h.StopController(pid), 0);
    }

    // Each run's G#s, told as the step whose row began the stay or as the
    // extension whose stable number it is.
    const std::vector<QueueRow> rows = h.Rows();
    ASSERT_EQ(rows.size(), runs.size() * steps.size());
    std::vector<std::vector<std::string>> told(runs.size());
    for (const fias::ReceivedRecord& record : h.Exchange().Records()) {
        if (record.type != "GI" && record.type != "GO" && record.type != "GC")
            continue;
        const fias::Record parsed = fias::ParseBody(record.body);
        const int nExt = std::stoi(parsed.Get(record.type == "GC" ? "RO" : "RN"));
        const size_t r = static_cast<size_t>((nExt - 8101) / 100);
        ASSERT_LT(r, runs.size()) << record.body;
        const std::string guestNo = parsed.Get("G#");
        std::string what = record.type + " " + std::to_string(nExt - 8101 - 100 * static_cast<int>(r)) + ": ";
        for (size_t i = 0; i < steps.size(); ++i)
            if (std::to_string(rows[r * steps.size() + i].nSerialNo) == guestNo)
                what += "row " + std::to_string(i);
        for (int e = 0; e < nPerRun; ++e)
            if (phonectl::StableGuestNo(std::to_string(8101 + 100 * static_cast<int>(r) + e)) == guestNo)
                what += "stable " + std::to_string(e);
        told[r].push_back(what);
    }
    // The rule itself, worked out by hand for the rows one a batch.
    const std::vector<std::string> expected = {"GI 0: row 0",    "GI 1: row 1",    "GC 0: row 0",    "GO 2: row 0",
                                               "GC 3: stable 3", "GC 4: stable 3", "GO 0: stable 3", "GO 0: stable 3",
                                               "GC 1: row 1",    "GC 5: row 1",    "GO 1: row 1",    "GI 2: row 11",
                                               "GC 2: row 11",   "GC 3: row 11",   "GO 2: row 11",   "GO 5: row 1",
                                               "GO 4: stable 3", "GI 3: row 17",   "GO 3: row 17"};
    for (size_t r = 0; r < runs.size(); ++r)
        EXPECT_EQ(told[r], expected) << runs[r].name;
}

// ---------------------------------------------------------------------------
// SIGKILL ten times while rows flow: nothing lost, and each kill repeats at
// most the rows written since the last commit: one batch.

TEST_P(ExchangeLink, KilledTenTimesRepeatsAtMostABatchEach)
{
    h.AddRooms(200);
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    options.reconnectDelay = milliseconds(50);
    fias::CExchange& exchange = h.StartExchange(options);
    const int nBatch = 20;
    const std::vector<std::string> settings = {"encoding = CP850", "batch_rows = " + std::to_string(nBatch)};
    h.Queue(CheckIns(2000, 200));
    pid_t pid = h.StartController(settings);
    std::mt19937 random(7);
    for (int nKill = 0; nKill < 10; ++nKill) {
        const size_t nAt = GuestNumbers(Bodies(exchange.Records())).size() + 20 + random() % 60;
        ASSERT_TRUE(
            exchange.WaitFor([&] { return GuestNumbers(Bodies(exchange.Records())).size() >= nAt; }, seconds(60)))
            << h.ControllerLog(pid);
        h.KillController(pid);
        pid = h.StartController(settings);
    }
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(120))) << h.ControllerLog(pid);
    std::map<std::string, int> counts = GuestNumbers(Bodies(exchange.Records()));
    EXPECT_EQ(counts.size(), 2000u);
    const int nRepeats = Repeats(counts);
    EXPECT_LE(nRepeats, 10 * nBatch);
    std::printf("[ figures  ] %s: 2000 rows, 10 kills, batch_rows %d: %d repeated (bound %d)\n", EngineName(GetParam()),
                nBatch, nRepeats, 10 * nBatch);
    EXPECT_EQ(h.StopController(pid), 0);
}

// ---------------------------------------------------------------------------
// SIGTERM while rows flow: phonectl ends within a second, LE the last
// record on the wire, every row sent once or still queued.

TEST_P(ExchangeLink, SigtermEndsWithinASecondWithLe)
{
    h.AddRooms(200);
    h.Queue(CheckIns(3000, 200));
    ScriptedExchange exchange;
    // A small receive buffer: what phonectl can count as sent follows what
    // the exchange reads, so that the stop comes while rows flow.
    exchange.SetReceiveBuffer(4096);
    pid_t pid = h.StartControllerTo(exchange.Port());
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    ASSERT_TRUE(exchange.WaitFor("GI|", seconds(20)));
    for (int i = 0; i < 300; ++i)
        exchange.Next(milliseconds(100));
    kill(pid, SIGTERM);
    // Read on, as an exchange does, while phonectl stops.
    int nStatus = -1;
    auto stop = std::chrono::steady_clock::now() + seconds(1);
    while (nStatus == -1 && std::chrono::steady_clock::now() < stop) {
        exchange.Next(milliseconds(2));
        nStatus = h.WaitForExit(pid, milliseconds(0));
    }
    EXPECT_EQ(nStatus, 0) << "phonectl still ran a second after SIGTERM\n" << h.ControllerLog(pid);
    if (nStatus == -1)
        h.KillController(pid);
    while (exchange.Next(milliseconds(200))) {
    }
    ASSERT_FALSE(exchange.ThisLink().empty());
    EXPECT_EQ(exchange.ThisLink().back().substr(0, 3), "LE|");
    std::map<std::string, int> counts = GuestNumbers(exchange.All());
    size_t nSent = 0;
    for (const QueueRow& r : h.Rows()) {
        if (r.nProcess == 2) {
            ++nSent;
            EXPECT_EQ(counts[std::to_string(r.nSerialNo)], 1) << r.nSerialNo;
        } else {
            EXPECT_EQ(r.nProcess, 1);
        }
    }
    EXPECT_LT(nSent, 3000u);
    EXPECT_EQ(nSent, counts.size());
}

// ---------------------------------------------------------------------------
// Booleans both ways, room-phone records and postings, on the strict
// exchange (CP850, Y/N).

TEST_P(ExchangeLink, RoomPhoneRecordsAndPostingsReachTheDatabase)
{
    h.AddRooms(3);
    h.EnsureChargeTable();
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    fias::CExchange& exchange = h.StartExchange(options);
    pid_t pid = h.StartController({"encoding = CP850"});
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksStarted() == 1; }, seconds(20))) << h.ControllerLog(pid);

    fias::Record dnd("RE");
    dnd.Add("RN", "8101").Add("DN", "Y");
    exchange.SendFromRoomPhone(dnd);
    fias::Record lamp("RE");
    lamp.Add("RN", "8102").Add("ML", "Y").Add("DN", "X");  // X is no boolean: ignored
    exchange.SendFromRoomPhone(lamp);
    fias::Record wr("WR");
    wr.Add("RN", "8103").Add("DA", "270507").Add("TI", "063000");
    exchange.SendFromRoomPhone(wr);
    ASSERT_TRUE(h.WaitForLog(pid, "phoneRoom 8103: wakeup 2027-05-07 06:30:00")) << h.ControllerLog(pid);
    EXPECT_EQ(h.RoomOf("8101").nDnd, 1);
    EXPECT_EQ(h.RoomOf("8102").nLamp, 1);
    EXPECT_EQ(h.RoomOf("8102").nDnd, 0);
    EXPECT_NE(h.ControllerLog(pid).find("DN 'X' for 8102 is neither Y nor N; ignored"), std::string::npos);
    EXPECT_EQ(h.RoomOf("8103").nWakeupStatus, 1);
    EXPECT_EQ(h.RoomOf("8103").wakeupTime.Format("%Y-%m-%d %H:%M").str(), "2027-05-07 06:30");
    fias::Record wc("WC");
    wc.Add("RN", "8103").Add("DA", "270507").Add("TI", "063000");
    exchange.SendFromRoomPhone(wc);
    ASSERT_TRUE(h.WaitForLog(pid, "phoneRoom 8103: wakeup cleared")) << h.ControllerLog(pid);
    EXPECT_EQ(h.RoomOf("8103").nWakeupStatus, 0);

    fias::Charge call;
    call.room = "8101";
    call.amount = "1250";
    call.dialled = "00861012345678";
    const std::string p1 = exchange.PostCharge(call);
    call.amount = "300";
    call.postingType = "M";
    const std::string p2 = exchange.PostCharge(call);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.ChargeAnswers().size() == 2; }, seconds(10)))
        << h.ControllerLog(pid);
    exchange.ResendCharge(p1);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.ChargeAnswers().size() == 3; }, seconds(10)))
        << h.ControllerLog(pid);
    for (const fias::ChargeAnswer& a : exchange.ChargeAnswers())
        EXPECT_EQ(a.status, "OK") << a.body;
    EXPECT_EQ(h.Charges(), (std::vector<std::vector<std::string>>{{p1, "8101", "1250"}, {p2, "8101", "300"}}));
    EXPECT_EQ(h.StopController(pid), 0);
}

// A posting that cannot be stored is answered with an error status, and a
// later one that can is stored: nothing is lost silently.
TEST_P(ExchangeLink, APostingThatCannotBeStoredIsAnsweredWithAnError)
{
    h.AddRooms(1);
    h.EnsureChargeTable();
    h.Db().Exec("DROP TABLE [dbo].[phoneCharge]");  // a database not yet upgraded
    ScriptedExchange exchange;
    pid_t pid = h.StartControllerTo(exchange.Port());
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    exchange.Send("PS|RN8101|TA100|DA261225|TI101500|");  // no P#: nothing to store it by
    std::optional<std::string> noNumber = exchange.WaitFor("PA|");
    ASSERT_TRUE(noNumber) << h.ControllerLog(pid);
    EXPECT_NE(noNumber->find("|ASUR|"), std::string::npos) << *noNumber;
    exchange.Send("PS|RN8101|P#77|TA100|DA261225|TI101500|");  // no phoneCharge table
    std::optional<std::string> pa = exchange.WaitFor("PA|");
    ASSERT_TRUE(pa) << h.ControllerLog(pid);
    EXPECT_NE(pa->find("|ASUR|"), std::string::npos) << *pa;
    EXPECT_NE(pa->find("|P#77|"), std::string::npos) << *pa;
    h.EnsureChargeTable();
    exchange.Send("PS|RN8101|P#77|TA100|DA261225|TI101500|");
    pa = exchange.WaitFor("PA|");
    ASSERT_TRUE(pa);
    EXPECT_NE(pa->find("|ASOK|"), std::string::npos) << *pa;
    EXPECT_EQ(h.Charges().size(), 1u);
    h.StopController(pid);
}

// ---------------------------------------------------------------------------
// Wakeup answers in sequence, from the strict exchange at the wakeup's time.

TEST_P(ExchangeLink, WakeupAnswerSequencesEndAsTheExchangeSays)
{
    h.AddRooms(4);
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    options.wakeupRetry = milliseconds(300);
    options.wakeupAnswersFor = {
        {"8101", {"RY", "OK"}}, {"8102", {"RY", "RY", "NR"}}, {"8103", {"BY"}}, {"8104", {"RY"}}};
    fias::CExchange& exchange = h.StartExchange(options);
    pid_t pid = h.StartController({"encoding = CP850"});
    // A wakeup a second from now, in the desks' text.
    const CTime at(CTime::GetCurrentTime().GetTime() + 1);
    const std::string text = at.Format("%m/%d/%Y %H:%M:%S").str();
    h.Queue({{"8101", 4, 0, text}, {"8102", 4, 0, text}, {"8103", 4, 0, text}, {"8104", 4, 0, text}});
    ASSERT_TRUE(h.WaitForRows(
        [](const std::vector<QueueRow>& rows) { return rows[0].nProcess == 3 && rows[1].nProcess == 4; }, seconds(20)))
        << h.ControllerLog(pid);
    struct Expect {
        int nProcess;
        const char* reason;
        int nWakeupStatus;
    };
    const std::vector<Expect> expected = {{3, "wakeup call answered", 0},
                                          {4, "wakeup not answered", 0},
                                          {4, "line busy", 0},
                                          {2, "the exchange is retrying the wakeup call", 1}};
    std::vector<QueueRow> rows = h.Rows();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].nProcess, expected[i].nProcess) << i;
        EXPECT_EQ(rows[i].reason, expected[i].reason) << i;
        EXPECT_EQ(h.RoomOf(rows[i].maincode).nWakeupStatus, expected[i].nWakeupStatus) << i;
    }
    EXPECT_GE(exchange.Sent().size(), 1u);
    EXPECT_EQ(h.StopController(pid), 0);
}

// ---------------------------------------------------------------------------
// The exchange's character set: café goes as CP850 bytes, a Chinese text
// fails its row naming the character, the rows after it go.

TEST_P(ExchangeLink, Cp850CarriesCafeAndRefusesChineseByName)
{
    h.AddRooms(2);
    ScriptedExchange exchange;
    pid_t pid = h.StartControllerTo(exchange.Port(), {"encoding = CP850"});
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    h.Queue({{"8101", 7, 0, "café"}, {"8101", 7, 0, "请送早餐"}, {"8102", 2, 1, ""}});
    std::optional<std::string> xl = exchange.WaitFor("XL|");
    ASSERT_TRUE(xl) << h.ControllerLog(pid);
    EXPECT_NE(xl->find("|MTcaf\x82|"), std::string::npos) << *xl;
    ASSERT_TRUE(exchange.WaitFor("RE|RN8102|DNY|")) << h.ControllerLog(pid);
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(20)));
    std::vector<QueueRow> rows = h.Rows();
    EXPECT_EQ(rows[0].nProcess, 2);
    EXPECT_EQ(rows[1].nProcess, 4);
    EXPECT_EQ(rows[1].reason, "the character '请' (U+8BF7) cannot be written in CP850");
    EXPECT_EQ(rows[2].nProcess, 2);
    // What the exchange sends in CP850 comes in as UTF-8.
    exchange.Send("XL|RN8101|MTcaf\x82 \x01|");
    ASSERT_TRUE(h.WaitForLog(pid, "received XL|RN8101|MTcafé \\x01|")) << h.ControllerLog(pid);
    h.StopController(pid);
}

// ---------------------------------------------------------------------------
// Resync: DS, one GI (swap flag, the stay's G#) and one RE per checked-in
// extension, WR only for a wakeup to come, DE.

TEST_P(ExchangeLink, ResyncSendsEachCheckedInExtensionOnce)
{
    h.AddRooms(2);
    RoomRow twice("8101");  // the same extension stored twice
    twice.check = 1;
    twice.grade = 2;
    twice.roomStatus = "OCI";
    h.Db().AddRoom(twice);
    RoomRow future("8103");
    future.check = 1;
    future.wakeupStatus = 1;
    future.wakeupTime = "2037-05-07 06:30:00";
    h.Db().AddRoom(future);
    RoomRow passed("8104");
    passed.check = 1;
    passed.wakeupStatus = 1;
    passed.wakeupTime = "2020-05-07 06:30:00";
    h.Db().AddRoom(passed);
    ScriptedExchange exchange;
    pid_t pid = h.StartControllerTo(exchange.Port());
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    h.Queue({{"8102", 0, 1, ""}});  // a new stay: its row's serialNo is its G#
    ASSERT_TRUE(exchange.WaitFor("GI|RN8102|G#1|")) << h.ControllerLog(pid);
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(20)));
    exchange.Send("DR|DA261225|TI120000|");
    ASSERT_TRUE(exchange.WaitFor("DS|"));
    std::vector<std::string> resync;
    for (;;) {
        std::optional<std::string> body = exchange.Next(seconds(10));
        ASSERT_TRUE(body) << h.ControllerLog(pid);
        if (body->rfind("DE|", 0) == 0)
            break;
        fias::Record r = fias::ParseBody(*body);
        std::string shown = r.Type();
        for (const fias::Field& f : r.Fields())
            if (f.tag != "DA" || r.Type() == "WR")
                if (f.tag != "TI" || r.Type() == "WR")
                    shown += "|" + f.tag + f.value;
        resync.push_back(shown);
    }
    const std::string stable1 = phonectl::StableGuestNo("8101");
    const std::string stable3 = phonectl::StableGuestNo("8103");
    const std::string stable4 = phonectl::StableGuestNo("8104");
    EXPECT_EQ(resync, (std::vector<std::string>{
                          "GI|RN8101|G#" + stable1 + "|GSN|SF",
                          "RE|RN8101|CS1|DNN|MLN|RS6",
                          "GI|RN8102|G#1|GSN|SF",
                          "RE|RN8102|CS1|DNN|MLN|RS6",
                          "GI|RN8103|G#" + stable3 + "|GSN|SF",
                          "RE|RN8103|CS0|DNN|MLN|RS5",
                          "WR|RN8103|DA370507|TI063000",
                          "GI|RN8104|G#" + stable4 + "|GSN|SF",
                          "RE|RN8104|CS0|DNN|MLN|RS5",
                      }));
    // The stay's number stays: the check-out says it again.
    h.Queue({{"8102", 0, 0, ""}});
    EXPECT_TRUE(exchange.WaitFor("GO|RN8102|G#1|")) << h.ControllerLog(pid);
    h.StopController(pid);
}

// ---------------------------------------------------------------------------
// One stay keeps one G#: through a move, across batches, and when another
// controller sent a check-in since (its row is read, not a stale memory).

TEST_P(ExchangeLink, OneStayKeepsOneGuestNumber)
{
    h.AddRooms(4);
    ScriptedExchange exchange;
    pid_t pid = h.StartControllerTo(exchange.Port());
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    auto send = [&](const NewRow& row, const std::string& expect) {
        h.Queue({row});
        std::optional<std::string> body = exchange.WaitFor(expect.substr(0, 2) + "|");
        ASSERT_TRUE(body) << h.ControllerLog(pid);
        EXPECT_EQ(body->substr(0, expect.size()), expect);
        ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(20)));
    };
    send({"8101", 0, 1, ""}, "GI|RN8101|G#1|");
    send({"8101", 6, 0, "8102"}, "GC|RN8102|RO8101|G#1|");
    send({"8102", 0, 0, ""}, "GO|RN8102|G#1|");
    // A stay from before any check-in row, moved: the first extension's number.
    const std::string stable = phonectl::StableGuestNo("8103");
    send({"8103", 6, 0, "8104"}, "GC|RN8104|RO8103|G#" + stable + "|");
    send({"8104", 0, 0, ""}, "GO|RN8104|G#" + stable + "|");
    // Another controller checked 8101 in again: its row is the stay now.
    h.Db().Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [comment], "
                "[operator]) VALUES ('8101', 0, 2, 1, '', 'desk')");
    const std::vector<QueueRow> rows = h.Rows();
    const std::string other = std::to_string(rows.back().nSerialNo);
    send({"8101", 0, 0, ""}, "GO|RN8101|G#" + other + "|");
    h.StopController(pid);
}

// ---------------------------------------------------------------------------
// rn = room: RN carries phoneRoom.Room both ways; rooms the exchange could
// not tell apart keep phonectl from starting.

TEST_P(ExchangeLink, RnCarriesTheRoomWhenAsked)
{
    h.AddRooms(2);  // rooms R8101, R8102
    ScriptedExchange exchange;
    pid_t pid = h.StartControllerTo(exchange.Port(), {"rn = room"});
    ASSERT_TRUE(exchange.Accept());
    ASSERT_TRUE(exchange.Start());
    h.Queue({{"8101", 2, 1, ""}, {"8101", 6, 0, "8102"}});
    ASSERT_TRUE(exchange.WaitFor("RE|RNR8101|DNY|")) << h.ControllerLog(pid);
    ASSERT_TRUE(exchange.WaitFor("GC|RNR8102|ROR8101|")) << h.ControllerLog(pid);
    exchange.Send("RE|RNR8102|MLY|");
    ASSERT_TRUE(h.WaitForLog(pid, "phoneRoom 8102: MWStatus=1")) << h.ControllerLog(pid);
    h.StopController(pid);

    RoomRow same("8201");
    same.room = "R8101";  // a second extension in room R8101
    h.Db().AddRoom(same);
    pid = h.StartControllerTo(exchange.Port(), {"rn = room"});
    EXPECT_EQ(h.WaitForExit(pid, seconds(20)), 1) << h.ControllerLog(pid);
    EXPECT_NE(h.ControllerLog(pid).find("'R8101'"), std::string::npos) << h.ControllerLog(pid);
}

// ---------------------------------------------------------------------------
// Who may be the exchange: a link only from the addresses allowed, and one
// at a time.

TEST_P(ExchangeLink, OnlyTheAllowedAddressLinksAndOnlyOnce)
{
    h.AddRooms(1);
    int nPort = 0;
    {
        fias::Listener probe({"127.0.0.1", 0});
        nPort = probe.Port();
    }
    pid_t pid = h.StartListeningController(nPort, {"exchange_allow = 127.0.0.1"});
    ASSERT_TRUE(h.WaitForLog(pid, "link: down, waiting for the exchange")) << h.ControllerLog(pid);

    // From 127.0.0.2: closed unread and unanswered; phoneRoom untouched.
    Probe stranger = ProbeFrom("127.0.0.2", nPort, "\x02RE|RN8101|DNY|\x03");
    EXPECT_TRUE(stranger.bConnected);
    EXPECT_TRUE(stranger.bClosedOnIt);
    EXPECT_EQ(stranger.read, "");
    ASSERT_TRUE(h.WaitForLog(pid, "refused a connection from 127.0.0.2")) << h.ControllerLog(pid);
    EXPECT_EQ(h.ControllerLog(pid).find("received"), std::string::npos) << h.ControllerLog(pid);
    EXPECT_EQ(h.RoomOf("8101").nDnd, 0);

    // The allowed exchange links up and rows flow.
    fias::ExchangeOptions options = WithoutResync(fias::Profile::Strict);
    options.connectTo = {{"127.0.0.1", nPort}};
    fias::CExchange exchange(options);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksStarted() == 1; }, seconds(20))) << h.ControllerLog(pid);
    // A second connection, even from the allowed address, is refused.
    Probe second = ProbeFrom("127.0.0.1", nPort, "\x02LS|\x03");
    EXPECT_TRUE(second.bClosedOnIt);
    EXPECT_EQ(second.read, "");
    ASSERT_TRUE(h.WaitForLog(pid, "refused a connection from 127.0.0.1")) << h.ControllerLog(pid);
    h.Queue({{"8101", 2, 1, ""}});
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].nDnd == 1; }, seconds(20)))
        << h.ControllerLog(pid);
    EXPECT_EQ(exchange.LinksStarted(), 1);
    EXPECT_EQ(h.StopController(pid), 0);
}

// ---------------------------------------------------------------------------
// The waits-for-la exchange links up, and rows flow.

TEST_P(ExchangeLink, AnExchangeThatWaitsForLaLinksUp)
{
    h.AddRooms(2);
    fias::ExchangeOptions options = WithoutResync(fias::Profile::WaitsForLa);
    fias::CExchange& exchange = h.StartExchange(options);
    pid_t pid = h.StartController({"encoding = CP850"});
    h.Queue({{"8101", 2, 1, ""}, {"8102", 3, 1, ""}});
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(30))) << h.ControllerLog(pid);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8102"].nLamp == 1; }, seconds(10)));
    EXPECT_EQ(exchange.State()["8101"].nDnd, 1);
    EXPECT_EQ(exchange.LinksStarted(), 1);
    EXPECT_EQ(h.StopController(pid), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExchangeLink, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// ---------------------------------------------------------------------------
// A login without rights on phoneCtrl: one line per back-off step, naming
// the right, not a flood.

class LoginWithoutRights : public ::testing::TestWithParam<Engine> {};

TEST_P(LoginWithoutRights, BacksOffNamingTheMissingRight)
{
    Harness h(GetParam());
    const std::string login = "phonectl_norights_" + std::to_string(getpid());
    const std::string password = "N0rights-pw";
    if (GetParam() == Engine::PostgreSQL) {
        h.Db().Exec("DROP ROLE IF EXISTS " + login);
        h.Db().Exec("CREATE ROLE " + login + " LOGIN PASSWORD '" + password + "'");
        h.Db().Exec("GRANT USAGE ON SCHEMA dbo TO " + login);
        h.Db().Exec("GRANT SELECT ON dbo.phoneRoom TO " + login);
    } else {
        h.Db().Exec("DROP USER IF EXISTS '" + login + "'@'%'");
        h.Db().Exec("CREATE USER '" + login + "'@'%' IDENTIFIED BY '" + password + "'");
        h.Db().Exec("GRANT SELECT ON phoneRoom TO '" + login + "'@'%'");
    }
    // The test's connection string with the login put in place.
    std::string connect = h.Db().Info().connect;
    connect = std::regex_replace(connect, std::regex("(UID|Uid|uid|User|USER|Username)=[^;]*"), "UID=" + login);
    connect = std::regex_replace(connect, std::regex("(PWD|Pwd|pwd|Password|PASSWORD)=[^;]*"), "PWD=" + password);
    // The environment's connection comes before the configuration file's.
    ScriptedExchange exchange;
    setenv("TOLVANE_CONNECT", connect.c_str(), 1);
    pid_t pid = h.StartControllerTo(exchange.Port());
    unsetenv("TOLVANE_CONNECT");
    ASSERT_TRUE(exchange.Accept()) << h.ControllerLog(pid);
    exchange.Start();
    // 1 s, 2 s, 4 s: within 4.5 s three or four lines, not hundreds.
    std::this_thread::sleep_for(milliseconds(4500));
    const std::string log = h.ControllerLog(pid);
    const size_t nLines = Count(log, "the login has no SELECT right on phoneCtrl");
    EXPECT_GE(nLines, 2u) << log;
    EXPECT_LE(nLines, 4u) << log;
    EXPECT_NE(log.find("trying again in 1 s"), std::string::npos) << log;
    EXPECT_NE(log.find("trying again in 2 s"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << "the log shows the password";
    h.KillController(pid);
}

INSTANTIATE_TEST_SUITE_P(Servers, LoginWithoutRights, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
