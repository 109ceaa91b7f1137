// Connections to SQLite: a missing database file is never created but named,
// only an explicit request creates one, and every connection gets a bounded
// busy wait unless it sets its own. Also the connection-string reader that
// these rules stand on.
#include "tests/support/DbServers.h"
#include "tests/support/SqliteLock.h"

#include <afx/afxdb.h>
#include <afx/db/private/ConnectString.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tolvane::test;

namespace {

// Opens SQLite databases through CDatabase, and checks afxdb's connect-string functions, by
// comparing texts. ConnectOutcome folds both results of an open, the completed connection text or
// the exception, into one string, so that tables of cases can be checked with plain comparisons.
// The tests that need a file take its name from FreshPath, which removes what an earlier run left,
// so their names must differ from each other. Data sources are registered with AddDataSource
// before the connection that names them, and main chooses the ODBC configuration before the first
// test runs.
std::string Driver()
{
    return DriverFor(Engine::SQLite);
}

// A name such as "created" becomes connect-created.db in the test data folder. Removing a file
// that is not there is no error for fs::remove, so a first run works as well as a later one.
std::string FreshPath(const std::string& name)
{
    std::string path = TestDataDir() + "/connect-" + name + ".db";
    fs::remove(path);
    return path;
}

// The connection text as the layer completed it, or the error's text.
std::string ConnectOutcome(const std::string& connect, DWORD dwOptions = 0)
{
    CDatabase db;
    try {
        db.OpenEx(connect.c_str(), dwOptions);
    } catch (const CDBException& e) {
        // The result reads like "error 08001: ...". Tests that expect success search for the word
        // "error", so the paths and data source names they use must not contain it.
        return "error " + e.m_strSqlState.str() + ": " + e.m_strError.str();
    }
    // The text is copied out while the connection is still there, because db ends with this
    // function.
    return db.GetConnect().str();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The connection text is built by a function because the path is chosen while the test runs. The
// lambdas must capture nothing, or they would not convert to a plain function pointer.
struct MissingFileCase {
    const char* name;
    // The connection text for a file path; may add a data source first.
    std::string (*connect)(const std::string& path);
};

const MissingFileCase kMissingFileCases[] = {
    {"driver by path", [](const std::string& p) { return "Driver=" + Driver() + ";Database=" + p; }},
    {"leading ODBC; and blanks",
     [](const std::string& p) { return "ODBC; Driver = " + Driver() + " ; Database = " + p + " ;"; }},
    {"braced path", [](const std::string& p) { return "Driver={" + Driver() + "};Database={" + p + "}"; }},
    {"NoCreat=0 in the text",
     [](const std::string& p) { return "Driver=" + Driver() + ";NoCreat=0;Database=" + p + ";NoCreat=0"; }},
    {"data source",
     [](const std::string& p) {
         AddDataSource("missing_plain", {"Driver=" + Driver(), "Database=" + p});
         return std::string("DSN=missing_plain");
     }},
    {"data source that allows creating",
     [](const std::string& p) {
         // Each data source case registers a name of its own, so what one case wrote is not picked
         // up by another.
         AddDataSource("missing_nocreat0", {"Driver=" + Driver(), "Database=" + p, "NoCreat=0"});
         return std::string("DSN=missing_nocreat0;");
     }},
    {"the text's Database over the data source's",
     [](const std::string& p) {
         // The data source points at other.db. Since the expected error names the path p, the case
         // fails if the data source's file wins.
         AddDataSource("missing_override", {"Driver=" + Driver(), "Database=" + TestDataDir() + "/other.db"});
         return "DSN=missing_override;Database=" + p;
     }},
};

TEST(SqliteConnect, AMissingFileIsNamedAndNeverCreated)
{
    int n = 0;
    for (const MissingFileCase& c : kMissingFileCases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own file, missing-0 to missing-6, so a file created by
        // one case cannot hide a failure in the next.
        const std::string path = FreshPath("missing-" + std::to_string(n++));
        // The whole message is compared, so the path in it must come without the braces or blanks
        // that some cases put around it. The call to c.connect also registers the data source,
        // before ConnectOutcome opens it.
        EXPECT_EQ(ConnectOutcome(c.connect(path)), "error 08001: The database file \"" + path + "\" does not exist");
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(SqliteConnect, OnlyAnExplicitRequestCreatesTheFile)
{
    const std::string path = FreshPath("created");
    // The text asks for NoCreat=1 while the option asks for creation. The completed text must then
    // hold NoCreat=0, which shows that the option outranks the text.
    const std::string connect = "Driver=" + Driver() + ";Database=" + path + ";NoCreat=1";
    const std::string created = ConnectOutcome(connect, CDatabase::createMissingFile);
    EXPECT_TRUE(Contains(created, "NoCreat=0")) << created;
    EXPECT_TRUE(fs::exists(path));
    // Once it is there, a plain connection opens it.
    EXPECT_TRUE(Contains(ConnectOutcome(connect), "Database=" + path)) << ConnectOutcome(connect);

    // The option creates a file but not the folders above it, and a missing folder has its own
    // message.
    const std::string nowhere = TestDataDir() + "/no-such-folder/x.db";
    EXPECT_EQ(ConnectOutcome("Driver=" + Driver() + ";Database=" + nowhere, CDatabase::createMissingFile),
              "error 08001: The folder of the database file \"" + nowhere + "\" does not exist");
}

TEST(SqliteConnect, TheBusyWaitIsBoundedUnlessTheConnectionSetsItsOwn)
{
    const std::string path = FreshPath("timeout");
    // The file has to exist first: the cases below connect without createMissingFile and would
    // otherwise end in the missing-file error.
    ASSERT_FALSE(Contains(ConnectOutcome("Driver=" + Driver() + ";Database=" + path, CDatabase::createMissingFile),
                          "error"));
    AddDataSource("timeout_own", {"Driver=" + Driver(), "Database=" + path, "Timeout=1234"});
    AddDataSource("timeout_none", {"Driver=" + Driver(), "Database=" + path});

    struct {
        std::string connect;
        const char* expected;  // the Timeout the connection holds
        // Needed because the search is for a part of the text: "Timeout=250" is also found inside
        // "Timeout=2500", so finding it does not yet prove that the default stayed out.
        const char* absent;
    } cases[] = {
        {"Driver=" + Driver() + ";Database=" + path, "Timeout=2500", nullptr},
        {"Driver=" + Driver() + ";Database=" + path + ";Timeout=250", "Timeout=250", "Timeout=2500"},
        {"DSN=timeout_none", "Timeout=2500", nullptr},
        {"DSN=timeout_own", nullptr, "Timeout=2500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        const std::string completed = ConnectOutcome(c.connect);
        ASSERT_FALSE(Contains(completed, "error")) << completed;
        // A null means there is nothing to check. For timeout_own only the absence of the default
        // is checked; its 1234 is not looked for in the completed text.
        if (c.expected) {
            EXPECT_TRUE(Contains(completed, c.expected)) << completed;
        }
        if (c.absent) {
            EXPECT_FALSE(Contains(completed, c.absent)) << completed;
        }
    }
    // The literal 2500 in the cases above stands on this constant, so a new default has to be
    // changed in both places.
    EXPECT_EQ(CDatabase::nDefaultBusyTimeout, 2500);
}

TEST(SqliteConnect, AWriteLockHeldByAnotherProgramRunsOutAsATimeout)
{
    const std::string path = FreshPath("locked");
    CDatabase db;
    // A wait of 100 ms keeps the two blocked inserts below short; the default would hold each of
    // them for 2500 ms.
    db.OpenEx(("Driver=" + Driver() + ";Database=" + path + ";Timeout=100").c_str(), CDatabase::createMissingFile);
    db.ExecuteSQL("CREATE TABLE t (a VARCHAR(255))");
    // The lock is taken after CREATE TABLE, which has to write to the file itself.
    tolvane::test::SqliteWriteLock lock(path);
    // The second try shows that a timeout leaves the connection usable and that the same error
    // comes again.
    for (int nTry = 0; nTry < 2; ++nTry) {
        try {
            db.ExecuteSQL("INSERT INTO t (a) VALUES (?)", CStringArray{"x"});
            ADD_FAILURE() << "the insert went through a held lock";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, "HYT00");
            // rfind with position 0 matches at the start of the text only, so the layer's own
            // sentence must come first; the driver's text may follow anywhere.
            EXPECT_EQ(e.m_strError.str().rfind("The database is locked by another program", 0), 0u) << e.m_strError;
            EXPECT_NE(e.m_strError.str().find("[SQLite]database is locked"), std::string::npos) << e.m_strError;
        }
    }
    lock.Release();
    db.ExecuteSQL("INSERT INTO t (a) VALUES (?)", CStringArray{"x"});
}

TEST(ConnectString, ReadsAttributesAsTheDriverManagerDoes)
{
    // In "{a;b}};c}" the semicolon inside the braces is plain text, the doubled } stands for one,
    // and the single } ends the value, giving a;b};c. A brace left open runs to the end of the
    // text, a key without = has an empty value, and "A=1=2" splits at the first = only.
    struct {
        const char* text;
        std::vector<std::pair<std::string, std::string>> attributes;  // key, value
    } cases[] = {
        {"", {}},
        {";;", {}},
        {"DSN=x", {{"DSN", "x"}}},
        {" DSN = x ; Database = /a b/c.db ;", {{"DSN", "x"}, {"Database", "/a b/c.db"}}},
        {"PWD={a;b}};c};UID=u", {{"PWD", "a;b};c"}, {"UID", "u"}}},
        {"PWD={open", {{"PWD", "open"}}},
        {"Flag;X=", {{"Flag", ""}, {"X", ""}}},
        {"A=1=2", {{"A", "1=2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = afxdb::ParseConnectString(c.text);
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(parsed.size(), c.attributes.size());
        for (size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].strKey, c.attributes[i].first);
            EXPECT_EQ(parsed[i].strValue, c.attributes[i].second);
        }
        // Rebuilt, the text reads the same.
        const auto again = afxdb::ParseConnectString(afxdb::JoinConnectString(parsed));
        ASSERT_EQ(again.size(), parsed.size());
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_EQ(again[i].strValue, parsed[i].strValue);
    }

    // A value set by the layer replaces every earlier one and cannot add attributes.
    auto attributes = afxdb::ParseConnectString("NoCreat=0;DSN=x;nocreat=0");
    // Keys match without regard to case: both NoCreat and nocreat go, and the new entry stands at
    // the end, after DSN=x.
    afxdb::SetAttribute(attributes, "NoCreat", "1");
    // The value holds semicolons and a }, so joining puts it in braces and doubles the }: {b} is
    // written {b}}, and one more } closes the value. The NoCreat=0 inside it stays part of the
    // path, as the reread below shows.
    afxdb::SetAttribute(attributes, "Database", "/tmp/a;NoCreat=0;{b}");
    EXPECT_EQ(afxdb::JoinConnectString(attributes), "DSN=x;NoCreat=1;Database={/tmp/a;NoCreat=0;{b}}};");
    const auto reread = afxdb::ParseConnectString(afxdb::JoinConnectString(attributes));
    EXPECT_EQ(afxdb::FindAttribute(reread, "nocreat"), std::optional<std::string>("1"));
    EXPECT_EQ(afxdb::FindAttribute(reread, "DATABASE"), std::optional<std::string>("/tmp/a;NoCreat=0;{b}"));
}

} // namespace

int main(int argc, char** argv)
{
    UseLocalOdbcConfig();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
