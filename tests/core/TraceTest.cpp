/*
 * Checks the trace layer at both ends: what an installed recorder or handler receives, and what
 * the standard handler does when neither is in place. A recorder takes over from the current
 * handler when it is made and gives it back when destroyed, so the scopes in these tests decide
 * who sees a line. The echo tests set the environment in the parent and then trace once in a child
 * process, whose standard error gtest captures and matches.
 */
#include <afx/core/Trace.h>

#include "ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Trace, ARecorderKeepsTheLinesAsWrittenWhileItLives)
{
    // Traced before the recorder exists, so it must be missing from the three texts below.
    TRACE("before any recorder\n");
    CTraceRecorder trace;
    TRACE("QUENBY.DLL Initializing!\n");
    TRACE("%s %d\n", "rows", 3);
    TRACE0("QUENBY.DLL Terminating!\n");

    const std::vector<CString> texts = trace.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "QUENBY.DLL Initializing!\n");
    EXPECT_EQ(texts[1], "rows 3\n");
    EXPECT_EQ(texts[2], "QUENBY.DLL Terminating!\n");
    EXPECT_EQ(trace.Joined(), "QUENBY.DLL Initializing!\nrows 3\nQUENBY.DLL Terminating!\n");

    trace.Clear();
    EXPECT_TRUE(trace.Texts().empty());
}

TEST(Trace, ALongLineIsKeptWhole)
{
    CTraceRecorder trace;
    const std::string longText(5000, 'q');
    TRACE("%s|%s\n", longText.c_str(), "设置");
    EXPECT_EQ(trace.Joined(), (longText + "|设置\n").c_str());
}

TEST(Trace, HandlersNestAndEachGetsBackTheOneItReplaced)
{
    std::vector<std::string> seen;
    AfxTraceHandler previous = AfxSetTraceHandler([&](const char* psz) { seen.push_back(psz); });
    TRACE("to the handler\n");
    {
        CTraceRecorder outer;
        {
            CTraceRecorder inner;
            TRACE("inner\n");
            EXPECT_EQ(inner.Joined(), "inner\n");
        }
        TRACE("outer\n");
        EXPECT_EQ(outer.Joined(), "outer\n");
    }
    TRACE("to the handler again\n");
    // The lambda refers to the local `seen`, so it has to be taken out before the test returns.
    AfxSetTraceHandler(std::move(previous));
    TRACE("to the standard handler\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"to the handler\n", "to the handler again\n"}));
}

// A host runs for months: the standard handler must not keep what it is given.
TEST(Trace, TheStandardHandlerKeepsNothing)
{
    if (std::getenv("TOLVANE_TRACE"))
        GTEST_SKIP() << "TOLVANE_TRACE is set: the lines would be echoed";
    const std::string line(200, 'x');
    const size_t nBefore = mallinfo2().uordblks;
    for (int i = 0; i < 20000; ++i)
        TRACE("%s %d\n", line.c_str(), i);
    // Both counts are unsigned: the check below subtracts only when the heap grew, because a
    // smaller second count would wrap to a huge difference.
    const size_t nAfter = mallinfo2().uordblks;
    // Kept, these lines would hold 4 MB.
    EXPECT_LT(nAfter > nBefore ? nAfter - nBefore : 0, 64u * 1024u);
}

// Echo is decided when the process first traces, so each case runs in a
// fresh child process with its own environment.
class TraceEchoTest : public testing::Test {
protected:
    // The threadsafe style starts the test program again for the child, so nothing has been traced
    // there yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void TraceAndExit()
{
    TRACE("QUENBY.DLL Initializing!\n");
    std::fflush(stderr);
    // EXPECT_EXIT fails if its statement returns, so the child must end here.
    std::exit(0);
}

TEST_F(TraceEchoTest, EchoedToStandardErrorWhenTolvaneTraceIsSet)
{
    ScopedEnv env;
    env.Set("TOLVANE_TRACE", "1");
    EXPECT_EXIT(TraceAndExit(), testing::ExitedWithCode(0), testing::HasSubstr("QUENBY.DLL Initializing!\n"));
}

TEST_F(TraceEchoTest, SilentWhenTolvaneTraceIsUnset)
{
    ScopedEnv env;
    env.Set("TOLVANE_TRACE", nullptr);
    EXPECT_EXIT(TraceAndExit(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("QUENBY")));
}

} // namespace
