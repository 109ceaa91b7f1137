// phonedb import: a hotel's rooms and grades from CSV files, checked before
// anything is written, in one transaction, on every engine.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

// Writes CSV files, runs phonedb import on them as a separate program, and then reads the tables
// back through the fixture's own connection. The tests judge an import by its exit code, its
// messages and the rows it leaves, and a refused import must leave the tables as they were. Init
// comes first in each test: with true it fills in sample rooms and grades, without it the room
// table starts empty. The order of the columns here gives the positions by which the tests pick
// values out of a row.
const char kRoomColumns[] =
    "[Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], "
    "[WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]";

// Adds to the Phonedb fixture the steps these tests share: writing a file, importing it and
// reading both tables in a fixed order, so that whole tables can be compared with ==.
class PhonedbImport : public Phonedb {
protected:
    std::string WriteCsv(const std::string& name, const std::string& text)
    {
        const std::string path = TestDataDir() + "/" + name;
        // Binary mode keeps line ends, zero bytes and foreign encodings as given. The stream is a
        // temporary that closes at the end of the statement, so the file is complete before the
        // tool opens it. An older file of the same name is replaced.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    CToolResult Import(const std::string& what, const std::string& path, bool replace = false,
                       const std::vector<std::string>& options = {})
    {
        // The arguments are the kind of data ("rooms" or "grades") and the path, then the options.
        std::vector<std::string> args{what, path};
        if (replace)
            args.push_back("--replace");
        args.insert(args.end(), options.begin(), options.end());
        return Command("import", args);
    }
    // The stored rooms as text, in extension order; times as YYYY-MM-DD HH:MM:SS.
    std::vector<std::vector<std::string>> Rooms(const std::string& where = std::string())
    {
        // The condition is put in directly behind the table's name, so it must begin with a blank.
        // Ordering by room as well settles the order of rows that share an extension, such as the
        // two of 8306. The 13 is the number of columns in kRoomColumns and must change with it.
        return QueryRows(m_db, std::string("SELECT ") + kRoomColumns + " FROM [dbo].[phoneRoom]" + where +
                                   " ORDER BY [Maincode], [Room]",
                         13);
    }
    std::vector<std::vector<std::string>> Grades()
    {
        return QueryRows(m_db, "SELECT [phoneGrade], [Description] FROM [dbo].[phoneGrade] ORDER BY [phoneGrade]", 2);
    }
};

// A time as the engine gives it back as text: the same instant, written
// with or without fractions of a second.
std::string TimeText(const std::string& stored)
{
    // "2024-05-07 06:30:00" is 19 characters, so a fraction behind it is cut off. An empty text,
    // which stands for NULL, stays empty.
    return stored.substr(0, 19);
}

TEST_P(PhonedbImport, LoadsRoomsAsWrittenAndSaysHowMany)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // The limit counts characters, not bytes: 255 Latin letters take 255 bytes, while the 255
    // Chinese characters below take three each in UTF-8, 765 in all. Both must fit.
    const std::string long255(255, 'x');
    const std::string chinese255 = [] {
        std::string s;
        for (int i = 0; i < 255; ++i)
            s += "房";
        return s;
    }();
    // A byte-order mark and Windows line ends, as spreadsheets write them;
    // a quoted comma, quote and line end; columns in another order and case.
    const std::string csv = "\xEF\xBB\xBF"
                            "maincode,Room,roomstatus,CheckStatus,GradeStatus,DNDStatus,MWStatus,WakeupStatus,"
                            "WakeupTime,Keyword,KeyStatus,InRoom,DateTime\r\n"
                            "9001,\"9,01 \"\"east\"\"\nwing\",OCI,1,3,1,0,1,2024-05-07 06:30:00,2468,1,1,"
                            "2024-05-06 14:30:00\r\n"
                            "9002," +
                            chinese255 +
                            ",A,0,4,0,1,0,,,0,0,\r\n"
                            "9003," +
                            long255 +
                            ",,0,4,0,0,0,,,255,255,\r\n"
                            "9004, 大堂　,VDP,0,1,0,0,0,,,0,0,\r\n";
    CToolResult r = Import("rooms", WriteCsv("rooms.csv", csv));
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "into phoneRoom: 4 rows added, 0 rows updated")) << r.strOut;
    EXPECT_FALSE(Contains(r.strErr, "rows written")) << "no progress lines for a short file";

    // The sample extensions begin with 8 and the imported ones with 9, so this leaves just the
    // four new rows.
    auto rooms = Rooms(" WHERE [Maincode] NOT LIKE '8%'");
    ASSERT_EQ(4u, rooms.size());
    EXPECT_EQ("9001", rooms[0][0]);
    EXPECT_EQ("9,01 \"east\"\nwing", rooms[0][1]);
    // Positions 2 to 8 of the row: CheckStatus, GradeStatus, KeyStatus, Keyword, DNDStatus,
    // MWStatus and WakeupStatus. The file has them in another order, so a value matched by place
    // instead of by name would show here.
    EXPECT_EQ((std::vector<std::string>{"1", "3", "1", "2468", "1", "0", "1"}),
              std::vector<std::string>(rooms[0].begin() + 2, rooms[0].begin() + 9));
    EXPECT_EQ("2024-05-07 06:30:00", TimeText(rooms[0][9]));
    EXPECT_EQ("OCI", rooms[0][10]);
    EXPECT_EQ("2024-05-06 14:30:00", TimeText(rooms[0][12]));
    EXPECT_EQ(chinese255, rooms[1][1]);
    EXPECT_EQ("", rooms[1][9]) << "an empty time is no time";
    EXPECT_EQ(long255, rooms[2][1]);
    // KeyStatus at the top of its range from 0 to 255.
    EXPECT_EQ("255", rooms[2][4]);
    // Blanks around a room's name belong to it (only an extension refuses them).
    EXPECT_EQ("9004", rooms[3][0]);
    EXPECT_EQ(" 大堂　", rooms[3][1]);
    // The 19 sample rooms are all still there beside the four new ones.
    EXPECT_EQ(19, CountRows(m_db, "phoneRoom") - 4);
}

