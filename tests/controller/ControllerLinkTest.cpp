// phonectl over a real FIAS link on 127.0.0.1 against the simulated
// exchange, on each engine: the desk's typical run through the dialog, bad
// rows, a link that ends or drops in the middle of the queue, two
// controllers on one server, a controller killed in the middle of a run,
// a database server stopped and started again under it, a room status
// dialled from the room phone, a resync after the exchange restarts, and
// wakeup answers.
#include "tests/controller/ControllerHarness.h"
#include "tests/phone/DialogDriver.h"

#include "phone/Quenby/FunSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace ctltest;
using namespace phonetest;
using tolvane::test::EngineName;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

bool HasRecord(const fias::CExchange& exchange, const std::string& prefix)
{
    for (const fias::ReceivedRecord& r : exchange.Records())
        if (r.body.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Information texts for extensions 8101..8101+nExtensions-1, round robin,
// each text naming its place in the queue.
std::vector<NewRow> Notes(int nRows, int nExtensions)
{
    std::vector<NewRow> rows;
    for (int i = 0; i < nRows; ++i)
        rows.push_back({std::to_string(8101 + i % nExtensions), 7, 0, "note " + std::to_string(i)});
    return rows;
}

// For each extension, the message ids in the order the exchange got them
// (links in the order they started).
std::map<std::string, std::vector<long>> OrderPerExtension(const std::vector<fias::ReceivedRecord>& records)
{
    std::map<std::string, std::vector<long>> order;
    for (const fias::ReceivedRecord& r : records)
        if (r.body.rfind("XL|", 0) == 0) {
            fias::Record record = fias::ParseBody(r.body);
            order[record.Get("RN")].push_back(std::stol(record.Get("MI")));
        }
    return order;
}

// Whether the ids, each counted where it first came, rise: a batch cut off
// may come again, but what came first follows the queue.
bool FirstArrivalsInOrder(const std::vector<long>& ids)
{
    std::vector<long> first;
    std::set<long> seen;
    for (long id : ids)
        if (seen.insert(id).second)
            first.push_back(id);
    return std::is_sorted(first.begin(), first.end());
}

class ControllerLink : public ::testing::TestWithParam<Engine> {
protected:
    // Rooms 8101..8110 and 3,000 information texts queued for them, round
    // robin; the exchange listens and asks for no resync.
    fias::CExchange& QueueLongRun()
    {
        h.AddRooms(10);
        fias::ExchangeOptions options;
        options.bResyncOnStart = false;
        fias::CExchange& exchange = h.StartExchange(options);
        h.Queue(Notes(3000, 10));
        return exchange;
    }

    Harness h{GetParam()};
};

// ---------------------------------------------------------------------------
// The typical run: the desk sets do-not-disturb and a wakeup call, phonectl
// carries both to the exchange, the wakeup answer comes back, and the
// desk's next pick shows the new state.

TEST_P(ControllerLink, DeskToExchangeAndBackIntoTheDialog)
{
    h.Db().AddStandardGrades();
    h.Db().AddOperator(kOperator, kPassword);
    RoomRow room("8101");
    room.check = 1;
    room.grade = 2;
    room.roomStatus = "OCI";
    h.Db().AddRoom(room);

    // The exchange connects to phonectl, which listens.
    int nPort = 0;
    {
        fias::Listener probe({"127.0.0.1", 0});
        nPort = probe.Port();
    }
    pid_t pid = h.StartListeningController(nPort);
    fias::ExchangeOptions options;
    options.connectTo = {{"127.0.0.1", nPort}};
    options.bResyncOnStart = false;
    fias::CExchange exchange(options);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 1; }, seconds(20)) || exchange.LinksUp() == 1);

    const std::string wakeup = "05/07/2027 06:30:00";
    {
        CFuncSet dlg(&h.Db().Database(), "frontdesk", 0, nullptr);
        const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
            PickItem(dlg, IDC_COMBO1, "8101");
            PickItem(dlg, IDC_COMBO_DND, 1);
            TypeInto(dlg, IDC_EDIT4, QString::fromStdString(wakeup));
            TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
            TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
            PressEnter(window);
        });
        ASSERT_EQ(nResult, IDOK);
    }

    // Command 2 is sent; command 4 is sent, then confirmed by the answer.
    ASSERT_TRUE(h.WaitForRows([](const std::vector<QueueRow>& rows) {
        return rows.size() == 2 && rows[0].nProcess == 2 && rows[1].nProcess == 3;
    })) << h.ControllerLog(pid);
    std::vector<QueueRow> rows = h.Rows();
    EXPECT_EQ(rows[0].nCommand, 2);
    EXPECT_EQ(rows[1].nCommand, 4);
    EXPECT_EQ(rows[1].reason, "wakeup call answered");
    EXPECT_EQ(rows[0].stamp.size(), std::string("2026-05-06T14:30:00Z").size());
    EXPECT_TRUE(HasRecord(exchange, "RE|RN8101|DNY|"));
    EXPECT_TRUE(HasRecord(exchange, "WR|RN8101|DA270507|TI063000|"));

    // The desk's next pick shows do-not-disturb set and, the call made, no
    // wakeup time.
    CFuncSet dlg(&h.Db().Database(), "frontdesk", 0, nullptr);
    int nDnd = -1;
    std::string shownWakeup = "?";
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8101");
        nDnd = Selection(dlg, IDC_COMBO_DND);
        shownWakeup = Text(dlg, IDC_EDIT4);
        window.reject();
    });
    EXPECT_EQ(nDnd, 1);
    EXPECT_EQ(shownWakeup, "");
    EXPECT_EQ(h.StopController(pid), 0);
    const std::string log = h.ControllerLog(pid);
    EXPECT_NE(log.find("link: up"), std::string::npos) << log;
    EXPECT_NE(log.find("#2 8101 wakeup answered OK"), std::string::npos) << log;
    if (!h.Db().Info().password.empty()) {
        EXPECT_EQ(log.find(h.Db().Info().password), std::string::npos) << "the log shows the password";
    }
}

