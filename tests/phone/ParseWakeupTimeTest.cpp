// ParseWakeupTime, the wakeup field's check: a date and time whose year lies
// from 1971 to 2037. The written forms it reads are COleDateTime's (tested
// with the core); here are the year bounds, the forms the dialog itself
// asks for and shows, and that neither depends on the desk's locale.
#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/private/WakeupTime.h"

#include "tests/core/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct CheckCase {
    const char* text;
    bool bAccepted;
};

// The written forms used here read the same in every locale's date order.
const CheckCase kCases[] = {
    // The bounds, to the second.
    {"12/31/1970 23:59:59", false},
    {"01/01/1971 00:00:00", true},
    {"12/31/2037 23:59:59", true},
    {"01/01/2038 00:00:00", false},
    {"1970-06-15 12:00:00", false},
    {"2038-06-15 12:00:00", false},
    {"06/15/1900", false},
    {"06/15/9999", false},
    // The form the notice asks for, the display form, a date alone (midnight).
    {"03/15/2026 07:05:00", true},
    {"03-15-2026 07:05:00", true},
    {"3/15/2026", true},
    // A time alone lies on 30 December 1899.
    {"07:05:00", false},
    // No date at all.
    {"", false},
    {"   ", false},
    {"not a time", false},
};

class ParseWakeupTimeInLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(ParseWakeupTimeInLocale, AcceptsTheYears1971To2037Only)
{
    ScopedEnv env;
    env.UserLocale(GetParam());
    for (const CheckCase& c : kCases)
        EXPECT_EQ(ParseWakeupTime(c.text) != FALSE, c.bAccepted) << "'" << c.text << "'";
}

TEST_P(ParseWakeupTimeInLocale, AcceptsEveryTimeTheDialogShowsWithinTheYears)
{
    ScopedEnv env;
    env.Set("TZ", "Asia/Shanghai").UserLocale(GetParam());
    for (const CTime& time : {CTime(1971, 1, 1, 0, 0, 0), CTime(2026, 3, 15, 7, 5, 0), CTime(2026, 12, 1, 23, 59, 59),
                              CTime(2037, 12, 31, 23, 59, 59)}) {
        const CString shown = time.Format(WAKEUP_TIME_FORMAT);
        EXPECT_TRUE(ParseWakeupTime(shown)) << shown.GetString();
    }
}

// Month-day-year, year-month-day and day-month-year locales, and none.
INSTANTIATE_TEST_SUITE_P(Locales, ParseWakeupTimeInLocale,
                         ::testing::Values("C", "en_US.UTF-8", "zh_CN.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
