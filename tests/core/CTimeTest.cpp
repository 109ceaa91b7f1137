/*
 * Checks CTime, which turns local calendar parts into an instant and back. Tests that depend on
 * the zone set TZ first, because the conversion follows the zone in force. Instants, getters and
 * formatted text must agree, and a separate state without a value stands for a missing or
 * unrepresentable time.
 */
#include <afx/core/CTime.h>

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

const char* const kWakeupFormat = "%m-%d-%Y %H:%M:%S";

// A zone eight hours east of UTC without daylight saving, and one with it;
// both written as POSIX rules so that no zone database is needed.
const char* const kChina = "CST-8";
// POSIX offsets count westward: EST5EDT lies five hours behind UTC, and CST-8 eight hours ahead.
// Daylight time runs from the second Sunday in March to the first in November.
const char* const kNewYork = "EST5EDT,M3.2.0,M11.1.0";

TEST(CTime, LocalCalendarTimeAndBack)
{
    struct Case {
        const char* tz;
        int y, mo, d, h, mi, s;
        std::time_t utc;  // the same instant in seconds since 1970 UTC
        const char* shown;
    };
    // The first two rows are one instant seen from two zones. In the last, 07:59:59 less eight
    // hours is -1, which mktime also returns on failure, so -1 must still count as a real time.
    const Case cases[] = {
        {kChina, 2026, 3, 15, 7, 5, 0, 1773529500, "03-15-2026 07:05:00"},  // 14 March 23:05 UTC
        {"UTC0", 2026, 3, 14, 23, 5, 0, 1773529500, "03-14-2026 23:05:00"},
        {kNewYork, 2026, 7, 1, 12, 0, 0, 1782921600, "07-01-2026 12:00:00"},  // daylight saving: UTC-4
        {kChina, 1971, 1, 1, 0, 0, 0, 31507200, "01-01-1971 00:00:00"},
        {kChina, 2037, 12, 31, 23, 59, 59, 2145887999, "12-31-2037 23:59:59"},
        {kChina, 1970, 1, 1, 7, 59, 59, -1, "01-01-1970 07:59:59"},  // one second before 1970 UTC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "TZ=" << c.tz << " " << c.shown);
        ScopedEnv env;
        env.Set("TZ", c.tz);
        const CTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_TRUE(t.HasValue());
        EXPECT_EQ(t.GetTime(), c.utc);
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
        EXPECT_EQ(t.Format(kWakeupFormat), c.shown);
        EXPECT_EQ(CTime(c.utc), t);
    }
}

// A stored wakeup time is shown in 19 characters, month first.
TEST(CTime, WakeupFormIsNineteenCharacters)
{
    ScopedEnv env;
    env.Set("TZ", kChina);
    const CTime wakeup(2026, 3, 15, 7, 5, 0);
    const CString shown = wakeup.Format(kWakeupFormat);
    EXPECT_EQ(shown, "03-15-2026 07:05:00");
    EXPECT_EQ(shown.GetLength(), 19);
    EXPECT_EQ(CTime(2026, 12, 1, 23, 0, 9).Format(kWakeupFormat).GetLength(), 19);
}

TEST(CTime, NoValueFormatsEmpty)
{
    const CTime none;
    EXPECT_FALSE(none.HasValue());
    EXPECT_EQ(none.Format(kWakeupFormat), "");
    EXPECT_EQ(none.GetYear(), 0);
    EXPECT_EQ(none, CTime());
    // Instant 0 is a real time, so it must differ from having no value.
    EXPECT_NE(none, CTime(std::time_t(0)));
}

TEST(CTime, UnrepresentableTimeHasNoValue)
{
    ScopedEnv env;
    env.Set("TZ", "UTC0");
    // The year alone would fit an int; the month adds about 178 million years and pushes it over.
    const CTime t(INT_MAX - 1, INT_MAX, 1, 0, 0, 0);  // beyond what a broken-down time can hold
    EXPECT_FALSE(t.HasValue());
    EXPECT_EQ(t.Format(kWakeupFormat), "");
}

TEST(CTime, OutOfRangePartsAreNormalised)
{
    ScopedEnv env;
    env.Set("TZ", "UTC0");
    EXPECT_EQ(CTime(2026, 2, 29, 0, 0, 0).Format(kWakeupFormat), "03-01-2026 00:00:00");
    // The extra second carries through minute, hour, day and month into the next year.
    EXPECT_EQ(CTime(2026, 12, 31, 23, 59, 60).Format(kWakeupFormat), "01-01-2027 00:00:00");
}

TEST(CTime, FormatIsNotCutShort)
{
    ScopedEnv env;
    env.Set("TZ", "UTC0");
    const CTime t(2026, 3, 15, 7, 5, 0);
    std::string format;
    std::string expected;
    // Each round adds 9 characters of format and 11 of output, so the result reaches 1100
    // characters.
    for (int i = 0; i < 100; ++i) {
        format += "%Y-%m-%d ";
        expected += "2026-03-15 ";
    }
    EXPECT_EQ(t.Format(format.c_str()), expected.c_str());
    EXPECT_EQ(t.Format(""), "");
    EXPECT_EQ(t.Format(nullptr), "");
}

} // namespace
