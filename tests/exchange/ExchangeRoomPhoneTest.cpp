// What a strict exchange does with the hotel system's records and what it
// sends of its own: Y/N booleans, CP850 on the wire, wakeup answers at the
// wakeup's time, postings and their answers, guests by G#, the resync.
#include "tests/exchange/ExchangeTestSupport.h"

#include <ctime>

namespace extest {
namespace {

// DA and TI of the local time nSeconds from now.
std::pair<std::string, std::string> LocalInSeconds(int nSeconds, std::time_t* pAt = nullptr)
{
    // time() drops the fraction of a second, so the moment can be almost a second nearer than
    // nSeconds: 2 asked for at 12:00:00.9 gives 12:00:02, which is 1.1 s away.
    std::time_t t = std::time(nullptr) + nSeconds;
    if (pAt)
        *pAt = t;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers first.
    return {fias::DateField(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
            fias::TimeField(tm.tm_hour, tm.tm_min, tm.tm_sec)};
}

// Each case puts a room's DN and ML into a known state, sends the value under test for both, and
// then reads the state back once a third record has shown up.
TEST(StrictBooleans, OnlyYIsOnAndEmptyOrZeroChangeNothing)
{
    // The value on the wire, the state set beforehand, and the state expected after it for nDnd
    // and nLamp alike.
    struct Case {
        std::string value;
        int nFrom;
        int nExpected;
    };
    const std::vector<Case> cases = {
        {"Y", 0, 1}, {"N", 1, 0},   {"1", 1, 0},  // "1" is not Y: off
        {"y", 1, 0}, {"YES", 1, 0}, {"0", 1, 1},  // "0" counts as not given
        {"", 1, 1},
    };
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // Each case has a room of its own, from 8101 on. In a reused room nRoomStatus would still be 3
    // from the case before and the wait below would end too early.
    int nRoom = 8100;
    for (const Case& c : cases) {
        SCOPED_TRACE("DN" + c.value + " from " + std::to_string(c.nFrom));
        const std::string room = std::to_string(++nRoom);
        // The starting state is sent rather than assumed. For "0" and the empty value it is 1, so
        // an exchange that read them as off would end at 0 and be noticed.
        peer.Send("RE|RN" + room + "|DN" + std::string(c.nFrom ? "Y" : "N") + "|ML" + (c.nFrom ? "Y" : "N") + "|");
        peer.Send("RE|RN" + room + "|DN" + c.value + "|ML" + c.value + "|");
        peer.Send("RE|RN" + room + "|RS3|");  // the last of the three
        // Records of one link are expected to be applied in order, so once RS3 shows, the two
        // records before it have been dealt with.
        ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()[room].nRoomStatus == 3; }, 5s));
        EXPECT_EQ(exchange.State()[room].nDnd, c.nExpected);
        EXPECT_EQ(exchange.State()[room].nLamp, c.nExpected);
    }
    // And the lenient profile reads 1 and 0 as well.
    fias::CExchange lenient(ShortTimers(fias::Profile::Lenient));
    // No StartLink here: the lenient profile is expected to take a record from a peer that has
    // sent neither LS nor LA.
    RawPeer old(lenient.Port());
    old.Send("RE|RN8101|DN1|ML1|");
    EXPECT_TRUE(
        lenient.WaitFor([&] { return lenient.State()["8101"].nDnd == 1 && lenient.State()["8101"].nLamp == 1; }, 5s));
}

TEST(StrictBooleans, TheRoomPhoneSendsYAndN)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    exchange.SendFromRoomPhone(fias::Record("RE").Add("RN", "8104").Add("DN", "Y"));
    std::optional<std::string> re = peer.Next(5s);
    ASSERT_TRUE(re);
    // The whole body is compared, so the order of the Add calls and the bar after the last field
    // count too.
    EXPECT_EQ(*re, "RE|RN8104|DNY|");
}