// Texts that a statement of many rows must carry as they are: the
// characters that quoting, escaping or SQL give a meaning to, control
// characters, and texts that look like NULL or like escapes.
TEST_P(PhonedbImport, TextsWithQuotesEscapesAndControlCharactersArriveAsWritten)
{
    // No sample data, so the table holds only what the import writes and can be compared row for
    // row with the list.
    ASSERT_EQ(0, Init().nExitCode);
    // Backslashes, quotes, line ends, control characters, SQL fragments, words such as null and
    // texts shaped like parameter markers. The last is 254 backslashes and a quote, 255 characters
    // and so exactly at the limit, where escaping would nearly double the length.
    const std::vector<std::string> names = {
        "C:\\rooms\\9001",
        "tab\there",
        "cr\rlf\r\nend",
        std::string("bell\x01\x1f\x7f"),
        "\\u0041 \\n \\\"",
        "'; DROP TABLE x--",
        "null",
        "[1, \"2\"]",
        "? ?1 :a $b @c",
        "房间\"号\"\\",
        "",
        std::string(254, '\\') + "\"",
    };
    std::string csv = "Maincode,Room\n";
    for (size_t i = 0; i < names.size(); ++i) {
        // Each name is quoted as CSV asks: a quote in front, each quote inside doubled, and one
        // behind. A name such as [1, "2"] becomes "[1, ""2""]". Quoting them all lets commas and
        // line ends pass as part of the field.
        std::string quoted = "\"";
        for (char c : names[i])
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        csv += std::to_string(9100 + i) + "," + quoted + "\"\n";
    }
    CToolResult r = Import("rooms", WriteCsv("texts.csv", csv));
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    const auto rooms = Rooms();
    ASSERT_EQ(names.size(), rooms.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // The extensions run upward from 9100 and all have four digits, so ordering them as text
        // gives the order of the list.
        EXPECT_EQ(std::to_string(9100 + i), rooms[i][0]);
        EXPECT_EQ(names[i], rooms[i][1]) << "row " << i;
        EXPECT_EQ("", rooms[i][9]) << "no time given is NULL";
    }
    // An empty room name is an empty text, not NULL; a missing time is NULL.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}}),
              QueryRows(m_db, "SELECT COUNT(*) FROM [dbo].[phoneRoom] WHERE [Room] = '' AND [WakeupTime] IS NULL", 1));
}

