// The one option reader every program uses: "--name VALUE" and
// "--name=VALUE", flags, operands, "--", and a one-line message for each
// mistake.
#include "ConnectOptions.h"
#include "OptionReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to COptionReader and checks the values it stores, the operands it returns
// and the text of the errors it throws. Read sets up a reader like a typical program's, runs it
// and gathers the outcome in a Parsed, which the table-driven tests compare field by field.
// Options are registered before the reader runs, because that is when it fills the variables bound
// to them. The handler test uses a reader directly, and the last test checks how a mistake is
// reported to the user.
struct Parsed {
    // Optional, so that an option not given (no value) differs from one given as "--connect=" (an
    // empty string).
    std::optional<std::string> connect, connectFile, format;
    bool bHeader = false;
    std::vector<std::string> operands;
};

// Reads args (after the program's name) as a program with the connection
// options, --format and --header does.
Parsed Read(const std::vector<std::string>& args, COptionReader::Unknown unknown = COptionReader::Unknown::refuse)
{
    Parsed p;
    COptionReader reader(unknown);
    CConnectOptions connection;
    // The connection options are stored in this object, so it has to live until the reader has
    // run; its values are copied into p afterwards.
    connection.AddTo(reader);
    // The last argument is the wording for a missing value: it completes "--format needs tsv, csv
    // or table".
    reader.AddValue("--format", p.format, "tsv, csv or table");
    reader.AddFlag("--header", p.bHeader);
    // The reader skips the first entry as the program's name. The other pointers refer to the
    // strings in args, which outlive the call.
    std::vector<const char*> argv{"program"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    p.operands = reader.Read(static_cast<int>(argv.size()), argv.data());
    p.connect = connection.connect;
    p.connectFile = connection.connectFile;
    return p;
}

TEST(OptionReader, ReadsValuesBothWaysFlagsAndOperands)
{
    const std::optional<std::string> none;
    // The rules behind the rows: a value starts after the first "=", so those inside
    // DSN=x;PWD={a=b} belong to it; the last of two --format wins; an option takes the next
    // argument even when that looks like an option, so "--format --header" sets no flag; "--" is
    // dropped and makes operands of all that follows; a lone "-" is an operand.
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> connect, connectFile, format;
        bool bHeader;
        std::vector<std::string> operands;
    } cases[] = {
        {{"rows", "--connect", "DSN=x;PWD={a=b}"}, "DSN=x;PWD={a=b}", none, none, false, {"rows"}},
        {{"--connect=DSN=x;PWD={a=b}", "rows"}, "DSN=x;PWD={a=b}", none, none, false, {"rows"}},
        {{"--connect-file=/tmp/c", "--format", "csv", "--header"}, none, "/tmp/c", "csv", true, {}},
        {{"--connect="}, "", none, none, false, {}},
        {{"--format", "tsv", "--format=table"}, none, none, "table", false, {}},
        {{"--format", "--header"}, none, none, "--header", false, {}},
        {{"import", "--", "--header", "-x"}, none, none, none, false, {"import", "--header", "-x"}},
        {{"-", "a b"}, none, none, none, false, {"-", "a b"}},
    };
    for (const auto& c : cases) {
        const Parsed p = Read(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(c.connect, p.connect) << label;
        EXPECT_EQ(c.connectFile, p.connectFile) << label;
        EXPECT_EQ(c.format, p.format) << label;
        EXPECT_EQ(c.bHeader, p.bHeader) << label;
        EXPECT_EQ(c.operands, p.operands) << label;
    }
}

TEST(OptionReader, EachMistakeIsOneLine)
{
    // An unknown option is reported without its value, so "--bogus=1" gives the same message as
    // "--bogus". The options lacking a value all stand last, since otherwise the next argument
    // would be taken as the value.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"rows", "--connect"}, "--connect needs a connection string"},
        {{"--connect-file"}, "--connect-file needs a file name"},
        {{"--format"}, "--format needs tsv, csv or table"},
        {{"--header=yes"}, "--header takes no value"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.args);
            // Reached only when nothing was thrown; an exception of another type also fails the
            // test.
            ADD_FAILURE() << ::testing::PrintToString(c.args) << " was accepted";
        } catch (const CUsageError& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

// A host keeps the options it does not know, in order, for Qt.
TEST(OptionReader, KeepsUnknownOptionsForALibrary)
{
    // The reader cannot know that -platform takes a value, so "offscreen" is kept as an operand of
    // its own. Because order is preserved, the two still stand side by side.
    const Parsed p = Read({"-platform", "offscreen", "--connect", "DSN=x", "--style=fusion", "--header"},
                          COptionReader::Unknown::keep);
    EXPECT_EQ(std::optional<std::string>("DSN=x"), p.connect);
    EXPECT_TRUE(p.bHeader);
    EXPECT_EQ((std::vector<std::string>{"-platform", "offscreen", "--style=fusion"}), p.operands);
}

// An option given more than once hands each value, in order, to its
// handler; what the handler throws for a bad value leaves Read.
TEST(OptionReader, HandlersTakeEveryValueInOrder)
{
    std::vector<std::string> seen;
    COptionReader reader;
    reader.AddHandler(
        "--connect", [&](const std::string& v) { seen.push_back(v); }, "HOST:PORT");
    // "12" holds only digits and passes; in "1x" the search stops at the x and the handler throws.
    reader.AddHandler("--count", [](const std::string& v) {
        if (v.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("--count needs a number, not '" + v + "'");
    });
    // The count passed to Read includes the program's name: seven entries, six of them arguments.
    const char* argv[] = {"program", "--connect", "a:1", "--connect=b:2", "--count", "12", "c:3"};
    EXPECT_EQ(std::vector<std::string>{"c:3"}, reader.Read(7, argv));
    EXPECT_EQ((std::vector<std::string>{"a:1", "b:2"}), seen);

    const char* bad[] = {"program", "--count=1x"};
    EXPECT_THROW(reader.Read(2, bad), std::invalid_argument);
    const char* missing[] = {"program", "--connect"};
    try {
        reader.Read(2, missing);
        ADD_FAILURE() << "a missing value was accepted";
    } catch (const CUsageError& e) {
        EXPECT_STREQ("--connect needs HOST:PORT", e.what());
    }
}

TEST(OptionReader, UsageErrorIsTheMistakeAndAPointerToHelp)
{
    // Capturing has to start before the call; fetching the text below ends it. The function
    // returns the exit status instead of leaving the program, so the caller decides when to exit.
    testing::internal::CaptureStderr();
    const int status = ReportUsageError("frontdesk", CUsageError("--operator needs a name"));
    EXPECT_EQ(kExitUsage, status);
    EXPECT_EQ("frontdesk: --operator needs a name\nfrontdesk: frontdesk --help lists the options\n",
              testing::internal::GetCapturedStderr());
}

}  // namespace