// A room status dialled from the room phone is in the dialog's next pick.
TEST_P(ControllerLink, RoomStatusDialledShowsInTheNextPick)
{
    h.Db().AddStandardGrades();
    h.AddRooms(2);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    fias::CExchange& exchange = h.StartExchange(options);
    pid_t pid = h.StartController();
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksStarted() == 1; }, seconds(20)));
    exchange.Dial("8102", 3);  // clean and vacant

    CFuncSet dlg(&h.Db().Database(), "frontdesk", 0, nullptr);
    std::string shown;
    for (int nTry = 0; nTry < 200 && shown != "VCP"; ++nTry) {
        uitest::RunModal(dlg, [&](QDialog& window) {
            PickItem(dlg, IDC_COMBO1, "8102");
            shown = Text(dlg, IDC_COMBO_ROOMSTATUS);
            window.reject();
        });
        if (shown != "VCP")
            std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_EQ(shown, "VCP") << h.ControllerLog(pid);
    EXPECT_EQ(h.Db().CtlRows().size(), 0u);  // nothing queued by it
}

// ---------------------------------------------------------------------------
// Rows that cannot go out fail with their reason; the rows around them go.

TEST_P(ControllerLink, BadRowsFailWithTheirReasonAndTheQueueGoesOn)
{
    h.AddRooms(3);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    fias::CExchange& exchange = h.StartExchange(options);
    h.Queue({{"8101", 2, 1, ""},
             {"8101", 9, 1, ""},                        // a code the desk never writes
             {"8101", 4, 1, "next tuesday at seven"},   // does not parse
             {"9999", 3, 1, ""},                        // no such extension
             {"8102", 5, 1, "2468"},                    // room phone password
             {"8102", 12, 0, ""},                       // OOO
             {"8102", 1, 6, ""},                        // grade 6
             {"8103", 7, 0, "请送早餐|两份"},           // a separator in the text
             {"8103", 6, 0, "9998"},                    // move to nowhere
             {"8103", 3, 1, ""}});
    pid_t pid = h.StartController();
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
    std::vector<std::pair<int, std::string>> got;
    for (const QueueRow& r : h.Rows())
        got.push_back({r.nProcess, r.reason});
    const std::vector<std::pair<int, std::string>> expected = {
        {2, ""},
        {4, "unknown command code 9"},
        {4, "wakeup time does not parse"},
        {4, "unknown extension"},
        {4, "not carried by the link"},
        {4, "not carried by the link"},
        {4, "not carried by the link"},
        {4, "not carried by the link"},
        {4, "unknown extension to move to"},
        {2, ""},
    };
    EXPECT_EQ(got, expected) << h.ControllerLog(pid);
    ASSERT_TRUE(exchange.WaitFor([&] { return HasRecord(exchange, "RE|RN8103|MLY|"); }, seconds(10)));
    EXPECT_TRUE(HasRecord(exchange, "RE|RN8101|DNY|"));
    // The password never reaches the log.
    EXPECT_EQ(h.ControllerLog(pid).find("2468"), std::string::npos);
}

