// The controller's tests: GoogleTest on a real Qt application, so that the
// desk's dialog can queue rows and show what the controller wrote back.
#include "tests/support/TestProgram.h"

#include <afx/afxwin.h>

#include <csignal>

int main(int argc, char** argv)
{
    // Wakeup times are stored and shown in local time; fix the zone, and the
    // locale in which the desk and the controller read them.
    tolvane::test::StartTestProgram(argc, argv, tolvane::test::TestClock::hotelZone, "C");
    std::signal(SIGPIPE, SIG_IGN);
    CWinApp app("Tolvane controller tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
