// The dialog tests' program: GoogleTest on a real Qt application, started
// through CWinApp as a host program starts it.
#include <gtest/gtest.h>

#include <afx/afxwin.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The tests drive the widgets with synthetic events; they need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app("Tolvane UI tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