TEST_P(PhonedbImport, ABadFileNamesLineAndColumnAndWritesNothing)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const auto roomsBefore = Rooms();
    const auto gradesBefore = Grades();
    const std::string header = "Maincode,Room,CheckStatus,DNDStatus,MWStatus,GradeStatus,RoomStatus,WakeupTime\n";
    const std::string good = "9001,901,1,0,0,2,OCI,\n";
    // Put together from pieces, because a plain string literal turned into a std::string would end
    // at the zero byte.
    const std::string zeroByte = std::string("9014,a") + '\0' + "b,0,0,0,2,OCI,\n";
    // Room names in GB18030 bytes, which are not valid UTF-8. Three such rows show that the
    // encoding is reported once for the file, not once for each line.
    const std::string gbRows = "9002,\xb7\xbf\xbc\xe4,0,0,0,2,OCI,\n9003,\xb4\xf3\xcc\xc3,0,0,0,2,OCI,\n"
                               "9004,\xb4\xf3\xcc\xc3,0,0,0,2,OCI,\n";
    // One faulty file and what the tool must say about it. Most cases put a single bad row behind
    // a good one, so that a good row written too early would also be noticed.
    struct Case {
        const char* name;
        const char* what;
        std::string csv;
        // Starts with the colon and line number that follow the path. It need not reach the end of
        // the line, so some cases give only the beginning.
        std::string message;                    // FILE is put before it
        std::vector<std::string> options = {};  // of phonedb import
        std::string also = {};                  // a second part of the message's line, when not empty
        // Set to 2 where one cause must give one message: a line for the problem and one for
        // "nothing was imported".
        size_t lines = 0;                       // the lines on standard error, when not 0
    } const cases[] = {
        {"empty file", "rooms", "", ":1: the file is empty"},
        {"unknown column", "rooms", "Maincode,Colour\n9001,red\n",
         ":1: column 2: \"Colour\" is not a column of phoneRoom"},
        {"column twice", "rooms", "Maincode,Room,room\n9001,1,2\n", ":1: column Room: the header names it twice"},
        {"no extension column", "rooms", "Room\n901\n", ":1: the header has no column Maincode"},
        {"check-in 2", "rooms", header + good + "9002,902,2,0,0,2,OCI,\n",
         ":3: column CheckStatus: \"2\" is not 0 or 1"},
        {"DND yes", "rooms", header + good + "9002,902,0,yes,0,2,OCI,\n",
         ":3: column DNDStatus: \"yes\" is not 0 or 1"},
        {"lamp -1", "rooms", header + good + "9002,902,0,0,-1,2,OCI,\n", ":3: column MWStatus: \"-1\" is not 0 or 1"},
        {"grade 256", "rooms", header + good + "9002,902,0,0,0,256,OCI,\n",
         ":3: column GradeStatus: \"256\" is not a whole number from 0 to 255"},
        {"status in small letters", "rooms", header + good + "9002,902,0,0,0,2,oci,\n",
         ":3: column RoomStatus: \"oci\" is not a room-status code"},
        {"status unknown", "rooms", header + good + "9002,902,0,0,0,2,XYZ,\n",
         ":3: column RoomStatus: \"XYZ\" is not a room-status code"},
        {"bad time", "rooms", header + good + "9002,902,0,0,0,2,OCI,2024-02-30 06:00:00\n",
         ":3: column WakeupTime: \"2024-02-30 06:00:00\" is not a date and time"},
        {"256 characters", "rooms", header + good + "9002," + std::string(256, 'r') + ",0,0,0,2,OCI,\n",
         ":3: column Room: the text has 256 characters; at most 255 fit"},
        {"not UTF-8", "rooms", header + good + "9002,\xb7\xbf,0,0,0,2,OCI,\n",
         ":3: the file is not UTF-8 text; it looks like GB18030 (as Chinese Excel saves CSV): use --encoding GB18030"},
        // What a Chinese spreadsheet writes, and values that went in unseen.
        {"GB18030 file without --encoding",
         "rooms",
         header + gbRows,
         ":2: the file is not UTF-8 text; it looks like GB18030 (as Chinese Excel saves CSV): use --encoding GB18030",
         {},
         "",
         2},
        {"bytes that are not GB18030",
         "rooms",
         header + good + "9002,\x81\x20,0,0,0,2,OCI,\n",
         ":3: the file is not GB18030 text",
         {"--encoding", "GB18030"}},
        {"UTF-16 file",
         "rooms",
         std::string("\xFF\xFEM\0a\0i\0n\0", 10),
         ":1: the file is UTF-16 text (as Excel saves \"Unicode text\"): use --encoding UTF-16",
         {},
         "",
         2},
        {"semicolons",
         "rooms",
         "Maincode;Room;GradeStatus\n9001;901;2\n",
         ":1: the header is one column, \"Maincode;Room;GradeStatus\"; its first line has semicolons and no commas: "
         "if they separate its fields, use --delimiter ';'",
         {},
         "",
         2},
        {"semicolons and quotes",
         "rooms",
         "\"Maincode\";\"Room\"\n\"9001\";\"901\"\n",
         ":1: not valid CSV",
         {},
         "; its first line has semicolons and no commas: if they separate its fields, use --delimiter ';'",
         2},
        {"tabs",
         "rooms",
         "Maincode\tRoom\n9001\t901\n",
         ":1: the header is one column",
         {},
         "its first line has tabs and no commas: if they separate its fields, use --delimiter tab",
         2},
        {"an extra column",
         "rooms",
         "Maincode,Room,楼层\n9001,901,3\n",
         ":1: column 3: \"楼层\" is not a column of phoneRoom (its columns: Maincode Room CheckStatus GradeStatus "
         "KeyStatus Keyword DNDStatus MWStatus WakeupStatus WakeupTime RoomStatus InRoom DateTime; --ignore-columns "
         "leaves out the others)",
         {},
         "",
         2},
        {"a blank after an extension", "rooms", header + good + "9021 ,902,0,0,0,2,OCI,\n",
         ":3: column Maincode: extension \"9021 \" has a blank at its end"},
        {"an ideographic blank before an extension", "rooms",
         header + good +
             "\xE3\x80\x80"
             "9022,902,0,0,0,2,OCI,\n",
         ":3: column Maincode: extension \"\xE3\x80\x80"
         "9022\" has a blank at its start"},
        {"a spreadsheet's number", "rooms", header + good + "99081.0,902,0,0,0,2,OCI,\n",
         ":3: column Maincode: extension \"99081.0\" is a number as a spreadsheet writes it"},
        {"a spreadsheet's exponent", "rooms", header + good + "9.9081E+04,902,0,0,0,2,OCI,\n",
         ":3: column Maincode: extension \"9.9081E+04\" is a number as a spreadsheet writes it"},
        {"a grade phoneGrade does not hold", "rooms", header + good + "9002,902,0,0,0,9,OCI,\n",
         ":3: column GradeStatus: grade 9 is not in phoneGrade (the grades are 1 2 3 4)"},
        {"an empty grade", "rooms", header + good + "9002,902,0,0,0,,OCI,\n",
         ":3: column GradeStatus: the value is empty; every room needs its grade"},
        {"a zero byte", "rooms", header + good + zeroByte, ":3: column Room: the value \"a\\0b\" holds a zero byte"},
        {"a zero byte in a description", "grades", "phoneGrade,Description\n5,a" + std::string(1, '\0') + "b\n",
         ":2: column Description: the value \"a\\0b\" holds a zero byte"},
        {"one description for two grades", "grades", "phoneGrade,Description\n5,免费\n6,免费\n",
         ":3: column Description: description \"免费\" is grade 5's on line 2 already"},
        {"a stored grade's description", "grades", "phoneGrade,Description\n5,1 - 内线\n",
         ":2: column Description: description \"1 - 内线\" is grade 1's in phoneGrade already"},
        {"an empty row before a row", "rooms", header + good + ",,,,,,,\n9003,903,0,0,0,2,OCI,\n",
         ":3: the row is empty (empty rows are skipped only at the end of the file)"},
        {"empty extension", "rooms", header + good + ",902,0,0,0,2,OCI,\n", ":3: column Maincode: the value is empty"},
        {"too few fields", "rooms", header + good + "9002,902\n", ":3: 2 fields where the header names 8"},
        {"bare quote", "rooms", header + good + "9002,9\"02,0,0,0,2,OCI,\n", ":3: not valid CSV"},
        {"open quote", "rooms", header + good + "9002,\"902,0,0,0,2,OCI,\n",
         ":3: not valid CSV: a quoted field is not closed"},
        {"extension twice in the file", "rooms", header + good + "9002,902,0,0,0,2,OCI,\n" + good,
         ":4: column Maincode: extension \"9001\" is on line 2 already"},
        {"extension in the table", "rooms", header + good + "8101,101,1,0,0,2,OCI,\n",
         ":3: column Maincode: extension 8101 is in phoneRoom already (--replace updates it)"},
        {"a suite's two rows", "rooms", "Maincode,RoomStatus\n8306,OOO\n",
         ":2: column Maincode: extension 8306 has 2 rows in phoneRoom; --replace cannot tell which one"},
        {"grade 300", "grades", "phoneGrade,Description\n5,ok\n300,too big\n",
         ":3: column phoneGrade: \"300\" is not a whole number from 0 to 255"},
        {"grade twice", "grades", "phoneGrade,Description\n5,a\n05,b\n",
         ":3: column phoneGrade: grade \"05\" is on line 2"},
        {"grade in the table", "grades", "phoneGrade,Description\n2,b\n",
         ":2: column phoneGrade: grade 2 is in phoneGrade already"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteCsv("bad.csv", c.csv);
        // This fault appears only when the import looks for the row to update, so the case needs
        // --replace. It is picked by its name; a renamed case would run without the option and
        // meet another message.
        const bool replace = std::string(c.name) == "a suite's two rows";
        CToolResult r = Import(c.what, path, replace, c.options);
        EXPECT_EQ(1, r.nExitCode) << c.name;
        EXPECT_TRUE(Contains(r.strErr, "phonedb: " + path + c.message)) << c.name << ":\n" << r.strErr;
        // An empty text is found in any output, so cases without a second part pass here.
        EXPECT_TRUE(Contains(r.strErr, c.also)) << c.name << ":\n" << r.strErr;
        if (c.lines) {
            EXPECT_EQ(c.lines, static_cast<size_t>(std::count(r.strErr.begin(), r.strErr.end(), '\n')))
                << c.name << ": one line for the file's problem, and \"nothing was imported\":\n"
                << r.strErr;
        }
        EXPECT_TRUE(Contains(r.strErr, "nothing was imported")) << c.name << ":\n" << r.strErr;
        // The summary of rows goes to standard output, so a refused file must leave that empty.
        EXPECT_EQ("", r.strOut) << c.name;
    }
    // Compared once after all the cases: a row written by any one of them would still be there.
    EXPECT_EQ(roomsBefore, Rooms());
    EXPECT_EQ(gradesBefore, Grades());

    // Every problem of a file is told at once, each on its own line.
    CToolResult r = Import("rooms", WriteCsv("bad.csv", header + "9002,902,2,0,0,2,OCI,\n9003,903,0,0,0,2,oci,\n"));
    EXPECT_TRUE(Contains(r.strErr, "bad.csv:2: column CheckStatus")) << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "bad.csv:3: column RoomStatus")) << r.strErr;

    // A file that cannot be read.
    r = Import("rooms", TestDataDir() + "/no-such.csv");
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "cannot read " + TestDataDir() + "/no-such.csv")) << r.strErr;
}

