// phonedb rows: the queue in its three formats, with and without a header,
// after a given row, and a queue longer than one block of reading.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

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

} // namespace
