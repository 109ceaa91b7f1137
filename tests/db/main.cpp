// The record-set tests run in China Standard Time unless a test sets
// another zone, and read only the project's own ODBC set-up.
#include "tests/support/DbServers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    tolvane::test::UseLocalOdbcConfig();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    tolvane::test::StopServers();
    return result;
}
