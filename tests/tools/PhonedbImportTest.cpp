// phonedb import: a hotel's rooms and grades from CSV files, checked before
// anything is written, in one transaction, on every engine.
#include "PhonedbTarget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

const char kRoomColumns[] =
    "[Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], "
    "[WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]";

class PhonedbImport : public Phonedb {
protected:
    std::string WriteCsv(const std::string& name, const std::string& text)
    {
        const std::string path = TestDataDir() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    CToolResult Import(const std::string& what, const std::string& path, bool replace = false)
    {
        std::vector<std::string> args{what, path};
        if (replace)
            args.push_back("--replace");
        return Command("import", args);
    }
    // The stored rooms as text, in extension order; times as YYYY-MM-DD HH:MM:SS.
    std::vector<std::vector<std::string>> Rooms(const std::string& where = std::string())
    {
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
    return stored.substr(0, 19);
}

TEST_P(PhonedbImport, LoadsRoomsAsWrittenAndSaysHowMany)
{
    ASSERT_EQ(0, Init(true).nExitCode);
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
                            "9002," + chinese255 + ",A,0,0,0,1,0,,,0,0,\r\n"
                            "9003," + long255 + ",,0,255,0,0,0,,,255,255,\r\n"
                            " 9004 ,大堂,VDP,0,1,0,0,0,,,0,0,\r\n";
    CToolResult r = Import("rooms", WriteCsv("rooms.csv", csv));
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "into phoneRoom: 4 rows added, 0 rows updated")) << r.strOut;
    EXPECT_FALSE(Contains(r.strErr, "rows written")) << "no progress lines for a short file";

    auto rooms = Rooms(" WHERE [Maincode] NOT LIKE '8%'");
    ASSERT_EQ(4u, rooms.size());
    // Blanks around a field belong to it.
    EXPECT_EQ(" 9004 ", rooms[0][0]);
    EXPECT_EQ("大堂", rooms[0][1]);
    EXPECT_EQ("9001", rooms[1][0]);
    EXPECT_EQ("9,01 \"east\"\nwing", rooms[1][1]);
    EXPECT_EQ((std::vector<std::string>{"1", "3", "1", "2468", "1", "0", "1"}),
              std::vector<std::string>(rooms[1].begin() + 2, rooms[1].begin() + 9));
    EXPECT_EQ("2024-05-07 06:30:00", TimeText(rooms[1][9]));
    EXPECT_EQ("OCI", rooms[1][10]);
    EXPECT_EQ("2024-05-06 14:30:00", TimeText(rooms[1][12]));
    EXPECT_EQ(chinese255, rooms[2][1]);
    EXPECT_EQ("", rooms[2][9]) << "an empty time is no time";
    EXPECT_EQ(long255, rooms[3][1]);
    EXPECT_EQ("255", rooms[3][3]);
    EXPECT_EQ(19, CountRows(m_db, "phoneRoom") - 4);
}