// The database refuses a row halfway through: the rows before it are taken
// back with it.
TEST_P(PhonedbImport, ADatabaseFailureHalfwayTakesEverythingBack)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // The import's own checks know nothing of this index, so a clash of room names comes to light
    // only when the database is asked to store the row.
    m_db.ExecuteSQL("CREATE UNIQUE INDEX room_unique ON [dbo].[phoneRoom] ([Room])");
    const auto before = Rooms();
    CToolResult r = Import("rooms", WriteCsv("clash.csv", "Maincode,Room\n9001,901\n9002,902\n9003,101\n9004,904\n"));
    EXPECT_EQ(1, r.nExitCode);
    EXPECT_TRUE(Contains(r.strErr, "clash.csv:4: ")) << "the line the database refused: " << r.strErr;
    EXPECT_TRUE(Contains(r.strErr, "nothing was imported (rolled back)")) << r.strErr;
    EXPECT_EQ(before, Rooms());
}

TEST_P(PhonedbImport, ReplaceUpdatesTheNamedColumnsAndKeepsTheOthers)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const auto before8102 = Rooms(" WHERE [Maincode] = '8102'");
    ASSERT_EQ(1u, before8102.size());
    // One extension that is stored and one that is not, so a single run has to update and to add.
    // Room and GradeStatus are not in the header, so the stored room must keep its own.
    CToolResult r = Import("rooms", WriteCsv("status.csv", "Maincode,RoomStatus,DNDStatus\n8102,VDI,1\n9100,VCI,0\n"),
                           true);
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "1 row added, 1 row updated")) << r.strOut;
    auto after = Rooms(" WHERE [Maincode] = '8102'");
    ASSERT_EQ(1u, after.size());
    // The old row with just the two named columns changed is what must be stored; a column reset
    // to a default would differ from it.
    std::vector<std::string> expected = before8102[0];
    expected[6] = "1";     // DNDStatus
    expected[10] = "VDI";  // RoomStatus
    // Both sides are cut to whole seconds, so the way the engine writes fractions cannot decide
    // the comparison.
    expected[9] = TimeText(expected[9]);
    after[0][9] = TimeText(after[0][9]);
    expected[12] = TimeText(expected[12]);
    after[0][12] = TimeText(after[0][12]);
    EXPECT_EQ(expected, after[0]);
    // The 19 sample rooms and extension 9100; the update of 8102 must not add a second row.
    EXPECT_EQ(20, CountRows(m_db, "phoneRoom"));

    // Grades: a new name for grade 2, and a fifth grade.
    r = Import("grades", WriteCsv("grades.csv", "Description,phoneGrade\n2 - 本地,2\n5 - 免费,5\n"), true);
    // The file has the number in its second column, so grade 2 is found by the column's name.
    // Grades 1, 3 and 4 are not in the file and keep their descriptions.
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "into phoneGrade: 1 row added, 1 row updated")) << r.strOut;
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"1", "1 - 内线"}, {"2", "2 - 本地"}, {"3", "3 - 国内长途"}, {"4", "4 - 国际长途"}, {"5", "5 - 免费"}}),
              Grades());
}

