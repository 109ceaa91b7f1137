// What each command row becomes on the link: the records, the reason a row
// fails, and the room-status table in both directions.
#include "controller/CommandMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace phonectl;

namespace {

// Gives a checked-in extension of grade 2 with room status OCI. It leaves guestNo and linkRn
// unset, so a check-out planned from it falls back to StableGuestNo(maincode), and RN is the
// maincode.
RoomState Room(const std::string& maincode)
{
    RoomState room;
    room.maincode = maincode;
    room.nCheck = 1;
    room.nGrade = 2;
    room.roomStatus = "OCI";
    return room;
}

// One queued row and what PlanFor must make of it. In these cases a row gives either records and
// an empty failure, or a failure and no records at all. The name becomes part of the gtest name,
// so it must be unique and hold only letters, digits and underscores.
struct PlanCase {
    const char* name;
    QueuedRow row;
    bool bRoomKnown;
    std::vector<std::string> bodies;  // records without their DA/TI stamps
    std::string failure;
};

// The body without the DA and TI fields that carry the time of sending.
std::string Unstamped(const fias::Record& record)
{
    // Rebuilds the record field by field, keeping type and order, so that the expected bodies can
    // be fixed text. WR and WC keep their DA and TI: in a WR they are the wakeup's own time, which
    // the cases check, and a WC that carried them would not match "WC|RN8101|".
    fias::Record copy(record.Type());
    for (const fias::Field& f : record.Fields())
        if (!(record.Type() != "WR" && record.Type() != "WC" && (f.tag == "DA" || f.tag == "TI")))
            copy.Add(f.tag, f.value);
    return copy.Body();
}

class CommandPlan : public ::testing::TestWithParam<PlanCase> {
protected:
    // The locale decides the order of day and month in a wakeup text. Under C, "05/07/2027" is 7
    // May and becomes DA270507; a day-first locale in the environment would make it 5 July.
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

TEST_P(CommandPlan, RecordsOrReason)
{
    const PlanCase& c = GetParam();
    LinkCapabilities link;  // described nothing: the default set
    std::optional<RoomState> room;
    // An empty room stands for an extension that phoneRoom does not have, which must fail with
    // "unknown extension".
    if (c.bRoomKnown)
        room = Room(c.row.maincode);
    std::optional<RoomState> target;
    // Only 8205 exists as a place to move to. A move to 8101 therefore also comes without a
    // target, yet must report that the extension is itself, so PlanFor has to test for that before
    // it reports an unknown target.
    if (c.row.comment == "8205")
        target = Room("8205");
    Plan plan = PlanFor(c.row, room, target, link);
    EXPECT_EQ(plan.failure, c.failure);
    std::vector<std::string> bodies;
    for (const fias::Record& r : plan.records)
        bodies.push_back(Unstamped(r));
    // Compared for failing rows too, where the list is empty, so a row that fails after building a
    // record is caught.
    EXPECT_EQ(bodies, c.bodies);
}

QueuedRow Row(int nCommand, int nNewStatus, const std::string& comment = "", const std::string& maincode = "8101")
{
    // The serialNo is fixed at 7, which is where G#7 in the check-in and MI7 in the information
    // text come from.
    return {7, maincode, nCommand, nNewStatus, comment};
}

// Grades go out one lower: 1 is CS0 and 4 is CS3, while 5 is a grade the link has no class for.
// Room status goes by position in the table: 5 is RS6 and 4 is RS1, 0 and 9 exist but have no code
// on the link, and 10 lies past the end. For a wakeup the comment decides, not the new status: a
// date and time gives WR, an empty text gives WC. A "|" in a text or extension would end its field
// early, so such a row is not carried.
INSTANTIATE_TEST_SUITE_P(
    Codes, CommandPlan,
    ::testing::Values(
        // A check-in's row is its stay's number; a stay without one gets the
        // extension's stable number.
        PlanCase{"CheckIn", Row(0, 1), true, {"GI|RN8101|G#7|GSN|"}, ""},
        PlanCase{"CheckOut", Row(0, 0), true, {"GO|RN8101|G#" + StableGuestNo("8101") + "|GSN|"}, ""},
        PlanCase{"CheckValue2", Row(0, 2), true, {}, "new value 2 is neither 0 nor 1"},
        PlanCase{"Grade1IsBarred", Row(1, 1), true, {"RE|RN8101|CS0|"}, ""},
        PlanCase{"Grade4IsInternational", Row(1, 4), true, {"RE|RN8101|CS3|"}, ""},
        PlanCase{"Grade5", Row(1, 5), true, {}, kNotCarried},
        PlanCase{"Grade0", Row(1, 0), true, {}, "grade 0 is not a grade"},
        PlanCase{"DndOn", Row(2, 1), true, {"RE|RN8101|DNY|"}, ""},
        PlanCase{"DndOff", Row(2, 0), true, {"RE|RN8101|DNN|"}, ""},
        PlanCase{"LampOn", Row(3, 1), true, {"RE|RN8101|MLY|"}, ""},
        PlanCase{"LampOff", Row(3, 0), true, {"RE|RN8101|MLN|"}, ""},
        PlanCase{"DndValue2", Row(2, 2), true, {}, "new value 2 is neither 0 nor 1"},
        PlanCase{"Wakeup", Row(4, 1, "05/07/2027 06:30:00"), true, {"WR|RN8101|DA270507|TI063000|"}, ""},
        PlanCase{"WakeupIso", Row(4, 0, "2027-05-07 6:30"), true, {"WR|RN8101|DA270507|TI063000|"}, ""},
        PlanCase{"WakeupCleared", Row(4, 0, ""), true, {"WC|RN8101|"}, ""},
        PlanCase{"WakeupUnparsable", Row(4, 0, "tomorrow early"), true, {}, "wakeup time does not parse"},
        PlanCase{"WakeupTimeOnly", Row(4, 0, "06:30"), true, {}, "wakeup time does not parse"},
        PlanCase{"WakeupYear2038", Row(4, 0, "01/01/2038 06:30:00"), true, {}, "wakeup time does not parse"},
        PlanCase{"RoomPassword", Row(5, 1, "2468"), true, {}, kNotCarried},
        PlanCase{"Move", Row(6, 0, "8205"), true, {"GC|RN8205|RO8101|G#" + StableGuestNo("8101") + "|"}, ""},
        PlanCase{"MoveToUnknown", Row(6, 0, "9999"), true, {}, "unknown extension to move to"},
        PlanCase{"MoveToItself", Row(6, 0, "8101"), true, {}, "the extension to move to is the extension itself"},
        PlanCase{"Info", Row(7, 0, "请送早餐"), true, {"XL|RN8101|MI7|MT请送早餐|"}, ""},
        PlanCase{"InfoWithSeparator", Row(7, 0, "a|b"), true, {}, kNotCarried},
        PlanCase{"RoomStatusOci", Row(12, 5), true, {"RE|RN8101|RS6|"}, ""},
        PlanCase{"RoomStatusVdp", Row(12, 4), true, {"RE|RN8101|RS1|"}, ""},
        PlanCase{"RoomStatusOoo", Row(12, 0), true, {}, kNotCarried},
        PlanCase{"RoomStatusA", Row(12, 9), true, {}, kNotCarried},
        PlanCase{"RoomStatusPosition10", Row(12, 10), true, {}, "unknown room status position 10"},
        PlanCase{"UnknownCode", Row(9, 1), true, {}, "unknown command code 9"},
        PlanCase{"UnknownExtension", Row(2, 1), false, {}, "unknown extension"},
        PlanCase{"ExtensionWithSeparator", Row(2, 1, "", "81|01"), true, {}, kNotCarried}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandPlanLink, WhatTheExchangeDidNotAskForIsNotCarried)
{
    // Once the exchange has described any record, the default set no longer applies: records it
    // did not describe, here GO and XL, are not carried. The second argument is a run of
    // two-character tags, so "RNDNML" names RN, DN and ML.
    LinkCapabilities link;
    link.Describe("RE", "RNDNML");  // no CS, no RS; no XL, no WR
    link.Describe("GI", "RNG#");
    link.Describe("WR", "RNDA");  // no TI: a wakeup cannot be said
    RoomState room = Room("8101");
    EXPECT_EQ(PlanFor(Row(2, 1), room, {}, link).failure, "");
    EXPECT_EQ(PlanFor(Row(1, 2), room, {}, link).failure, kNotCarried);
    EXPECT_EQ(PlanFor(Row(12, 5), room, {}, link).failure, kNotCarried);
    EXPECT_EQ(PlanFor(Row(7, 0, "hello"), room, {}, link).failure, kNotCarried);
    // GI was described without GS, and the check-in still goes. A missing field fails a row only
    // when it carries the value itself, as CS does for a grade or TI for a wakeup.
    EXPECT_EQ(PlanFor(Row(0, 1), room, {}, link).failure, "");
    EXPECT_EQ(PlanFor(Row(0, 0), room, {}, link).failure, kNotCarried);  // GO not described
    EXPECT_EQ(PlanFor(Row(4, 0, "05/07/2027 06:30:00"), room, {}, link).failure, kNotCarried);
}

// Only the fields the exchange's LR names go out, DA and TI included; the
// stay's number and RN follow the room.
TEST(CommandPlanLink, FieldsAreTheOnesTheExchangeNamed)
{
    LinkCapabilities described;
    // GN is named here, but the expected GI has none: being named does not make a field go out
    // when the plan has no value for it.
    described.Describe("GI", "RNG#GNGSDATI");
    described.Describe("GO", "RNG#");
    // Without G# in the description, a move goes out without the guest number it would otherwise
    // carry.
    described.Describe("GC", "RNRO");
    described.Describe("RE", "RNDN");
    RoomState room = Room("8101");
    // The check-out repeats this stored number, while the check-in begins a new stay and takes its
    // row's 7 instead.
    room.guestNo = "4711";
    RoomState target = Room("8205");
    struct Case {
        QueuedRow row;
        // Held by reference, so both link objects must outlive the vector of cases.
        const LinkCapabilities& link;
        std::string linkRn;
        std::string body;  // with DA and TI as "*"
    };
    LinkCapabilities none;
    // The two cases on the undescribed link also show that the default set sends no DA or TI for
    // GO and RE, since either would appear here as "*".
    for (const Case& c : std::vector<Case>{
             {Row(0, 1), described, "", "GI|RN8101|G#7|GSN|DA*|TI*|"},
             {Row(0, 0), described, "", "GO|RN8101|G#4711|"},
             {Row(6, 0, "8205"), described, "", "GC|RN8205|RO8101|"},
             {Row(2, 1), described, "", "RE|RN8101|DNY|"},
             {Row(0, 0), none, "", "GO|RN8101|G#4711|GSN|"},
             {Row(2, 1), none, "101", "RE|RN101|DNY|"},  // rn = room
         }) {
        RoomState r = room;
        // When linkRn is set it goes out as RN in place of the maincode: 101 instead of 8101. When
        // it is empty the maincode is used.
        r.linkRn = c.linkRn;
        Plan plan = PlanFor(c.row, r, target, c.link);
        ASSERT_EQ(plan.failure, "") << c.body;
        // Must stop the test here, because the next lines read records[0].
        ASSERT_EQ(plan.records.size(), 1u);
        fias::Record shown(plan.records[0].Type());
        // The stamps' values change with the clock, so only their presence and place are compared.
        for (const fias::Field& f : plan.records[0].Fields())
            shown.Add(f.tag, f.tag == "DA" || f.tag == "TI" ? "*" : f.value);
        EXPECT_EQ(shown.Body(), c.body);
    }
    // A room the link has no number for fails instead of going out empty.
    RoomState unnamed = room;
    // With linkRn and maincode both empty there is nothing left to put in RN.
    unnamed.linkRn = "";
    unnamed.maincode = "";
    EXPECT_EQ(PlanFor(Row(2, 1, "", ""), unnamed, {}, none).failure, "the extension has no room number for the link");
}

// The resync's records: GI with the swap flag and the stay's number, RE
// with Y/N booleans, WR only for a wakeup still to come.
TEST(CommandPlanLink, ResyncRecordsForOneExtension)
{
    LinkCapabilities none;
    RoomState room = Room("8101");
    room.guestNo = "12";
    room.nDnd = 1;
    room.nWakeupStatus = 1;
    // The time is passed in, so the outcome does not depend on the day the test runs.
    const CTime now(2027, 5, 7, 6, 0, 0);
    room.wakeupTime = CTime(2027, 5, 7, 6, 30, 0);
    std::vector<std::string> bodies;
    for (const fias::Record& r : ResyncRecords(room, none, now))
        bodies.push_back(r.Body());
    // Grade 2 gives CS1, nDnd 1 gives DNY, the lamp that was not set gives MLN and OCI gives RS6.
    // The wakeup at 06:30 is after 06:00, so a WR follows.
    EXPECT_EQ(bodies, (std::vector<std::string>{"GI|RN8101|G#12|GSN|SF|", "RE|RN8101|CS1|DNY|MLN|RS6|",
                                                "WR|RN8101|DA270507|TI063000|"}));
    room.wakeupTime = CTime(2027, 5, 7, 5, 30, 0);  // passed
    // nWakeupStatus is still 1, so it is the time alone, 05:30 before 06:00, that drops the WR and
    // leaves GI and RE.
    EXPECT_EQ(ResyncRecords(room, none, now).size(), 2u);
}

TEST(CommandPlanLink, BooleansReadFromTheExchange)
{
    // An empty result is kept apart from 0, so that an unreadable value is not taken for "off".
    // The match is exact: "y" and "YES" are not read.
    struct Case {
        const char* value;
        std::optional<int> read;
    };
    for (const Case& c : std::vector<Case>{
             {"Y", 1}, {"N", 0}, {"1", 1}, {"0", 0}, {"", std::nullopt}, {"y", std::nullopt}, {"YES", std::nullopt}})
        EXPECT_EQ(ReadYesNo(c.value), c.read) << c.value;
}

TEST(RoomStatusTable, CodesAndMaidStatusBothWays)
{
    // Ten entries are positions 0 to 9, which is why a row with position 10 is reported as
    // unknown.
    ASSERT_EQ(RoomStatusTable().size(), 10u);
    struct Case {
        int nStatus;
        const char* stored;
        std::optional<std::string> code;
    };
    // The stored code matters where two codes share one maid status. Status 1 gives VDI by
    // default, but a room already at VDP keeps it, whatever the case it is stored in, and the
    // answer comes back in the table's spelling. Statuses 0 and 7 lie outside the range 1 to 6 and
    // give no code.
    for (const Case& c : std::vector<Case>{{1, "OCI", "VDI"},
                                           {1, "VDP", "VDP"},  // the stored code already means it
                                           {1, "vdp", "VDP"},
                                           {2, "", "ODI"},
                                           {3, "VCI", "VCP"},
                                           {4, "", "OCP"},
                                           {5, "", "VCI"},
                                           {6, "OOO", "OCI"},
                                           {0, "", std::nullopt},
                                           {7, "", std::nullopt}})
        EXPECT_EQ(CodeForMaidStatus(c.nStatus, c.stored), c.code) << c.nStatus << " " << c.stored;
}

TEST(WakeupText, ReadInTheDesksLocale)
{
    // A text that reads both ways follows the locale's order, as at the desk.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    // The locale is taken from the environment at each call: here 03/04 is 3 April, and under C
    // below it is 4 March.
    std::optional<WakeupTime> gb = ParseWakeupText("03/04/2027 07:00");
    // Set back before the assertions, so that a failed one does not leave the British order to
    // later tests in this process.
    setenv("LC_ALL", "C", 1);
    std::optional<WakeupTime> c = ParseWakeupText("03/04/2027 07:00");
    ASSERT_TRUE(gb && c);
    EXPECT_EQ(gb->nMonth, 4);
    EXPECT_EQ(c->nMonth, 3);
}

} // namespace