// ---------------------------------------------------------------------------
// After sending, phoneRoom holds the new state; a move carries the guest.

TEST_P(ControllerLink, SentCommandsLeaveTheirStateInPhoneRoom)
{
    h.Db().AddStandardGrades();
    h.AddRooms(2);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    fias::CExchange& exchange = h.StartExchange(options);
    h.Queue({{"8101", 1, 4, ""},
             {"8101", 3, 1, ""},
             {"8101", 12, 4, ""},
             {"8101", 6, 0, "8102"},
             {"8101", 0, 1, ""}});
    pid_t pid = h.StartController();
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);

    CFuncSet dlg(&h.Db().Database(), "frontdesk", 0, nullptr);
    std::map<std::string, std::vector<int>> shown;
    uitest::RunModal(dlg, [&](QDialog& window) {
        for (const char* ext : {"8101", "8102"}) {
            PickItem(dlg, IDC_COMBO1, ext);
            shown[ext] = {Selection(dlg, IDC_COMBO_CHECK), Selection(dlg, IDC_COMBO_GRADE),
                          Selection(dlg, IDC_COMBO_MESSAGE), Selection(dlg, IDC_COMBO_ROOMSTATUS)};
        }
        window.reject();
    });
    // 8102 has the guest (grade 4, lamp on) and its own room status; 8101
    // is checked in again (the last row), lamp off, status VDP.
    EXPECT_EQ(shown["8102"], (std::vector<int>{1, 3, 1, 5}));
    EXPECT_EQ(shown["8101"], (std::vector<int>{1, 3, 0, 4}));
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].bCheckedIn; }, seconds(10)));
    EXPECT_TRUE(HasRecord(exchange, "RE|RN8101|MLY|"));
    EXPECT_EQ(exchange.State()["8102"].nClassOfService, 3);
}

// ---------------------------------------------------------------------------
// The exchange ends the link after 300 of 1,000 queued rows and comes back:
// every row is sent once, in order per extension.

TEST_P(ControllerLink, LinkEndedInTheMiddleOfTheQueue)
{
    h.AddRooms(20);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    options.nEndAfter = 300;
    options.reconnectDelay = milliseconds(300);
    fias::CExchange& exchange = h.StartExchange(options);
    h.Queue(Notes(1000, 20));
    pid_t pid = h.StartController({"batch_rows = 64"});
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
    EXPECT_GE(exchange.LinksStarted(), 2);

    std::map<long, int> counts = MessageIdCounts(exchange.Records());
    EXPECT_EQ(counts.size(), 1000u);
    for (const auto& [id, n] : counts)
        EXPECT_EQ(n, 1) << "message " << id;
    for (const auto& [ext, ids] : OrderPerExtension(exchange.Records()))
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << ext;
    for (const QueueRow& r : h.Rows())
        EXPECT_EQ(r.nProcess, 2) << r.nSerialNo;
    const std::string log = h.ControllerLog(pid);
    EXPECT_NE(log.find("link: down: ended by the exchange (LE)"), std::string::npos) << log;
}