TEST_P(PhonedbImport, ALongFileShowsProgress)
{
    ASSERT_EQ(0, Init().nExitCode);
    std::string csv = "Maincode,Room,CheckStatus,RoomStatus\n";
    // One more than 10000, enough for a single progress line. The error output is compared as a
    // whole, so a second line at the end would fail the test.
    const int kRows = 10001;
    for (int i = 0; i < kRows; ++i)
        csv += std::to_string(100000 + i) + ",R" + std::to_string(i) + "," + std::to_string(i % 2) + ",VCI\n";
    CToolResult r = Import("rooms", WriteCsv("long.csv", csv));
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("phonedb: " + TestDataDir() + "/long.csv: 10000 rows written\n", r.strErr);
    EXPECT_TRUE(Contains(r.strOut, "10001 rows added, 0 rows updated")) << r.strOut;
    EXPECT_EQ(kRows, CountRows(m_db, "phoneRoom"));
}

// A long file goes in statements of many rows, each holding rows of
// several batches of checks: a row the database refuses is named by its
// line wherever it falls among them, with nothing imported, and a row that
// replaces a stored one leaves every new row before it in place.
TEST_P(PhonedbImport, ALongFileIsWrittenWholeAcrossItsStatements)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    // As in the shorter test above, this makes a clash that only the database can see.
    m_db.ExecuteSQL("CREATE UNIQUE INDEX room_unique ON [dbo].[phoneRoom] ([Room])");
    const long nStored = CountRows(m_db, "phoneRoom");
    const auto before = Rooms();
    const int kRows = 1100;
    // Row nSpecial (from 1; 0 for none) is extension maincode in room room.
    auto file = [&](int nSpecial, const std::string& maincode, const std::string& room) {
        // Rows take extensions 100001 and up and rooms R1 and up, so the number of a row can be
        // read from its values: row 1049 is 101049 in room R1049.
        std::string csv = "Maincode,Room\n";
        for (int i = 1; i <= kRows; ++i)
            csv += i == nSpecial ? maincode + "," + room + "\n"
                                 : std::to_string(100000 + i) + ",R" + std::to_string(i) + "\n";
        return csv;
    };
    // Room 101 is a stored room's: the index refuses it.
    for (int at : {250, 251, 1000, 1001, kRows}) {
        CToolResult r = Import("rooms", WriteCsv("clash.csv", file(at, "9999", "101")));
        EXPECT_EQ(1, r.nExitCode) << "row " << at;
        EXPECT_TRUE(Contains(r.strErr, "clash.csv:" + std::to_string(at + 1) + ": "))
            << "row " << at << ": " << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "nothing was imported (rolled back)")) << r.strErr;
        // Checked in each round, since a row left behind by one would also disturb the next.
        EXPECT_EQ(before, Rooms()) << "row " << at;
    }
    // Row 1050 updates the stored 8102 while the 1099 others are new. The new rows gathered before
    // it must not be lost when the update comes between them.
    CToolResult r = Import("rooms", WriteCsv("replace.csv", file(1050, "8102", "R-new")), true);
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, std::to_string(kRows - 1) + " rows added, 1 row updated")) << r.strOut;
    // With the 19 sample rooms this makes 19 + 1100 - 1 = 1118 rows.
    EXPECT_EQ(nStored + kRows - 1, CountRows(m_db, "phoneRoom"));
    EXPECT_EQ(1u, Rooms(" WHERE [Maincode] = '8102' AND [Room] = 'R-new'").size());
    // The row directly before the update, the one most easily dropped or written twice.
    EXPECT_EQ(1u, Rooms(" WHERE [Maincode] = '101049' AND [Room] = 'R1049'").size());
}