TEST(StrictEncoding, Cp850BytesBothWays)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    EXPECT_EQ(exchange.Encoding(), "CP850");
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // "Café Müller" as CP850: é is 0x82, ü is 0x81.
    peer.Send("GI|RN8101|G#77|GNCaf\x82 M\x81ller|GSN|");
    // StartLink sends no guest, so the first one to appear comes from the GI above.
    ASSERT_TRUE(exchange.WaitFor([&] { return !exchange.Guests().empty(); }, 5s));
    EXPECT_EQ(exchange.Guests()[0].name, "Café Müller");
    // The guest's name is converted to UTF-8, but the record log keeps the bytes as they came on
    // the wire.
    EXPECT_EQ(exchange.Records().back().wire, "GI|RN8101|G#77|GNCaf\x82 M\x81ller|GSN|");

    exchange.SendFromRoomPhone(fias::Record("RE").Add("RN", "8101").Add("CT", "café"));
    std::optional<std::string> re = peer.Next(5s);
    ASSERT_TRUE(re);
    EXPECT_EQ(*re, "RE|RN8101|CTcaf\x82|");
    // A text CP850 cannot hold is refused where it is given, named.
    try {
        // The error must come out of this call itself, on the caller's thread. If it returns
        // normally, ADD_FAILURE marks the test as failed.
        exchange.SendFromRoomPhone(fias::Record("RE").Add("RN", "8101").Add("CT", "王小明"));
        ADD_FAILURE() << "a Chinese text went to a CP850 link";
    } catch (const fias::EncodingError& e) {
        // U+738B is 王, the first of the three characters, so the message has to name the character
        // and not just the encoding.
        EXPECT_NE(std::string(e.what()).find("U+738B"), std::string::npos) << e.what();
    }
}

TEST(StrictEncoding, AnotherEncodingByName)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    options.encoding = "GB18030";
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    peer.Send("GI|RN8101|G#1|GN\xcd\xf5\xd0\xa1\xc3\xf7|");  // 王小明 in GB18030
    ASSERT_TRUE(exchange.WaitFor([&] { return !exchange.Guests().empty(); }, 5s));
    EXPECT_EQ(exchange.Guests()[0].name, "王小明");
    // An unknown name must already fail in the constructor, before there is a port to connect to.
    options.encoding = "NO-SUCH-ENCODING";
    EXPECT_THROW(fias::CExchange bad(options), std::invalid_argument);
}

// A wakeup request is answered at the wakeup's time, not before, with the
// script of answers one retry apart.
TEST(StrictWakeup, AnsweredAtItsTimeWithTheScriptedAnswers)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // Only 8102 gets a script here. 8101 keeps what the options hold by default, which the check
    // below expects to be RY and then OK.
    options.wakeupAnswersFor["8102"] = {"RY", "RY", "NR"};
    options.wakeupRetry = 300ms;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    std::time_t at = 0;
    // Two seconds ahead leaves time to send both requests and see them stored before they fall
    // due.
    const auto stamp = LocalInSeconds(2, &at);
    const std::string da = stamp.first, ti = stamp.second;
    peer.Send("WR|RN8101|DA" + da + "|TI" + ti + "|");
    peer.Send("WR|RN8102|DA" + da + "|TI" + ti + "|");
    // The state holds the wakeup as DA, a space and TI. 8102 was sent last, so 8101's request has
    // been handled by then as well.
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8102"].wakeup == da + " " + ti; }, 5s));

    std::map<std::string, std::vector<std::string>> answers;
    // Five answers in all: two for 8101 and three for 8102.
    for (int i = 0; i < 5; ++i) {
        std::optional<std::string> wa = peer.NextOf("WA", 10s);
        ASSERT_TRUE(wa) << "answer " << i;
        // Both sides read the clock of the same machine, and at is a whole second, so an answer on
        // time cannot look early.
        EXPECT_GE(std::chrono::system_clock::now(), std::chrono::system_clock::from_time_t(at))
            << "answered before the wakeup's time: " << *wa;
        fias::Record record = fias::ParseBody(*wa);
        EXPECT_EQ(record.Get("DA"), da);
        EXPECT_EQ(record.Get("TI"), ti);
        // The answers of the two rooms may interleave in any order, so they are sorted by room and
        // only the order within a room is checked.
        answers[record.Get("RN")].push_back(record.Get("AS"));
    }
    EXPECT_EQ(answers["8101"], (std::vector<std::string>{"RY", "OK"}));
    EXPECT_EQ(answers["8102"], (std::vector<std::string>{"RY", "RY", "NR"}));
    // The last answer of the script also removes the wakeup from the room's state.
    EXPECT_TRUE(exchange.State()["8101"].wakeup.empty());
    // The retry is 300 ms, so a further answer would come well within these 700 ms.
    EXPECT_FALSE(peer.NextOf("WA", 700ms)) << "more answers than the script holds";
}

