// How a test program starts: GoogleTest takes its arguments, Qt draws
// offscreen unless QT_QPA_PLATFORM already says otherwise, and a program
// whose tests store and show times runs in the hotel's zone, one far from
// UTC, so that a mix-up of UTC and local time shows. A locale, where given,
// is the one the desk and the controller read wakeup texts in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tolvane::test {

enum class TestClock { asIs, hotelZone };

inline void StartTestProgram(int& argc, char** argv, TestClock clock = TestClock::asIs, const char* pszLocale = nullptr)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (clock == TestClock::hotelZone) {
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    if (pszLocale)
        setenv("LC_ALL", pszLocale, 1);
}

}  // namespace tolvane::test
