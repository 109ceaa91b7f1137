// The dialog tests' program: GoogleTest on a real Qt application, started
// through CWinApp as the front-desk host starts it. libTolvane.so is linked
// at load time, so its entry point has registered it before main runs.
#include <gtest/gtest.h>

#include <afx/afxwin.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Wakeup times are stored and shown in local time; fix the zone.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    CWinApp app("Tolvane dialog tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