TEST(StrictWakeup, ClearedWakeupIsNotRungAndABadTimeIsNotTaken)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    const auto stamp = LocalInSeconds(1);
    const std::string da = stamp.first, ti = stamp.second;
    peer.Send("WR|RN8101|DA" + da + "|TI" + ti + "|");
    peer.Send("WC|RN8101|DA" + da + "|TI" + ti + "|");
    peer.Send("WR|RN8102|DA261399|TI070000|");  // no 99th day of a 13th month
    peer.Send("WR|RN8103|TI070000|");
    // StartLink's LS and LA are logged as records 0 and 1, so the four sent here are 2 to 5.
    // Refused records are logged too, with bApplied false.
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.Records().size() == 6u; }, 5s));
    // The cleared wakeup was due within one second of being made, so two quiet seconds reach past
    // its time.
    EXPECT_FALSE(peer.NextOf("WA", 2s));
    std::vector<fias::ReceivedRecord> records = exchange.Records();
    EXPECT_TRUE(records[2].bApplied);
    EXPECT_TRUE(records[3].bApplied);
    EXPECT_FALSE(records[4].bApplied);
    EXPECT_FALSE(records[5].bApplied);
    EXPECT_TRUE(exchange.State()["8101"].wakeup.empty());
}

TEST(StrictWakeup, ScriptSetAtRunTime)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    exchange.SetWakeupAnswers("", {"BY"});
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    // The date is worked out together with the time, so a run at 00:00:30 asks for 23:59:30 of the
    // day before and the wakeup still lies in the past.
    const auto stamp = LocalInSeconds(-60);
    const std::string da = stamp.first, ti = stamp.second;  // passed: rung at once
    peer.Send("WR|RN8101|DA" + da + "|TI" + ti + "|");
    std::optional<std::string> wa = peer.NextOf("WA", 5s);
    ASSERT_TRUE(wa);
    // The exchange writes its fields in its own order, DA and TI before RN, whatever order the WR
    // had.
    EXPECT_EQ(*wa, "WA|DA" + da + "|TI" + ti + "|RN8101|ASBY|");
    // A script without answers is refused.
    EXPECT_THROW(exchange.SetWakeupAnswers("8101", {}), std::invalid_argument);
}

TEST(RoomPhone, WakeupSetAndClearedOnThePhone)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    // Records given before a link is up wait for it.
    exchange.SendFromRoomPhone(fias::Record("WR").Add("DA", "261227").Add("TI", "063000").Add("RN", "8101"));
    RawPeer peer(exchange.Port());
    // The waiting WR must not go out before the hotel system's LA: ReadDescription would take it
    // for the end of the description and fail on its type.
    StartLink(exchange, peer);
    exchange.SendFromRoomPhone(fias::Record("WC").Add("DA", "261227").Add("TI", "063000").Add("RN", "8101"));
    // The record given before the link came up still goes first, ahead of the one given after.
    EXPECT_EQ(peer.Next(5s), std::optional<std::string>("WR|DA261227|TI063000|RN8101|"));
    EXPECT_EQ(peer.Next(5s), std::optional<std::string>("WC|DA261227|TI063000|RN8101|"));
}

TEST(RoomPhone, PostingsCarryTheirNumberAndAreAnsweredWithPa)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    fias::Charge charge;
    charge.room = "8101";
    charge.amount = "1250";
    charge.dialled = "0041441234567";
    charge.duration = "000312";
    // The charge names no posting number, so the exchange makes one and returns it. It is the key
    // for resending and for matching the PA.
    const std::string postingNo = exchange.PostCharge(charge);
    std::optional<std::string> ps = peer.Next(5s);
    ASSERT_TRUE(ps);
    fias::Record record = fias::ParseBody(*ps);
    EXPECT_EQ(record.Type(), "PS");
    std::vector<std::string> tags;
    for (const fias::Field& field : record.Fields())
        tags.push_back(field.tag);
    // The order is fixed. DA, TI, PT and P# are there although the charge above sets none of them.
    EXPECT_EQ(tags, (std::vector<std::string>{"DA", "TI", "RN", "PT", "DD", "DU", "TA", "P#"}));
    EXPECT_EQ(record.Get("P#"), postingNo);
    EXPECT_EQ(record.Get("TA"), "1250");
    EXPECT_EQ(record.Get("DA").size(), 6u);
    EXPECT_EQ(record.Get("TI").size(), 6u);

    // Sent once: the strict exchange does not repeat a posting by itself.
    EXPECT_FALSE(peer.NextOf("PS", 800ms));
    exchange.ResendCharge(postingNo);
    // The resent body equals the first one in full, so DA and TI stay those of the first posting
    // although at least 800 ms have passed.
    EXPECT_EQ(peer.NextOf("PS", 5s), ps);
    EXPECT_THROW(exchange.ResendCharge("no-such"), std::invalid_argument);

    // The answer's fields come in another order than the posting's, so they have to be found by
    // tag.
    peer.Send("PA|ASOK|DA261225|P#" + postingNo + "|RN8101|TI120000|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.ChargeAnswers().size() == 1u; }, 5s));
    fias::ChargeAnswer answer = exchange.ChargeAnswers()[0];
    EXPECT_EQ(answer.postingNo, postingNo);
    EXPECT_EQ(answer.status, "OK");
    EXPECT_EQ(answer.room, "8101");
}