// UTF-16 little-endian with its byte-order mark, of an ASCII text.
std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        // Little-endian puts the low byte first: 'M' becomes 4D 00. The zero as second byte is
        // right for ASCII only; bytes of a longer UTF-8 character would come out as separate
        // characters.
        out += c;
        out += '\0';
    }
    return out;
}

// Files as spreadsheets save them load with the options that say how to
// read them.
TEST_P(PhonedbImport, SpreadsheetFilesLoadWithTheirOptions)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    struct File {
        const char* what;
        std::string csv;
    };
    struct Case {
        const char* name;
        // All files of a case go into one command, each as its kind and its path, for example:
        // rooms file0.csv grades file1.csv.
        std::vector<File> files;
        std::vector<std::string> options;
        // May be just part of the summary line. With --ignore-columns the summary must also name
        // the column that was left out.
        std::string line;      // on standard output
        std::string maincode;  // a row the import added,
        std::string room;      // and its room
    } const cases[] = {
        {"GB18030 with --encoding",
         {{"rooms", "Maincode,Room,GradeStatus\r\n9101,\xb4\xf3\xcc\xc3,2\r\n"}},
         {"--encoding", "GB18030"},
         "1 row added, 0 rows updated",
         "9101",
         "大堂"},
        {"GBK with --encoding",
         {{"rooms", "Maincode,Room,GradeStatus\r\n9102,\xb7\xbf\xbc\xe4,2\r\n"}},
         {"--encoding", "gbk"},
         "1 row added",
         "9102",
         "房间"},
        {"UTF-16 with tabs",
         {{"rooms", Utf16("Maincode\tRoom\tGradeStatus\r\n9103\t103\t2\r\n")}},
         {"--encoding", "UTF-16", "--delimiter", "tab"},
         "1 row added",
         "9103",
         "103"},
        {"semicolons with --delimiter",
         {{"rooms", "Maincode;Room;GradeStatus\n9104;\"1;04\";2\n"}},
         {"--delimiter", ";"},
         "1 row added",
         "9104",
         "1;04"},
        {"empty rows at the end",
         {{"rooms", "Maincode,Room,GradeStatus\r\n9105,105,2\r\n,,\r\n,,\r\n\r\n"}},
         {},
         "1 row added",
         "9105",
         "105"},
        {"an extra column left out",
         {{"rooms", "Maincode,楼层,Room,GradeStatus\n9106,3,106,2\n"}},
         {"--ignore-columns"},
         "1 row added, 0 rows updated; column left out: 楼层",
         "9106",
         "106"},
        {"grades and rooms in one run",
         {{"rooms", "Maincode,Room,GradeStatus\n9107,107,7\n"}, {"grades", "phoneGrade,Description\n7,7 - 贵宾\n"}},
         {},
         "into phoneGrade: 1 row added",
         "9107",
         "107"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (size_t i = 0; i < c.files.size(); ++i) {
            args.push_back(c.files[i].what);
            // Each file gets a name of its own, or the second would overwrite the first before the
            // tool has read either.
            args.push_back(WriteCsv("file" + std::to_string(i) + ".csv", c.files[i].csv));
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        CToolResult r = Command("import", args);
        EXPECT_EQ(0, r.nExitCode) << c.name << ":\n" << r.strErr;
        EXPECT_TRUE(Contains(r.strOut, c.line)) << c.name << ":\n" << r.strOut;
        // Reading the room back shows that the encoding or delimiter was applied properly, which
        // the count of rows alone would not tell.
        const auto rooms = Rooms(" WHERE [Maincode] = '" + c.maincode + "'");
        ASSERT_EQ(1u, rooms.size()) << c.name;
        EXPECT_EQ(c.room, rooms[0][1]) << c.name;
    }
    // The rooms file comes first and uses grade 7, which exists only in the grades file behind it.
    // The check of grades must therefore take in the whole run, whatever the order of the files.
    EXPECT_EQ("7", Rooms(" WHERE [Maincode] = '9107'")[0][3]);

    // Options that cannot be: usage mistakes, before any connection.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--delimiter", "ab"}, {"--delimiter", "\""}, {"--encoding", "NO-SUCH-CODE"}}) {
        CToolResult r = Import("rooms", WriteCsv("any.csv", "Maincode\n9200\n"), false, options);
        // Exit code 2 marks a mistake in the command, as against 1 for a file that is refused. The
        // file itself is good, so only the option can be the cause.
        EXPECT_EQ(2, r.nExitCode) << options[1] << ":\n" << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "phonedb: " + options[0])) << r.strErr;
    }
}

