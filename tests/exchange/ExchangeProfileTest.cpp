// The exchange's link as a hotel system meets it: the link start in both
// orders, no answer to LA in the data state, the link check, line noise,
// how a waits-for-la exchange starts, and the fault hooks.
#include "tests/exchange/ExchangeTestSupport.h"

#include <cctype>
#include <stdexcept>
#include <thread>

namespace extest {
namespace {

// Runs a real fias::CExchange and plays the hotel system by hand, with RawPeer, or with
// RawListener where the exchange does the connecting. StartLink brings a link into the data state;
// tests of the link start itself send the records one by one. The exchange works alongside the
// test, so changes are awaited with WaitFor or WaitClosed and a time limit. Timers are set in the
// options before the exchange is built from them. The record RE|RN8101|DNY| is the usual probe:
// when room 8101's nDnd becomes 1, the exchange has read and applied it.
TEST(StrictLink, StartsOnTheHotelSystemsLsWithLdLrAndLa)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    peer.Send("LS|DA261225|TI120000|");
    std::vector<std::string> got = ReadDescription(peer);
    // The first record is LD and the last is LA; the slice below drops both, so there must be at
    // least one LR between them.
    ASSERT_GE(got.size(), 3u);
    EXPECT_NE(got[0].find("|V#"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("|IFPB|"), std::string::npos) << got[0];
    // The shipped LR set of an exchange-side daemon, with its field lists.
    std::vector<std::string> lr(got.begin() + 1, got.end() - 1);
    // Whole records are compared in order, so moving one fails the test too. These nine are also
    // part of the 11 records that PausesAfterEachRecordItSendsWhenAsked counts.
    EXPECT_EQ(lr, (std::vector<std::string>{"LR|RIGI|FLRNG#GNGLGSSFA0A1A2A3|", "LR|RIGO|FLRNG#GSSF|",
                                            "LR|RIGC|FLRNG#GNGLGSROA0A1A2A3|", "LR|RIRE|FLRNRSMLCSDN|",
                                            "LR|RIWR|FLDATIRN|", "LR|RIWC|FLDATIRN|", "LR|RIWA|FLDATIRNAS|",
                                            "LR|RIPS|FLDATIRNPTDDDUTAMAM#P#MPSO|", "LR|RIPA|FLASDAP#RNTI|"}));
    // The exchange has already sent its own LA by now; the link still counts as down until the
    // other side's LA arrives.
    EXPECT_EQ(exchange.LinksUp(), 0) << "up before the hotel system's LA";
    peer.Send("LA|DA261225|TI120000|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 1; }, 5s));
    EXPECT_EQ(exchange.LinksStarted(), 1);
}

TEST(StrictLink, NeverAnswersLaInTheDataState)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    for (int i = 0; i < 3; ++i)
        peer.Send("LA|DA261225|TI120001|");
    peer.Send("RE|RN8101|DNY|");
    // A room not stored yet reads as a default entry with nDnd 0, so the wait goes on. It has to
    // succeed before the next check, since silence proves nothing while the LAs may still be
    // unread.
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].nDnd == 1; }, 5s));
    // Everything sent before the RE has been read: no answer is on its way.
    EXPECT_EQ(peer.Drain(300ms, 1s), std::vector<std::string>{});
    EXPECT_EQ(exchange.LinksUp(), 1);
}

// After connecting, a strict exchange waits for LS; when none comes within
// its timeout it sends LS itself and takes LS, LA or LD as the answer.
struct SelfStartCase {
    // Also the source of the test's name, once the blanks are taken out.
    const char* name;
    std::vector<std::string> answer;  // what the hotel system sends after the exchange's LS
    bool bExpectAlive;                // the exchange sends LA (after LD)
    bool bUp;
};

class StrictSelfStart : public ::testing::TestWithParam<SelfStartCase> {};

