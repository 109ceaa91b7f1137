// The controller's tests: GoogleTest on a real Qt application, so that the
// desk's dialog can queue rows and show what the controller wrote back.
#include <gtest/gtest.h>

#include <afx/afxwin.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Wakeup times are stored and shown in local time; fix the zone, and the
    // locale in which the desk and the controller read them.
    setenv("TZ", "Asia/Shanghai", 1);
    setenv("LC_ALL", "C", 1);
    tzset();
    std::signal(SIGPIPE, SIG_IGN);
    CWinApp app("Tolvane controller tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
