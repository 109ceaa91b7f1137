// The board's tests: GoogleTest on a real Qt application, offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The tables hold UTC and the desk reads local time: a zone far from
    // UTC shows a mix-up. Wakeup texts are read in the desk's locale.
    setenv("TZ", "Asia/Shanghai", 1);
    setenv("LC_ALL", "C", 1);
    tzset();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
