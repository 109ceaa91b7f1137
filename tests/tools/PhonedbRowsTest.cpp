// phonedb rows: the queue in its three formats, with and without a header,
// after a given row, and a queue longer than one block of reading.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

void InsertRow(CDatabase& db, int serial, const std::string& maincode, int command, int newStatus,
               const std::string& comment, const std::string& op)
{
    db.ExecuteSQL(("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                   "[toMaincode], [comment], [operator], [reserve1], [reserve2]) VALUES (" +
                   std::to_string(serial) + ", ?, " + std::to_string(command) + ", 1, " +
                   std::to_string(newStatus) + ", ?, ?, ?, ?, ?)")
                      .c_str(),
                  CStringArray{CString(maincode), "", CString(comment), CString(op), "", ""});
}

TEST_P(Phonedb, RowsFormatsHeaderAndCommandNames)
{
    ASSERT_EQ(0, Init().nExitCode);
    InsertRow(m_db, 3, "8101", 2, 1, "", "王前台");
    InsertRow(m_db, 7, "8101", 4, 1, "05-07-2024 06:30:00", "王前台");
    InsertRow(m_db, 12, "8201", 7, 0, "say \"hi\", then\nleave\ta note", "wang");
    InsertRow(m_db, 13, "8201", 12, 5, "", "wang");

    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } const cases[] = {
        {{"--header"},
         "serialNo\tmaincode\tcommand\tprocess\tnewStatus\ttoMaincode\tcomment\toperator\treserve1\treserve2\n"
         "3\t8101\t2\t1\t1\t\t\t王前台\t\t\n"
         "7\t8101\t4\t1\t1\t\t05-07-2024 06:30:00\t王前台\t\t\n"
         "12\t8201\t7\t1\t0\t\tsay \"hi\", then\\nleave\\ta note\twang\t\t\n"
         "13\t8201\t12\t1\t5\t\t\twang\t\t\n"},
        {{"--format", "csv"},
         "3,8101,2,1,1,,,王前台,,\r\n"
         "7,8101,4,1,1,,05-07-2024 06:30:00,王前台,,\r\n"
         "12,8201,7,1,0,,\"say \"\"hi\"\", then\nleave\ta note\",wang,,\r\n"
         "13,8201,12,1,5,,,wang,,\r\n"},
        {{"--format", "csv", "--header", "--since", "7"},
         "serialNo,maincode,command,process,newStatus,toMaincode,comment,operator,reserve1,reserve2\r\n"
         "12,8201,7,1,0,,\"say \"\"hi\"\", then\nleave\ta note\",wang,,\r\n"
         "13,8201,12,1,5,,,wang,,\r\n"},
        // Columns line up; a Chinese character takes two columns of the terminal.
        {{"--format=table", "--header"},
         "serialNo  maincode  command  name         process  newStatus  toMaincode  comment                        "
         "operator  reserve1  reserve2\n"
         "       3  8101            2  DND                1          1                                             "
         "王前台\n"
         "       7  8101            4  wakeup             1          1              05-07-2024 06:30:00            "
         "王前台\n"
         "      12  8201            7  information        1          0              say \"hi\", then\\nleave\\ta note  "
         "wang\n"
         "      13  8201           12  room status        1          5                                             "
         "wang\n"},
        {{"--since", "13"}, ""},
        {{"--since", "13", "--header", "--format", "table"},
         "serialNo  maincode  command  name  process  newStatus  toMaincode  comment  operator  reserve1  reserve2\n"},
    };
    for (const Case& c : cases) {
        CToolResult r = Command("rows", c.args);
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        EXPECT_EQ(0, r.nExitCode) << label << r.strErr;
        EXPECT_EQ(c.expected, r.strOut) << label;
        EXPECT_EQ("", r.strErr) << label;
    }
}

// More rows than one block: every row once, in order, with --since
// starting in the middle of a block.
TEST_P(Phonedb, RowsReadsALongQueueBlockByBlock)
{
    ASSERT_EQ(0, Init().nExitCode);
    const int kRows = 2500;
    m_db.BeginTrans();
    for (int i = 1; i <= kRows; ++i)
        InsertRow(m_db, i * 2, std::to_string(8000 + i % 300), i % 8, i % 2, "row " + std::to_string(i), "wang");
    m_db.CommitTrans();

    for (int since : {-1, 1999, 2000}) {
        CToolResult r = since < 0 ? Command("rows") : Command("rows", {"--since", std::to_string(since)});
        ASSERT_EQ(0, r.nExitCode) << r.strErr;
        std::istringstream lines(r.strOut);
        std::string line;
        int expected = since < 0 ? 2 : (since / 2 + 1) * 2;
        int n = 0;
        while (std::getline(lines, line)) {
            ASSERT_EQ(std::to_string(expected), line.substr(0, line.find('\t'))) << "since " << since;
            expected += 2;
            ++n;
        }
        EXPECT_EQ(since < 0 ? kRows : kRows - since / 2, n) << "since " << since;
    }
}