// The exchange drops the link without LE, closing with records unread: the
// bytes its TCP had acknowledged and it had not read are gone with it, and
// phonectl counted them sent (nothing else can tell them apart). How many
// that is depends on how far the exchange's reading lags, so what is lost
// must be one run of rows in queue order after the 300 the exchange read,
// nothing else; nothing is left queued, and what the exchange read came at
// most twice. (A link that breaks while the exchange reads what reached it
// loses nothing: ExchangeLink.CutsAtRandomPoints...)
TEST_P(ControllerLink, LinkDroppedInTheMiddleOfTheQueue)
{
    h.AddRooms(20);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    options.nEndAfter = 300;
    options.bAbrupt = true;
    options.reconnectDelay = milliseconds(300);
    fias::CExchange& exchange = h.StartExchange(options);
    h.Queue(Notes(1000, 20));
    pid_t pid = h.StartController({"batch_rows = 64"});
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
    std::map<long, int> counts = MessageIdCounts(exchange.Records());
    const std::vector<QueueRow> rows = h.Rows();
    ASSERT_EQ(rows.size(), 1000u);
    std::vector<size_t> lost;  // positions in queue order of rows never read
    for (size_t i = 0; i < rows.size(); ++i)
        if (counts.count(rows[i].nSerialNo) == 0)
            lost.push_back(i);
    if (!lost.empty()) {
        EXPECT_GE(lost.front(), 300u) << "a row the exchange should have read before the reset was lost";
        EXPECT_EQ(lost.back() - lost.front() + 1, lost.size()) << "rows were lost away from the reset";
    }
    int nRepeated = 0;
    for (const auto& [id, n] : counts)
        nRepeated += n - 1;
    EXPECT_LE(nRepeated, 64) << "more than the batch in flight went twice";
    for (const QueueRow& r : rows)
        EXPECT_EQ(r.nProcess, 2) << r.nSerialNo;
}

// kill -9 in the middle of a run, then a restart: nothing is lost.
TEST_P(ControllerLink, KilledAndRestartedLosesNothing)
{
    fias::CExchange& exchange = QueueLongRun();
    pid_t pid = h.StartController({"batch_rows = 50"});
    ASSERT_TRUE(h.WaitUntilSent(200)) << h.ControllerLog(pid);
    h.KillController(pid);
    pid = h.StartController({"batch_rows = 50"});
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
    EXPECT_EQ(MessageIdCounts(exchange.Records()).size(), 3000u);
    // A batch cut off by the kill may be sent again; the order of first
    // arrivals still follows the queue.
    for (const auto& [ext, ids] : OrderPerExtension(exchange.Records()))
        EXPECT_TRUE(FirstArrivalsInOrder(ids)) << ext;
    EXPECT_EQ(h.StopController(pid), 0);
}

// SIGTERM in the middle of a run: the record in flight is finished, the
// rows sent so far are committed and each reached the exchange once, the
// others stay queued and never went out; the link ends with LE.
TEST_P(ControllerLink, StoppedInTheMiddleOfARunLeavesEveryRowWholly)
{
    // Batches of five rows, each its own transaction and wait for the
    // exchange's TCP, so that the stop comes well before the end of the
    // queue however fast the engine is.
    fias::CExchange& exchange = QueueLongRun();
    pid_t pid = h.StartController({"batch_rows = 5"});
    ASSERT_TRUE(h.WaitUntilSent(300)) << h.ControllerLog(pid);
    EXPECT_EQ(h.StopController(pid), 0);
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 0; }, seconds(10)));

    std::map<long, int> counts = MessageIdCounts(exchange.Records());
    size_t nSent = 0;
    for (const QueueRow& r : h.Rows()) {
        if (r.nProcess == 2) {
            ++nSent;
            EXPECT_EQ(counts[r.nSerialNo], 1) << "sent row " << r.nSerialNo;
        } else {
            EXPECT_EQ(r.nProcess, 1);
            EXPECT_EQ(counts.count(r.nSerialNo), 0u) << "queued row " << r.nSerialNo << " went out";
        }
    }
    EXPECT_LT(nSent, 3000u) << "the run was not stopped in the middle";
    EXPECT_EQ(counts.size(), nSent);
    bool bEnded = false;
    for (const fias::ReceivedRecord& r : exchange.Records())
        bEnded = bEnded || r.body.rfind("LE|", 0) == 0;
    EXPECT_TRUE(bEnded) << "no LE";
}

