// What each command row becomes on the link: the records, the reason a row
// fails, and the room-status table in both directions.
#include "controller/CommandMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace phonectl;

namespace {

RoomState Room(const std::string& maincode)
{
    RoomState room;
    room.maincode = maincode;
    room.nCheck = 1;
    room.nGrade = 2;
    room.roomStatus = "OCI";
    return room;
}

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
    fias::Record copy(record.Type());
    for (const fias::Field& f : record.Fields())
        if (!(record.Type() != "WR" && record.Type() != "WC" && (f.tag == "DA" || f.tag == "TI")))
            copy.Add(f.tag, f.value);
    return copy.Body();
}

class CommandPlan : public ::testing::TestWithParam<PlanCase> {
protected:
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

TEST_P(CommandPlan, RecordsOrReason)
{
    const PlanCase& c = GetParam();
    LinkCapabilities link;  // described nothing: takes every record
    std::optional<RoomState> room;
    if (c.bRoomKnown)
        room = Room(c.row.maincode);
    std::optional<RoomState> target;
    if (c.row.comment == "8205")
        target = Room("8205");
    Plan plan = PlanFor(c.row, room, target, link);
    EXPECT_EQ(plan.failure, c.failure);
    std::vector<std::string> bodies;
    for (const fias::Record& r : plan.records)
        bodies.push_back(Unstamped(r));
    EXPECT_EQ(bodies, c.bodies);
}

QueuedRow Row(int nCommand, int nNewStatus, const std::string& comment = "", const std::string& maincode = "8101")
{
    return {7, maincode, nCommand, nNewStatus, comment};
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CommandPlan,
    ::testing::Values(
        PlanCase{"CheckIn", Row(0, 1), true, {"GI|RN8101|GSN|"}, ""},
        PlanCase{"CheckOut", Row(0, 0), true, {"GO|RN8101|GSN|"}, ""},
        PlanCase{"CheckValue2", Row(0, 2), true, {}, "new value 2 is neither 0 nor 1"},
        PlanCase{"Grade1IsBarred", Row(1, 1), true, {"RE|RN8101|CS0|"}, ""},
        PlanCase{"Grade4IsInternational", Row(1, 4), true, {"RE|RN8101|CS3|"}, ""},
        PlanCase{"Grade5", Row(1, 5), true, {}, kNotCarried},
        PlanCase{"Grade0", Row(1, 0), true, {}, "grade 0 is not a grade"},
        PlanCase{"DndOn", Row(2, 1), true, {"RE|RN8101|DN1|"}, ""},
        PlanCase{"LampOff", Row(3, 0), true, {"RE|RN8101|ML0|"}, ""},
        PlanCase{"Wakeup", Row(4, 1, "05/07/2027 06:30:00"), true, {"WR|RN8101|DA270507|TI063000|"}, ""},
        PlanCase{"WakeupIso", Row(4, 0, "2027-05-07 6:30"), true, {"WR|RN8101|DA270507|TI063000|"}, ""},
        PlanCase{"WakeupCleared", Row(4, 0, ""), true, {"WC|RN8101|"}, ""},
        PlanCase{"WakeupUnparsable", Row(4, 0, "tomorrow early"), true, {}, "wakeup time does not parse"},
        PlanCase{"WakeupTimeOnly", Row(4, 0, "06:30"), true, {}, "wakeup time does not parse"},
        PlanCase{"WakeupYear2038", Row(4, 0, "01/01/2038 06:30:00"), true, {}, "wakeup time does not parse"},
        PlanCase{"RoomPassword", Row(5, 1, "2468"), true, {}, kNotCarried},
        PlanCase{"Move", Row(6, 0, "8205"), true, {"GC|RN8205|RO8101|"}, ""},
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
    LinkCapabilities link;
    link.Describe("RE", "RNDNML");  // no CS, no RS; no XL, no WR
    link.Describe("GI", "RNG#");
    RoomState room = Room("8101");
    EXPECT_EQ(PlanFor(Row(2, 1), room, {}, link).failure, "");
    EXPECT_EQ(PlanFor(Row(1, 2), room, {}, link).failure, kNotCarried);
    EXPECT_EQ(PlanFor(Row(12, 5), room, {}, link).failure, kNotCarried);
    EXPECT_EQ(PlanFor(Row(7, 0, "hello"), room, {}, link).failure, kNotCarried);
    EXPECT_EQ(PlanFor(Row(0, 1), room, {}, link).failure, "");
    EXPECT_EQ(PlanFor(Row(0, 0), room, {}, link).failure, kNotCarried);  // GO not described
}

TEST(RoomStatusTable, CodesAndMaidStatusBothWays)
{
    ASSERT_EQ(RoomStatusTable().size(), 10u);
    struct Case {
        int nStatus;
        const char* stored;
        std::optional<std::string> code;
    };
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
    std::optional<WakeupTime> gb = ParseWakeupText("03/04/2027 07:00");
    setenv("LC_ALL", "C", 1);
    std::optional<WakeupTime> c = ParseWakeupText("03/04/2027 07:00");
    ASSERT_TRUE(gb && c);
    EXPECT_EQ(gb->nMonth, 4);
    EXPECT_EQ(c->nMonth, 3);
}

} // namespace