TEST_P(StrictSelfStart, AfterItsOwnLs)
{
    const SelfStartCase& c = GetParam();
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // The test sends nothing at first, so this second has to pass before the exchange's own LS
    // comes.
    options.linkTimeout = 1s;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    // An ASSERT that fails inside the helper leaves only the helper; the macro around the call
    // ends this test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectNextOfType(peer, "LS"));
    for (const std::string& body : c.answer)
        peer.Send(body);
    if (c.bExpectAlive) {
        ASSERT_NO_FATAL_FAILURE(ExpectNextOfType(peer, "LA"));
    }
    if (c.bUp) {
        EXPECT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 1; }, 5s));
        EXPECT_FALSE(peer.WaitClosed(600ms)) << "closed after " << c.name;
    } else {
        EXPECT_TRUE(peer.WaitClosed(5s));
        // The connection was made but no link came of it: a data record is no more an answer to LS
        // than silence is.
        EXPECT_EQ(exchange.LinksStarted(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, StrictSelfStart,
                         ::testing::Values(SelfStartCase{"LA", {"LA|DA261225|TI120000|"}, false, true},
                                           SelfStartCase{"LD", {"LD|DA261225|TI120000|V#1|IFPM|"}, true, true},
                                           SelfStartCase{"a data record", {"RE|RN8101|DNY|"}, false, false},
                                           SelfStartCase{"nothing", {}, false, false}),
                         [](const auto& info) {
                             // gtest refuses blanks in test names, so "a data record" becomes
                             // "adatarecord". Names must still differ after that.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST(StrictLink, ClosesOnARecordBeforeTheLinkStartAndOnAMissingLa)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // Sets how long the exchange waits for the missing LA below; the 5 s in the checks are only an
    // outer limit.
    options.linkTimeout = 400ms;
    fias::CExchange exchange(options);
    {
        // Each peer has its own block, so the first connection is gone before the second one
        // starts on the same exchange.
        RawPeer early(exchange.Port());
        early.Send("RE|RN8101|DNY|");
        EXPECT_TRUE(early.WaitClosed(5s));
    }
    {
        RawPeer silent(exchange.Port());
        silent.Send("LS|DA261225|TI120000|");
        ReadDescription(silent);
        EXPECT_TRUE(silent.WaitClosed(5s)) << "no LA came, and the link stayed";
    }
    EXPECT_EQ(exchange.LinksStarted(), 0);
    // count is used instead of [] because the point is that the room was not even entered, not
    // that its nDnd is 0.
    EXPECT_EQ(exchange.State().count("8101"), 0u);
    std::vector<fias::ReceivedRecord> records = exchange.Records();
    ASSERT_FALSE(records.empty());
    // A refused record is still listed, with bApplied false. It is the first entry because this
    // peer came first and sent nothing else.
    EXPECT_EQ(records[0].body, "RE|RN8101|DNY|");
    EXPECT_FALSE(records[0].bApplied);
}

TEST(StrictLink, PausesAfterEachRecordItSendsWhenAsked)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    options.sendPause = 50ms;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    std::vector<fias::SentRecord> sent = exchange.Sent();
    ASSERT_EQ(sent.size(), 11u);  // LD, nine LR, LA
    // Starts at 1 because the first record has none before it. The times are the exchange's own,
    // so delays on the way to the peer do not count; ten gaps of 50 ms make the start last at
    // least half a second.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].at - sent[i - 1].at, 50ms) << sent[i].body;
}

TEST(StrictLink, RestartsOnAnLsInTheDataState)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // The LS makes the exchange send its whole description again on the same connection, and the
    // LA then completes the start a second time.
    peer.Send("LS|DA261225|TI120100|");
    ReadDescription(peer);
    peer.Send("LA|DA261225|TI120100|");
    peer.Send("RE|RN8101|DNY|");
    EXPECT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].nDnd == 1; }, 5s));
    // Still 1: a restart on a connection whose link is already up is not counted as another start.
    EXPECT_EQ(exchange.LinksStarted(), 1);
    EXPECT_EQ(exchange.LinksUp(), 1);
}

// The link check: after linkCheck of silence the exchange sends LS, and
// keeps the link only when LS, LA or LD comes back within linkTimeout.
struct CheckCase {
    const char* name;
    std::string answer;  // empty: none
    bool bKept;
};

class StrictLinkCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(StrictLinkCheck, AfterSilence)
{
    const CheckCase& c = GetParam();
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // Once StartLink returns the test keeps quiet, so the LS awaited below can only be the link
    // check, due after 300 ms.
    options.linkCheck = 300ms;
    options.linkTimeout = 1s;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    ASSERT_NO_FATAL_FAILURE(ExpectNextOfType(peer, "LS"));
    EXPECT_EQ(exchange.LinkChecksSent(), 1);
    if (!c.answer.empty())
        peer.Send(c.answer);
    // An LS as the answer begins a new link start: the description has to be read and then
    // confirmed with LA. The other answers, and the empty text for none, skip both steps.
    if (TypeOf(c.answer) == "LS")
        ReadDescription(peer);
    if (TypeOf(c.answer) == "LS")
        peer.Send("LA|DA261225|TI120000|");
    if (c.bKept) {
        // The next check comes after the next silence: the link stayed.
        std::optional<std::string> next = peer.NextOf("LS", 5s);
        EXPECT_TRUE(next) << "the link closed after " << c.name;
        EXPECT_FALSE(peer.Closed());
        EXPECT_EQ(exchange.LinkCheckFailures(), 0);
    } else {
        // A data record counts like silence here: the check fails once and the link goes down.
        EXPECT_TRUE(peer.WaitClosed(5s));
        EXPECT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 0; }, 5s));
        EXPECT_EQ(exchange.LinkCheckFailures(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, StrictLinkCheck,
                         ::testing::Values(CheckCase{"LA", "LA|DA261225|TI120000|", true},
                                           CheckCase{"LS", "LS|DA261225|TI120000|", true},
                                           CheckCase{"LD", "LD|DA261225|TI120000|V#1|IFPM|", true},
                                           CheckCase{"RE", "RE|RN8101|DNY|", false}, CheckCase{"none", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrictLink, TrafficFromTheHotelSystemPutsTheCheckOff)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // The loop below lasts about 8 x 200 ms = 1600 ms, just past this limit, so a check would fall
    // due within it if the LAs did not restart the silence.
    options.linkCheck = 1500ms;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // An LA every 200 ms is traffic: the exchange has no reason to check.
    for (int i = 0; i < 8; ++i) {
        peer.Send("LA|DA261225|TI120000|");
        // Does two jobs: it sets the 200 ms pace and shows that the exchange sent nothing
        // meanwhile, neither a check nor an answer to the LA.
        EXPECT_FALSE(peer.Next(200ms)) << "the exchange sent something at " << i;
    }
    EXPECT_EQ(exchange.LinkChecksSent(), 0);
}

TEST(StrictLink, ClosesOnBytesOutsideARecord)
{
    // A \x escape swallows every hex digit that follows it. It works here because an R, a
    // backslash or the closing quote comes next; a record type starting with A to F would need the
    // string split after the escape.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"noise before a frame", "xx\x02RE|RN8101|DNY|\x03"},
        {"STX inside a record", "\x02RE|RN81\x02RE|RN8101|DNY|\x03"},
        {"a line feed after a frame", "\x02RE|RN8101|DNY|\x03\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case needs a new exchange and a new link, because the case before ended with its
        // link closed.
        fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
        RawPeer peer(exchange.Port());
        StartLink(exchange, peer);
        // SendBytes puts the bytes on the line as they are, with STX and ETX written out, while
        // Send is given just a record's body.
        peer.SendBytes(bytes);
        EXPECT_TRUE(peer.WaitClosed(5s));
    }
    // The lenient profile takes them.
    fias::CExchange lenient(ShortTimers(fias::Profile::Lenient));
    RawPeer peer(lenient.Port());
    // No LS or LA goes first: this profile applies a record without a link start, and it reads DN1
    // as do-not-disturb on.
    peer.SendBytes("xx\x02RE|RN8101|DN1|\x03\n");
    EXPECT_TRUE(lenient.WaitFor([&] { return lenient.State()["8101"].nDnd == 1; }, 5s));
    EXPECT_FALSE(peer.Closed());
}

TEST(StrictLink, LeFromTheHotelSystemClosesTheLink)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    peer.Send("RE|RN8101|DNY|");
    peer.Send("LE|DA261225|TI120000|");
    EXPECT_TRUE(peer.WaitClosed(5s));
    // The RE went out just before the LE, so the close must not cost a record that was already on
    // its way.
    EXPECT_EQ(exchange.State()["8101"].nDnd, 1);
}

TEST(StrictLink, ConnectingToTheHotelSystemItWaitsForLsAndConnectsAgainAfterAClose)
{
    // The listener comes first, because the exchange's options need its port and the exchange
    // connects to it on its own.
    RawListener hotel;
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    options.connectTo = {{"127.0.0.1", hotel.Port()}};
    options.linkTimeout = 1s;
    fias::CExchange exchange(options);
    {
        std::unique_ptr<RawPeer> first = hotel.Accept(5s);
        ASSERT_TRUE(first);
        first->Send("LS|DA261225|TI120000|");
        ReadDescription(*first);
        // No LA: the exchange gives up and comes again.
        EXPECT_TRUE(first->WaitClosed(5s));
    }
    // A new connection on the same listener: the exchange came back without being told to.
    std::unique_ptr<RawPeer> second = hotel.Accept(5s);
    ASSERT_TRUE(second);
    StartLink(exchange, *second);
    // The first attempt never got its LA, so it shows up among the closures but not among the
    // started links.
    EXPECT_EQ(exchange.LinksStarted(), 1);
    EXPECT_EQ(exchange.Closures().size(), 1u);
}

TEST(WaitsForLa, SendsLsLdLrAndWaitsForTheHotelSystemsLa)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::WaitsForLa));
    RawPeer peer(exchange.Port());
    ASSERT_NO_FATAL_FAILURE(ExpectNextOfType(peer, "LS"));
    // In this profile the description ends with the last LR, so the reader is told not to expect
    // an LA at the end.
    std::vector<std::string> got = ReadDescription(peer, false);
    ASSERT_FALSE(got.empty());
    for (const std::string& body : got)
        EXPECT_NE(TypeOf(body), "LA") << "an LA before the hotel system's";
    EXPECT_EQ(TypeOf(got.back()), "LR");
    // The hotel system's own LS gets no LA either, nor does a data record
    // count before the link is up.
    peer.Send("LS|DA261225|TI120000|");
    peer.Send("RE|RN8101|DNY|");
    // The half second spent waiting for an LA also gives the exchange time to read the RE, so the
    // nDnd of 0 below means that it did not count.
    EXPECT_FALSE(peer.NextOf("LA", 500ms));
    EXPECT_EQ(exchange.LinksUp(), 0);
    EXPECT_EQ(exchange.State()["8101"].nDnd, 0);
    peer.Send("LA|DA261225|TI120000|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 1; }, 5s));
    // Sent again, now that the link is up, because the earlier one had no effect.
    peer.Send("RE|RN8101|DNY|");
    EXPECT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].nDnd == 1; }, 5s));
}

