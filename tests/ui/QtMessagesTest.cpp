// Qt's own messages on a normal run stay out of the operator's way: a real
// warning of the platform (offscreen cannot raise a window) goes to the
// trace, not to standard error; a critical message still reaches standard
// error; a fatal one comes with the warnings before it.
#include "UiTestHelpers.h"

#include <afx/core/Trace.h>

#include <QLoggingCategory>
#include <QWidget>

#include <cstdio>
#include <string>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProbe, "tolvane.probe")

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(QtMessages, PlatformWarningsGoToTheTraceOnly)
{
    CTraceRecorder trace;
    const std::string err = uitest::StandardErrorOf([] {
        QWidget window;
        window.show();
        window.raise();  // the offscreen platform cannot, and says so
        QCoreApplication::processEvents();
        qCWarning(lcProbe, "a warning with its category");
    });
    EXPECT_EQ(err, "");
    EXPECT_TRUE(Contains(trace.Joined().str(), "Qt: This plugin does not support raise()")) << trace.Joined().str();
    EXPECT_TRUE(Contains(trace.Joined().str(), "Qt tolvane.probe: a warning with its category\n"));
}

TEST(QtMessages, CriticalMessagesStillReachStandardError)
{
    CTraceRecorder trace;
    const std::string err = uitest::StandardErrorOf([] { qCritical("the font cache cannot be written"); });
    EXPECT_EQ(err, "Qt: the font cache cannot be written\n");
}

TEST(QtMessages, AFatalMessageComesWithTheWarningsBeforeIt)
{
    // The program is started again for this test alone, so that nothing of
    // this one's threads is copied into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            qWarning("could not connect to display :99");
            qFatal("no Qt platform plugin could be initialized");
        },
        "Qt: could not connect to display :99\nQt: no Qt platform plugin could be initialized");
}

}  // namespace
