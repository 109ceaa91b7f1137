// The board's tests: GoogleTest on a real Qt application, offscreen.
#include "tests/support/TestProgram.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The tables hold UTC and the desk reads local time. Wakeup texts are
    // read in the desk's locale.
    tolvane::test::StartTestProgram(argc, argv, tolvane::test::TestClock::hotelZone, "C");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