TEST(WaitsForLa, NeverLinksWithoutTheHotelSystemsLa)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::WaitsForLa);
    options.linkTimeout = 400ms;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    // The hotel system's LS does not stand in for its LA: the timeout still runs out and the
    // exchange closes.
    peer.Send("LS|DA261225|TI120000|");
    EXPECT_TRUE(peer.WaitClosed(5s));
    EXPECT_EQ(exchange.LinksStarted(), 0);
    // Looked through after the close, when the exchange has nothing more to send to this peer.
    for (const fias::SentRecord& sent : exchange.Sent())
        EXPECT_NE(sent.type, "LA");
}

TEST(FaultHooks, CutResetsTheLink)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    exchange.Cut();
    EXPECT_TRUE(peer.WaitClosed(5s));
    // Tells a TCP reset from an orderly close; WaitClosed alone does not show which of the two
    // ended the link.
    EXPECT_TRUE(peer.WasReset());
    EXPECT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == 0; }, 5s));
}

TEST(FaultHooks, CutAfterCountsRecordsAndRecordsCarryTheirLink)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    {
        RawPeer peer(exchange.Port());
        StartLink(exchange, peer);  // LS and LA: two records
        // Counts from this call, not from the start of the link: the LS and LA are already read,
        // so three RE records follow and link 1 has five records in the list below.
        exchange.CutAfter(3);
        // Sends rooms 8110 to 8114. The cut comes after 8112, so 8113 is the first one that must
        // not be read.
        for (int i = 0; i < 5; ++i)
            peer.Send("RE|RN81" + std::to_string(10 + i) + "|DNY|");
        EXPECT_TRUE(peer.WaitClosed(5s));
    }
    // The next connection gets link number 2, and the cut does not strike again: its three records
    // all arrive.
    RawPeer second(exchange.Port());
    StartLink(exchange, second);
    second.Send("RE|RN8199|DNY|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8199"].nDnd == 1; }, 5s));
    std::vector<std::pair<int, std::string>> got;
    for (const fias::ReceivedRecord& r : exchange.Records())
        got.emplace_back(r.nLink, r.type);
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {1, "LS"}, {1, "LA"}, {1, "RE"}, {1, "RE"}, {1, "RE"}, {2, "LS"}, {2, "LA"}, {2, "RE"}}));
    EXPECT_EQ(exchange.State().count("8113"), 0u) << "a record after the cut was read";
}