// However many problems a file has, and of whatever kind, the first 20 are
// shown and the others counted.
TEST_P(PhonedbImport, TheProblemsNotShownAreCountedWhateverTheirKind)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const auto stored = Rooms();
    // The second case needs 15 stored extensions to clash with; the sample has 19 rooms.
    ASSERT_GE(stored.size(), 15u);
    const std::string header = "Maincode,Room,CheckStatus,GradeStatus\n";
    auto rows = [](int from, int n, const std::string& rest) {
        std::string text;
        // Extensions count up from the first number, and rest supplies the other fields and the
        // line end. With ",x,2,2\n" the row fails on CheckStatus, with ",x,0,9\n" on its grade.
        for (int i = from; i < from + n; ++i)
            text += std::to_string(i) + rest;
        return text;
    };
    std::string storedRows;
    for (size_t i = 0; i < 15; ++i)
        storedRows += stored[i][0] + ",x,0,2\n";
    // Each case adds up to 25 problems, found by different checks: 25 bad values; 10 unknown
    // grades and 15 stored extensions; 25 repeated extensions; 22 empty rows and 3 bad values.
    // With 20 shown, 5 are always left to count.
    struct Case {
        const char* name;
        std::string csv;
    } const cases[] = {
        {"values", header + rows(9001, 25, ",x,2,2\n")},
        {"values and extensions in the table", header + rows(9001, 10, ",x,0,9\n") + storedRows},
        {"extensions given twice", header + rows(9001, 30, ",x,0,2\n") + rows(9001, 25, ",y,0,2\n")},
        {"empty rows and values", header + "9001,x,0,2\n" +
                                      [] {
                                          std::string empty;
                                          for (int i = 0; i < 22; ++i)
                                              empty += ",,,\n";
                                          return empty;
                                      }() +
                                      "9002,x,5,2\n9003,x,5,2\n9004,x,5,2\n"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteCsv("many.csv", c.csv);
        CToolResult r = Import("rooms", path);
        EXPECT_EQ(1, r.nExitCode) << c.name;
        size_t shown = 0;
        // Counts the lines that begin with the path. The two closing lines do not name the file,
        // so they are not counted as problems.
        for (size_t at = r.strErr.find("phonedb: " + path + ":"); at != std::string::npos;
             at = r.strErr.find("phonedb: " + path + ":", at + 1))
            ++shown;
        EXPECT_EQ(20u, shown) << c.name << ":\n" << r.strErr;
        // The two lines are sought as one text, so they must follow each other directly.
        EXPECT_TRUE(Contains(r.strErr, "phonedb: 5 more problems not shown\nphonedb: nothing was imported\n"))
            << c.name << ":\n"
            << r.strErr;
    }
    EXPECT_EQ(stored, Rooms());
}