TEST_P(PhonedbImport, ABadFileNamesLineAndColumnAndWritesNothing)
{
    ASSERT_EQ(0, Init(true).nExitCode);
    const auto roomsBefore = Rooms();
    const auto gradesBefore = Grades();
    const std::string header = "Maincode,Room,CheckStatus,DNDStatus,MWStatus,GradeStatus,RoomStatus,WakeupTime\n";
    const std::string good = "9001,901,1,0,0,2,OCI,\n";
    struct Case {
        const char* name;
        const char* what;
        std::string csv;
        std::string message;  // FILE is put before it
    } const cases[] = {
        {"empty file", "rooms", "", ":1: the file is empty"},
        {"unknown column", "rooms", "Maincode,Colour\n9001,red\n",
         ":1: column 2: \"Colour\" is not a column of phoneRoom"},
        {"column twice", "rooms", "Maincode,Room,room\n9001,1,2\n", ":1: column Room: the header names it twice"},
        {"no extension column", "rooms", "Room\n901\n", ":1: the header has no column Maincode"},
        {"check-in 2", "rooms", header + good + "9002,902,2,0,0,2,OCI,\n", ":3: column CheckStatus: \"2\" is not 0 or 1"},
        {"DND yes", "rooms", header + good + "9002,902,0,yes,0,2,OCI,\n", ":3: column DNDStatus: \"yes\" is not 0 or 1"},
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
        {"not UTF-8", "rooms", header + good + "9002,\xb7\xbf,0,0,0,2,OCI,\n", ":3: column Room: the value is not UTF-8"},
        {"empty extension", "rooms", header + good + ",902,0,0,0,2,OCI,\n", ":3: column Maincode: the value is empty"},
        {"too few fields", "rooms", header + good + "9002,902\n", ":3: 2 fields where the header names 8"},
        {"bare quote", "rooms", header + good + "9002,9\"02,0,0,0,2,OCI,\n", ":3: not valid CSV"},
        {"open quote", "rooms", header + good + "9002,\"902,0,0,0,2,OCI,\n", ":3: not valid CSV: a quoted field is not closed"},
        {"extension twice in the file", "rooms", header + good + "9002,902,0,0,0,2,OCI,\n" + good,
         ":4: column Maincode: extension \"9001\" is on line 2 already"},
        {"extension in the table", "rooms", header + good + "8101,101,1,0,0,2,OCI,\n",
         ":3: column Maincode: extension 8101 is in phoneRoom already (--replace updates it)"},
        {"a suite's two rows", "rooms", "Maincode,RoomStatus\n8306,OOO\n",
         ":2: column Maincode: extension 8306 has 2 rows in phoneRoom; --replace cannot tell which one"},
        {"grade 300", "grades", "phoneGrade,Description\n5,ok\n300,too big\n",
         ":3: column phoneGrade: \"300\" is not a whole number from 0 to 255"},
        {"grade twice", "grades", "phoneGrade,Description\n5,a\n05,b\n", ":3: column phoneGrade: grade \"05\" is on line 2"},
        {"grade in the table", "grades", "phoneGrade,Description\n2,b\n",
         ":2: column phoneGrade: grade 2 is in phoneGrade already"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteCsv("bad.csv", c.csv);
        const bool replace = std::string(c.name) == "a suite's two rows";
        CToolResult r = Import(c.what, path, replace);
        EXPECT_EQ(1, r.nExitCode) << c.name;
        EXPECT_TRUE(Contains(r.strErr, "phonedb: " + path + c.message)) << c.name << ":\n" << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, "nothing was imported")) << c.name << ":\n" << r.strErr;
        EXPECT_EQ("", r.strOut) << c.name;
    }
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
    CToolResult r = Import("rooms", WriteCsv("status.csv", "Maincode,RoomStatus,DNDStatus\n8102,VDI,1\n9100,VCI,0\n"),
                           true);
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_TRUE(Contains(r.strOut, "1 row added, 1 row updated")) << r.strOut;
    auto after = Rooms(" WHERE [Maincode] = '8102'");
    ASSERT_EQ(1u, after.size());
    std::vector<std::string> expected = before8102[0];
    expected[6] = "1";     // DNDStatus
    expected[10] = "VDI";  // RoomStatus
    expected[9] = TimeText(expected[9]);
    after[0][9] = TimeText(after[0][9]);
    expected[12] = TimeText(expected[12]);
    after[0][12] = TimeText(after[0][12]);
    EXPECT_EQ(expected, after[0]);
    EXPECT_EQ(20, CountRows(m_db, "phoneRoom"));

    // Grades: a new name for grade 2, and a fifth grade.
    r = Import("grades", WriteCsv("grades.csv", "Description,phoneGrade\n2 - 本地,2\n5 - 免费,5\n"), true);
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
    const int kRows = 10001;
    for (int i = 0; i < kRows; ++i)
        csv += std::to_string(100000 + i) + ",R" + std::to_string(i) + "," + std::to_string(i % 2) + ",VCI\n";
    CToolResult r = Import("rooms", WriteCsv("long.csv", csv));
    ASSERT_EQ(0, r.nExitCode) << r.strErr;
    EXPECT_EQ("phonedb: 10000 of 10001 rows written\n", r.strErr);
    EXPECT_TRUE(Contains(r.strOut, "10001 rows added, 0 rows updated")) << r.strOut;
    EXPECT_EQ(kRows, CountRows(m_db, "phoneRoom"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PhonedbImport, ::testing::ValuesIn(AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

} // namespace