TEST(FaultHooks, StalledReadingLeavesTheHotelSystemsBytesUnacknowledged)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // A small buffer fills soon, so the data sent below cannot all disappear into it.
    options.nReceiveBuffer = 4096;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // Far longer than the test needs; reading starts again when the stall is set to 0 ms further
    // down.
    exchange.StallReading(60s);
    ASSERT_TRUE(exchange.WaitFor([&] { return true; }, 100ms));
    // Far more than the exchange's receive window can take.
    std::string bytes;
    // Each frame is 17 bytes, so 8000 of them make 136,000 bytes against a buffer of 4096. The
    // rooms 10000 to 17999 are all different, which is why the end of the test can wait for
    // exactly 8000 entries.
    for (int i = 0; i < 8000; ++i)
        bytes += "\x02RE|RN" + std::to_string(10000 + i) + "|DNY|\x03";
    // Sending can block while the exchange does not read, so it runs on its own thread. The
    // exception is caught there because one that leaves a thread's function ends the whole
    // program.
    std::thread writer([&] {
        try {
            peer.SendBytes(bytes);
        } catch (const std::exception&) {
        }
    });
    ASSERT_TRUE(exchange.WaitFor([&] { return peer.Unacknowledged() > 0; }, 5s));
    // On 127.0.0.1 an acknowledgement comes at once: bytes that stay
    // unacknowledged are bytes the exchange's full buffer did not take.
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(peer.Unacknowledged(), 0);
    EXPECT_LT(exchange.State().size(), 8000u);
    // Reading has to resume before the join: the writer may still be blocked on the full buffer,
    // and the join would wait with it.
    exchange.StallReading(0ms);
    writer.join();
    EXPECT_TRUE(exchange.WaitFor([&] { return peer.Unacknowledged() == 0; }, 10s));
    // Every room arrives in the end, so the stall only held the records back and lost none.
    EXPECT_TRUE(exchange.WaitFor([&] { return exchange.State().size() == 8000u; }, 10s));
}

TEST(Profiles, EachNameParsesBackAndAnUnknownOneIsRefusedWithTheNames)
{
    for (fias::Profile profile : {fias::Profile::Strict, fias::Profile::WaitsForLa, fias::Profile::Lenient})
        EXPECT_EQ(fias::ParseProfile(fias::ProfileName(profile)), profile) << fias::ProfileName(profile);
    // The round trip above would pass with any set of distinct names; this line pins the spelling
    // itself.
    EXPECT_EQ(fias::ParseProfile("waits-for-la"), fias::Profile::WaitsForLa);
    try {
        fias::ParseProfile("Strict");
        // Reached only when ParseProfile does not throw: names are matched with their case, so
        // "Strict" is unknown although "strict" is a profile.
        ADD_FAILURE() << "a profile name in the wrong case was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown profile 'Strict' (strict, waits-for-la or lenient)");
    }
}

}  // namespace
}  // namespace extest