// A login that may read the tables but not write them is told which right
// it lacks, once, not against a line of the file.
TEST_P(PhonedbImport, AMissingRightIsToldAsTheRight)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "SQLite has no logins: the file's permissions are its rights";
    const std::string role = "import_desk_role";
    // The sample rooms are needed for the --replace case, which updates extension 8101. The role
    // made here is the one the new login is given.
    CToolResult r = Command("init", {"--sample", "--desk-role", role});
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    const std::string password = "Import1pw";
    // The result is the connection string for the new login; m_db stays connected as before and
    // can still read the tables at the end.
    const std::string desk = CreateLoginWithRole(m_db, m_target, role, "import_desk", password);

    const auto before = Rooms();
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> options;
        // The --replace case stops after "no" because the text goes on with the right and the
        // table, which this case leaves open.
        std::string line;
    } const cases[] = {
        {"rooms", "Maincode,Room,GradeStatus\n9001,901,2\n", {}, "phonedb: the login has no INSERT right on phoneRoom"},
        {"grades", "phoneGrade,Description\n9,9\n", {}, "phonedb: the login has no INSERT right on phoneGrade"},
        {"rooms", "Maincode,Room\n8101,101\n", {"--replace"}, "phonedb: the login has no"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"import", c.what, WriteCsv("one.csv", c.csv)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The connection string goes in through the environment, not as --connect, so the login's
        // password does not stand on the command line.
        CToolResult d = RunTool(PHONEDB_EXE, args, "", {{"TOLVANE_CONNECT", desk}});
        EXPECT_EQ(1, d.nExitCode) << c.what;
        EXPECT_TRUE(Contains(d.strErr, c.line)) << c.what << ":\n" << d.strErr;
        // The right is missing for the whole table, so a line number would send the reader to look
        // for a fault in the file.
        EXPECT_FALSE(Contains(d.strErr, "one.csv:")) << "not against a line:\n" << d.strErr;
        // The message may come from the driver, which knows the connection string; the password
        // must not come out with it.
        EXPECT_FALSE(Contains(d.strErr, password)) << d.strErr;
    }
    EXPECT_EQ(before, Rooms());
}

// Tests written for PhonedbImport form a suite of their own, so they need their own list of
// engines even though the class derives from Phonedb. The engine's name becomes part of the test's
// name and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, PhonedbImport, ::testing::ValuesIn(AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

} // namespace
