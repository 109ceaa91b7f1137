// The dialog tests' program: GoogleTest on a real Qt application, started
// through CWinApp as a host program starts it.
#include "tests/support/TestProgram.h"

#include <afx/afxwin.h>

int main(int argc, char** argv)
{
    // The tests drive the widgets with synthetic events; they need no display.
    tolvane::test::StartTestProgram(argc, argv);
    CWinApp app("Tolvane UI tests");
    if (!app.InitApplication(argc, argv))
        return 2;
    return RUN_ALL_TESTS();
}
