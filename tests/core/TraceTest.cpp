#include <afx/core/Trace.h>

#include "ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TraceTest : public testing::Test {
protected:
    void SetUp() override { CTraceSink::Instance().Clear(); }
    void TearDown() override { CTraceSink::Instance().Clear(); }
};

TEST_F(TraceTest, LinesAreKeptAsWritten)
{
    TRACE("QUENBY.DLL Initializing!\n");
    TRACE("%s %d\n", "rows", 3);
    TRACE0("QUENBY.DLL Terminating!\n");

    const std::vector<CString> texts = CTraceSink::Instance().Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "QUENBY.DLL Initializing!\n");
    EXPECT_EQ(texts[1], "rows 3\n");
    EXPECT_EQ(texts[2], "QUENBY.DLL Terminating!\n");
    EXPECT_EQ(CTraceSink::Instance().Joined(), "QUENBY.DLL Initializing!\nrows 3\nQUENBY.DLL Terminating!\n");

    CTraceSink::Instance().Clear();
    EXPECT_TRUE(CTraceSink::Instance().Texts().empty());
}

TEST_F(TraceTest, LongLineIsKeptWhole)
{
    const std::string longText(5000, 'q');
    TRACE("%s|%s\n", longText.c_str(), "设置");
    EXPECT_EQ(CTraceSink::Instance().Joined(), (longText + "|设置\n").c_str());
}

// Echo is decided when the process first traces, so each case runs in a
// fresh child process with its own environment.
class TraceEchoTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void TraceAndExit()
{
    TRACE("QUENBY.DLL Initializing!\n");
    std::fflush(stderr);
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