// The exchange restarts with no state and asks for a resync: it gets the
// state of every checked-in extension between DS and DE.
TEST_P(ControllerLink, ResyncAfterTheExchangeRestarts)
{
    h.AddRooms(4);
    RoomRow out("8201");
    out.check = 0;
    h.Db().AddRoom(out);
    h.Queue({{"8101", 2, 1, ""}, {"8102", 1, 3, ""}, {"8103", 12, 1, ""}, {"8104", 4, 0, "05/07/2027 06:30:00"}});
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    options.answerStatus = "OK";
    options.answerDelay = milliseconds(60000);  // the call is still to come
    h.StartExchange(options);
    pid_t pid = h.StartController({"alive_interval_s = 1"});
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);
    std::map<std::string, fias::ExtensionState> before = h.Exchange().State();

    h.StopExchange();
    options.bResyncOnStart = true;
    h.StartExchange(options);
    // The new exchange listens on a new port: a controller that connects
    // there, as after a restart of the service.
    h.StopController(pid);
    pid = h.StartController();
    ASSERT_TRUE(h.Exchange().WaitFor([&] { return h.Exchange().ResyncsDone() == 1; }, seconds(20)))
        << h.ControllerLog(pid);
    std::map<std::string, fias::ExtensionState> after = h.Exchange().State();
    EXPECT_EQ(after.count("8201"), 0u);  // checked out: not part of the resync
    for (const char* ext : {"8101", "8102", "8103", "8104"}) {
        EXPECT_TRUE(after[ext].bCheckedIn) << ext;
        EXPECT_EQ(after[ext].nDnd, before[ext].nDnd) << ext;
        EXPECT_EQ(after[ext].nClassOfService, ext == std::string("8102") ? 2 : 1) << ext;
        EXPECT_EQ(after[ext].wakeup, before[ext].wakeup) << ext;
    }
    EXPECT_EQ(after["8103"].nRoomStatus, 5);  // VCI
    EXPECT_EQ(after["8104"].wakeup, "270507 063000");
}

// A refused wakeup request fails its row; so does one not answered, late.
TEST_P(ControllerLink, WakeupAnswersConfirmOrFailTheirRow)
{
    h.AddRooms(2);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    options.answerDelay = milliseconds(300);
    options.answerStatus = "NR";
    h.StartExchange(options);
    h.Queue({{"8101", 4, 0, "05/07/2027 06:30:00"}});
    pid_t pid = h.StartController();
    ASSERT_TRUE(h.WaitForRows([](const std::vector<QueueRow>& rows) { return rows[0].nProcess == 4; }))
        << h.ControllerLog(pid);
    EXPECT_EQ(h.Rows()[0].reason, "wakeup not answered");
    h.StopController(pid);

    h.StopExchange();
    options.refuse = {"WR"};
    h.StartExchange(options);
    h.Queue({{"8102", 4, 0, "2027-05-08 07:00:00"}});
    pid = h.StartController();
    ASSERT_TRUE(h.WaitForRows([](const std::vector<QueueRow>& rows) { return rows[1].nProcess == 4; }))
        << h.ControllerLog(pid);
    EXPECT_EQ(h.Rows()[1].reason, "refused by the exchange");
}

