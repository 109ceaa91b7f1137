// phonectl's settings: the configuration file, the command line over it,
// and where the connection string may come from.
#include "controller/Config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace phonectl;

namespace {

// Writes real configuration files and passes them through ReadConfig as a program's arguments
// would arrive. gtest makes a new object for each test, so m_files starts empty every time.
class ControllerConfigTest : public ::testing::Test {
protected:
    // The environment's connection wins over the file's, so one set in the shell running the tests
    // would hide the value under test.
    void SetUp() override { unsetenv("TOLVANE_CONNECT"); }
    // Also runs after a failed assertion, so files holding connection strings do not stay in /tmp.
    void TearDown() override
    {
        for (const std::string& f : m_files)
            unlink(f.c_str());
    }
    // The default mode is 0600 because ReadConfig refuses a configuration file that others can
    // read.
    std::string File(const std::string& text, mode_t mode = 0600)
    {
        // The process id keeps test programs running side by side apart, and the count of files so
        // far keeps one test's files apart. The count starts again at 0 in the next test.
        std::string path = "/tmp/phonectl-config-test-" + std::to_string(getpid()) + "-" +
                           std::to_string(m_files.size());
        // The temporary stream closes at the end of this statement, so the text is on file before
        // anyone reads it.
        std::ofstream(path) << text;
        // Sets the mode outright, since the one given at creation depends on the umask.
        chmod(path.c_str(), mode);
        m_files.push_back(path);
        return path;
    }
    ControllerConfig Read(std::vector<std::string> args)
    {
        // Takes the place of the program name in argv[0]. It must go in before the pointers are
        // collected, because inserting moves the strings.
        args.insert(args.begin(), "phonectl");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The pointers lead into args, which lives until the call returns. There is no closing
        // null pointer, so argc alone marks the end.
        return ReadConfig(static_cast<int>(argv.size()), argv.data());
    }
    std::vector<std::string> m_files;
};

TEST_F(ControllerConfigTest, FileThenCommandLine)
{
    // A line is split at its first "=" only, so the connection string keeps its own:
    // "Driver=X;PWD=secret".
    std::string conf = File("# the hotel's controller\n"
                            "connect = Driver=X;PWD=secret\n"
                            "listen = 0.0.0.0:5010\n"
                            "exchange_allow = 192.0.2.10, 10.1.0.0/16\n"
                            "encoding = CP850\n"
                            "rn = room\n"
                            "poll_interval_ms = 250\n"
                            "batch_rows = 40\n");
    ControllerConfig c = Read({"--config", conf});
    EXPECT_EQ(c.connect, "Driver=X;PWD=secret");
    ASSERT_TRUE(c.listenAt);
    EXPECT_EQ(c.listenAt->port, 5010);
    EXPECT_FALSE(c.exchange);
    EXPECT_EQ(c.pollInterval.count(), 250);
    EXPECT_EQ(c.nBatchRows, 40);
    EXPECT_EQ(c.encoding, "CP850");
    EXPECT_TRUE(c.bRnIsRoom);
    ASSERT_EQ(c.allow.size(), 2u);
    // A single address is shown without a prefix, a network with the one it was given.
    EXPECT_EQ(c.allow[0].ToString(), "192.0.2.10");
    EXPECT_EQ(c.allow[1].ToString(), "10.1.0.0/16");

    // The command line wins, and an exchange to connect to replaces listening.
    c = Read({"--config", conf, "--exchange", "127.0.0.1:6000", "--batch", "7", "--connect", "DSN=other"});
    // The file still says listen, and the option removes it. Naming both within the file is
    // refused instead, as the BothLinks case shows.
    EXPECT_FALSE(c.listenAt);
    ASSERT_TRUE(c.exchange);
    EXPECT_EQ(c.exchange->ToString(), "127.0.0.1:6000");
    EXPECT_EQ(c.nBatchRows, 7);
    EXPECT_EQ(c.connect, "DSN=other");

    // Every option also as --name=VALUE, as every program takes them.
    c = Read({"--config=" + conf, "--exchange=127.0.0.1:6001", "--batch=8", "--connect=DSN=other;PWD={a=b}"});
    ASSERT_TRUE(c.exchange);
    EXPECT_EQ(c.exchange->ToString(), "127.0.0.1:6001");
    EXPECT_EQ(c.nBatchRows, 8);
    // Here too only the first "=" separates name from value, so those inside the braces survive.
    EXPECT_EQ(c.connect, "DSN=other;PWD={a=b}");
}

TEST_F(ControllerConfigTest, CommandLineMistakesAreOneLine)
{
    // Each case passes nothing but the faulty argument, so the mistake must be reported ahead of
    // the missing connection and link.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--listen"}, "--listen needs a value"},
        {{"--connect"}, "--connect needs a connection string"},
        {{"--help=yes"}, "--help takes no value"},
        {{"stray"}, "unexpected argument stray"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.args);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const ConfigError& e) {
            // Compares the whole message, so extra text or a second line would fail.
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

TEST_F(ControllerConfigTest, LoopbackListenNeedsNoAllowList)
{
    for (const char* host : {"127.0.0.1", "127.0.0.2", "localhost"}) {
        std::string conf = File(std::string("connect = DSN=x\nlisten = ") + host + ":5010\n");
        EXPECT_TRUE(Read({"--config", conf}).allow.empty()) << host;
    }
}

TEST_F(ControllerConfigTest, ConnectionPrecedence)
{
    std::string conf = File("connect = DSN=fromfile\nexchange = 127.0.0.1:1\n");
    setenv("TOLVANE_CONNECT", "DSN=fromenv", 1);
    EXPECT_EQ(Read({"--config", conf}).connect, "DSN=fromenv");
    // This file holds the bare connection string with no key, and its closing newline must not
    // become part of the value.
    std::string secret = File("DSN=fromsecret\n");
    // The environment variable is still set, so this puts --connect-file above both the
    // environment and the configuration file.
    EXPECT_EQ(Read({"--config", conf, "--connect-file", secret}).connect, "DSN=fromsecret");
    unsetenv("TOLVANE_CONNECT");
    EXPECT_EQ(Read({"--config", conf}).connect, "DSN=fromfile");
}

// The mode is part of the case because the first one is about the file's permissions, not its
// text.
struct BadCase {
    const char* name;
    std::string text;
    mode_t mode;
    std::string expect;  // part of the message
};

TEST_F(ControllerConfigTest, MistakesAreRefusedWithWhatIsWrong)
{
    const std::vector<BadCase> cases = {
        {"ReadableByOthers", "connect = DSN=x;PWD=p\nlisten = 127.0.0.1:1\n", 0644, "others can read it"},
        {"UnknownKey", "connect = DSN=x\nlisten = 127.0.0.1:1\nspeed = 9\n", 0600, "unknown setting 'speed'"},
        {"NotKeyValue", "connect = DSN=x\njust words\n", 0600, ":2: not a 'key = value' line"},
        {"BadPort", "connect = DSN=x\nlisten = 127.0.0.1:99999\n", 0600, "not a port number"},
        {"BadNumber", "connect = DSN=x\nlisten = 127.0.0.1:1\nbatch_rows = many\n", 0600, "batch_rows must be"},
        {"NoLink", "connect = DSN=x\n", 0600, "give listen HOST:PORT"},
        {"BothLinks", "connect = DSN=x\nlisten = 127.0.0.1:1\nexchange = 127.0.0.1:2\n", 0600, "not both"},
        {"NoConnection", "listen = 127.0.0.1:1\n", 0600, "no connection"},
        {"RepeatedKey", "connect = DSN=x\nlisten = 127.0.0.1:1\nbatch_rows = 5\nbatch_rows = 50\n", 0600,
         ":4: 'batch_rows' is set again (first on line 3)"},
        {"LocaleTheSystemLacks", "connect = DSN=x\nlisten = 127.0.0.1:1\ndesk_locale = xx_YY.NOPE\n", 0600,
         "this system has no locale 'xx_YY.NOPE'"},
        {"NetworkListenWithoutAllow", "connect = DSN=x\nlisten = 0.0.0.0:5010\n", 0600,
         "name the exchange's address with exchange_allow"},
        {"AllowNotAnAddress", "connect = DSN=x\nlisten = 0.0.0.0:5010\nexchange_allow = pbx.example\n", 0600,
         "'pbx.example' is not an IPv4 address"},
        {"AllowBadPrefix", "connect = DSN=x\nlisten = 0.0.0.0:5010\nexchange_allow = 10.0.0.0/33\n", 0600,
         "the prefix after / is a number from 0 to 32"},
        {"UnknownEncoding", "connect = DSN=x\nlisten = 127.0.0.1:1\nencoding = KLINGON-8\n", 0600,
         "unknown text encoding"},
        {"EncodingWithoutAscii", "connect = DSN=x\nlisten = 127.0.0.1:1\nencoding = UTF-16\n", 0600,
         "does not write ASCII as ASCII"},
        {"BadRn", "connect = DSN=x\nlisten = 127.0.0.1:1\nrn = number\n", 0600, "rn is extension"},
    };
    for (const BadCase& c : cases) {
        std::string conf = File(c.text, c.mode);
        try {
            Read({"--config", conf});
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.name << ": " << e.what();
            // Only the first case contains this password. Its refusal must not repeat the
            // connection string.
            EXPECT_EQ(std::string(e.what()).find("PWD=p"), std::string::npos) << c.name;
        }
    }
}

} // namespace