// Rows listed from around the edges of the blocks they are read in (the
// fetches of 128 rows and the queries of 5,000): counts 0, 1, one less and
// one more than a block, with NULLs and 255-character Chinese texts on both
// sides of each edge, every value in its place.
TEST_P(Phonedb, RowsAcrossBlockEdgesKeepEveryValue)
{
    ASSERT_EQ(0, Init().nExitCode);
    const int kRows = 5001;
    std::string chinese;
    for (int i = 0; i < 255; ++i)
        chinese += "话";
    const std::vector<int> longRows = {127, 128, 129, 4999, 5000, 5001};
    std::string inLong;
    for (int x : longRows)
        inLong += (inLong.empty() ? "" : ", ") + std::to_string(x);
    // One statement (a row at a time through psqlODBC would take seconds),
    // counting with digits: MariaDB stops a recursive query at 1,000 rows.
    m_db.ExecuteSQL(("INSERT INTO [dbo].[phoneCtrl] ([serialNo], [maincode], [command], [process], [newStatus], "
                     "[toMaincode], [comment], [operator], [reserve1], [reserve2]) WITH d(v) AS (SELECT 0 UNION ALL "
                     "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION "
                     "ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9), n(x) AS (SELECT 1 + "
                     "a.v + 10 * b.v + 100 * c.v + 1000 * e.v FROM d a, d b, d c, d e) SELECT x, '8101', x % 13, 1, 0, "
                     "CASE WHEN x % 2 = 0 THEN NULL ELSE '' END, CASE WHEN x IN (" +
                     inLong +
                     ") THEN ? WHEN x % 7 = 0 THEN NULL ELSE 'row' END, '王前台', NULL, '' FROM n WHERE x <= " +
                     std::to_string(kRows))
                        .c_str(),
                    CStringArray{CString(chinese)});

    auto line = [&](int x, char sep, const char* end) {
        const bool bLong = std::find(longRows.begin(), longRows.end(), x) != longRows.end();
        const std::string comment = bLong ? chinese : x % 7 == 0 ? "" : "row";
        std::string s = std::to_string(x);
        for (const std::string& v : {std::string("8101"), std::to_string(x % 13), std::string("1"), std::string("0"),
                                     std::string(), comment, std::string("王前台"), std::string(), std::string()})
            s += sep + v;
        return s + end;
    };
    struct Case {
        int nSince;  // -1: no --since
        int nRows;
        bool bCsv;
    } const cases[] = {
        {-1, 5001, false},  {1, 5000, false}, {2, 4999, false}, {4872, 129, false}, {4873, 128, false},
        {4874, 127, false}, {5000, 1, false}, {5001, 0, false}, {2, 4999, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        if (c.nSince >= 0)
            args = {"--since", std::to_string(c.nSince)};
        if (c.bCsv)
            args.insert(args.end(), {"--format", "csv"});
        std::string expected;
        for (int x = kRows - c.nRows + 1; x <= kRows; ++x)
            expected += c.bCsv ? line(x, ',', "\r\n") : line(x, '\t', "\n");
        CToolResult r = Command("rows", args);
        const std::string label = "since " + std::to_string(c.nSince) + (c.bCsv ? " csv" : "");
        ASSERT_EQ(0, r.nExitCode) << label << ": " << r.strErr;
        EXPECT_EQ("", r.strErr) << label;
        // Compared line by line so that a failure shows the row, not 5,000 of them.
        std::istringstream got(r.strOut), want(expected);
        std::string g, w;
        int n = 0;
        while (std::getline(want, w)) {
            ASSERT_TRUE(std::getline(got, g)) << label << ": ends before line " << n + 1;
            ASSERT_EQ(w, g) << label << ", line " << n + 1;
            ++n;
        }
        EXPECT_FALSE(std::getline(got, g)) << label << ": more lines than " << n << ", first: " << g;
        EXPECT_EQ(c.nRows, n) << label;
        EXPECT_EQ(expected.size(), r.strOut.size()) << label;
    }
}

// A text longer than its column (SQLite stores what it is given) is an
// error naming the column, not a line cut short.
TEST_P(Phonedb, RowsRefusesATextLongerThanItsColumn)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "the servers refuse such a text when it is written";
    ASSERT_EQ(0, Init().nExitCode);
    InsertRow(m_db, 1, "8101", 7, 0, std::string(255, 'a'), "wang");
    InsertRow(m_db, 2, "8101", 7, 0, std::string(256, 'a'), "wang");
    CToolResult r = Command("rows");
    EXPECT_NE(0, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "comment is longer than 255 characters")) << r.strErr;
}

} // namespace