INSTANTIATE_TEST_SUITE_P(Engines, ControllerLink, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// ---------------------------------------------------------------------------
// The database server is stopped in the middle of a run and started again:
// phonectl connects again by itself and sends every row that was queued.
// The batch cut off may go twice; none is lost, each extension's order
// holds.

class ServerGoneAway : public ControllerLink {};

TEST_P(ServerGoneAway, EveryQueuedRowIsSentOnceTheServerIsBack)
{
    // Batches of five rows, so that the server goes away well before the
    // end of the queue.
    fias::CExchange& exchange = QueueLongRun();
    pid_t pid = h.StartController({"batch_rows = 5"});
    ASSERT_TRUE(h.WaitUntilSent(200)) << h.ControllerLog(pid);
    const std::vector<QueueRow> before = h.Rows();
    const auto nQueued = std::count_if(before.begin(), before.end(), [](const QueueRow& r) { return r.nProcess == 1; });
    EXPECT_GT(nQueued, 0) << "every row was sent before the server went away";

    tolvane::test::StopServer(GetParam());
    ASSERT_TRUE(h.WaitForLog(pid, "database: cannot connect")) << h.ControllerLog(pid);
    tolvane::test::StartServerAgain(GetParam());
    h.ReconnectDb();
    ASSERT_TRUE(h.WaitUntilNoneQueued()) << h.ControllerLog(pid);

    std::map<long, int> counts = MessageIdCounts(exchange.Records());
    EXPECT_EQ(counts.size(), 3000u);
    int nRepeated = 0;
    for (const auto& [id, n] : counts)
        nRepeated += n - 1;
    EXPECT_LE(nRepeated, 50) << "more than the batch cut off went twice";
    for (const auto& [ext, ids] : OrderPerExtension(exchange.Records()))
        EXPECT_TRUE(FirstArrivalsInOrder(ids)) << ext;
    for (const QueueRow& r : h.Rows())
        EXPECT_EQ(r.nProcess, 2) << r.nSerialNo;

    EXPECT_EQ(h.StopController(pid), 0);
    const std::string log = h.ControllerLog(pid);
    size_t nConnected = 0;
    for (size_t at = log.find("database: connected"); at != std::string::npos;
         at = log.find("database: connected", at + 1))
        ++nConnected;
    EXPECT_EQ(nConnected, 2u) << log;
    if (!h.Db().Info().password.empty()) {
        EXPECT_EQ(log.find(h.Db().Info().password), std::string::npos) << "the log shows the password";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerGoneAway, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// ---------------------------------------------------------------------------
// Two controllers on one database share 10,000 rows: each row goes to the
// exchange exactly once.

class TwoControllers : public ::testing::TestWithParam<Engine> {};

TEST_P(TwoControllers, SendEveryRowExactlyOnce)
{
    Harness h(GetParam());
    h.AddRooms(50);
    fias::ExchangeOptions options;
    options.bResyncOnStart = false;
    fias::CExchange& exchange = h.StartExchange(options);
    // Both are up and waiting before the rows come, so that they compete.
    pid_t a = h.StartController({"batch_rows = 100"});
    pid_t b = h.StartController({"batch_rows = 100"});
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 2; }, seconds(20)));
    h.Queue(Notes(10000, 50));
    ASSERT_TRUE(h.WaitUntilNoneQueued(seconds(120))) << h.ControllerLog(a) << h.ControllerLog(b);
    std::map<long, int> counts = MessageIdCounts(exchange.Records());
    EXPECT_EQ(counts.size(), 10000u);
    int nTwice = 0;
    for (const auto& [id, n] : counts)
        nTwice += n != 1;
    EXPECT_EQ(nTwice, 0);
    // On the servers both took part. On SQLite the one holding the write
    // lock may take it again for batch after batch before the other's busy
    // wait comes round: each row still goes once.
    std::set<int> links;
    for (const fias::ReceivedRecord& r : exchange.Records())
        if (r.body.rfind("XL|", 0) == 0)
            links.insert(r.nLink);
    if (GetParam() != Engine::SQLite) {
        EXPECT_EQ(links.size(), 2u);
    }
    EXPECT_EQ(h.StopController(a), 0);
    EXPECT_EQ(h.StopController(b), 0);
}

// On SQLite the write lock makes the two take turns; on the servers they
// work at once on rows the other has not locked.
INSTANTIATE_TEST_SUITE_P(Engines, TwoControllers, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
