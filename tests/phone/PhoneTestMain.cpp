// The dialog tests' program: GoogleTest on a real Qt application, started
// through CWinApp as the front-desk host starts it. libTolvane.so is linked
// at load time, so its entry point has registered it before main runs.
#include "tests/support/TestProgram.h"

#include <afx/afxwin.h>

int main(int argc, char** argv)
{
    // Wakeup times are stored and shown in local time; fix the zone.
    tolvane::test::StartTestProgram(argc, argv, tolvane::test::TestClock::hotelZone);
    CWinApp app("Tolvane dialog tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