TEST(RoomPhone, ChargeResendRepeatsTheSamePostingUntilAnswered)
{
    fias::ExchangeOptions options = ShortTimers(fias::Profile::Strict);
    // With chargeResend set, an unanswered posting goes out again without a call to ResendCharge.
    options.chargeResend = 200ms;
    fias::CExchange exchange(options);
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    fias::Charge charge;
    charge.room = "8101";
    charge.postingNo = "A-17";
    // A number given by the caller is used as it is.
    EXPECT_EQ(exchange.PostCharge(charge), "A-17");
    std::optional<std::string> first = peer.NextOf("PS", 5s);
    std::optional<std::string> again = peer.NextOf("PS", 5s);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
    peer.Send("PA|ASOK|P#A-17|RN8101|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.ChargeAnswers().size() == 1u; }, 5s));
    peer.Drain(300ms, 1s);  // one may have crossed the answer
    // If repeats went on every 200 ms, the 300 ms of quiet would not occur, Drain would run out
    // its second, and another PS would arrive here.
    EXPECT_FALSE(peer.NextOf("PS", 700ms)) << "repeated after its PA";
}

TEST(Guests, StoredByTheirGuestNumberAsTheDaemonStoresReservations)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    peer.Send("GI|RN8101|G#501|GNWang|GLEA|GSN|DA261225|TI120000|");
    peer.Send("GI|RN8102|GNNo Number|");
    // The move finds guest 501 by G# and takes it from 8101 (RO) to 8103 (RN). It adds no second
    // guest.
    peer.Send("GC|RN8103|RO8101|G#501|GNWang|GSN|");
    // Without a G# this checks the room out but removes no guest, which is why two are still
    // stored below.
    peer.Send("GO|RN8102|");
    peer.Send("RE|RN8109|RS1|");  // the last
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8109"].nRoomStatus == 1; }, 5s));
    std::vector<fias::GuestRecord> guests = exchange.Guests();
    ASSERT_EQ(guests.size(), 2u);
    EXPECT_EQ(guests[0].guestNo, "501");
    EXPECT_EQ(guests[0].room, "8103");
    // The tags are those of the latest record, the GC. GL, DA and TI from the check-in are gone.
    EXPECT_EQ(guests[0].fields, (std::vector<std::string>{"RN", "RO", "G#", "GN", "GS"}));
    EXPECT_EQ(guests[1].guestNo, "") << "a check-in without G# is stored without a key";
    std::map<std::string, fias::ExtensionState> state = exchange.State();
    EXPECT_FALSE(state["8101"].bCheckedIn);
    EXPECT_TRUE(state["8103"].bCheckedIn);
    EXPECT_FALSE(state["8102"].bCheckedIn);

    // With its G# the check-out removes guest 501 and leaves the one without a number.
    peer.Send("GO|RN8103|G#501|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.Guests().size() == 1u; }, 5s));
    EXPECT_FALSE(exchange.State()["8103"].bCheckedIn);
}

TEST(Resync, RoomPhoneRecordsWaitForItsEnd)
{
    fias::CExchange exchange(ShortTimers(fias::Profile::Strict));
    RawPeer peer(exchange.Port());
    StartLink(exchange, peer);
    exchange.RequestResync();
    // A fatal failure inside a helper only returns from the helper. The macro ends this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ExpectNextOfType(peer, "DR"));
    peer.Send("DS|DA261225|TI120000|");
    peer.Send("GI|RN8101|G#1|");
    // The hotel system's own records are applied while the resync is still running.
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.State()["8101"].bCheckedIn; }, 5s));
    // Dialling 3 in the room becomes RE with RS3, held back until DE arrives.
    exchange.Dial("8101", 3);
    EXPECT_FALSE(peer.Next(500ms)) << "sent during the resync";
    peer.Send("DE|DA261225|TI120000|");
    EXPECT_EQ(peer.Next(5s), std::optional<std::string>("RE|RN8101|RS3|"));
    EXPECT_EQ(exchange.ResyncsDone(), 1);
}

}  // namespace
}  // namespace extest
