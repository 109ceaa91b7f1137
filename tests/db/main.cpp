// The record-set tests run in China Standard Time unless a test sets
// another zone, and read only the project's own ODBC set-up.
#include "tests/support/DbServers.h"
#include "tests/support/TestProgram.h"

int main(int argc, char** argv)
{
    tolvane::test::StartTestProgram(argc, argv, tolvane::test::TestClock::hotelZone);
    tolvane::test::UseLocalOdbcConfig();
    int result = RUN_ALL_TESTS();
    tolvane::test::StopServers();
    return result;
}
