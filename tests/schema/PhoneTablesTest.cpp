// The phone tables' facts: look-ups by code and by text, the wakeup years,
// the table descriptions, and the dialog's room-status list in the resource
// script, which must be the schema's list in the schema's order.
#include <schema/PhoneTables.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace schema = tolvane::schema;

namespace {

// An empty name in a case means that the code is no command, and IsCommand must agree. The known
// codes have a gap: 8 and 11 lie just inside it, between 7 and 12, while -1, 13 and 255 lie
// outside the range.
TEST(PhoneTables, CommandsByCode)
{
    struct Case {
        int nCode;
        const char* pszName;
    };
    const Case cases[] = {
        {0, "check"},    {1, "grade"},     {2, "DND"},         {3, "lamp"},         {4, "wakeup"},
        {5, "password"}, {6, "room move"}, {7, "information"}, {12, "room status"}, {8, ""},
        {11, ""},        {-1, ""},         {13, ""},           {255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        EXPECT_STREQ(schema::CommandName(c.nCode), c.pszName);
        EXPECT_EQ(schema::IsCommand(c.nCode), *c.pszName != '\0');
    }
}

// Three checks together prove the list complete: each entry is a command, none comes twice (insert
// reports a repeat with false), and the number of different codes equals the command count.
// Without the last one a missing command would go unnoticed.
TEST(PhoneTables, ConfirmationOrderNamesEveryCommandOnce)
{
    std::set<int> seen;
    for (int nCode : schema::kConfirmationOrder) {
        EXPECT_TRUE(schema::IsCommand(nCode)) << nCode;
        EXPECT_TRUE(seen.insert(nCode).second) << nCode;
    }
    EXPECT_EQ(seen.size(), schema::kCommandCount);
}

// The codes 0 and 5, on either side of the known states, have no name and are not finished. Of the
// named states only "queued" is still open; "failed" counts as finished just as "sent" does.
TEST(PhoneTables, ProcessStates)
{
    struct Case {
        int nProcess;
        const char* pszName;
        bool bFinished;
    };
    const Case cases[] = {
        {0, "", false},         {1, "queued", false}, {2, "sent", true},
        {3, "confirmed", true}, {4, "failed", true},  {5, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nProcess);
        EXPECT_STREQ(schema::ProcessName(c.nProcess), c.pszName);
        EXPECT_EQ(schema::IsFinished(c.nProcess), c.bFinished);
    }
}

// Positions count from 0, and -1 means not found, which includes null and empty text. The whole
// text must match: "O", "OOOO" and "VCI " with its trailing blank are all refused. Ignoring case
// turns "oci" from -1 into 5.
TEST(PhoneTables, RoomStatusPositions)
{
    struct Case {
        const char* pszText;
        bool bIgnoreCase;
        int nPosition;
    };
    const Case cases[] = {
        {"OOO", false, 0},  {"VCI", false, 1}, {"ODP", false, 8},   {"A", false, 9},
        {"oci", false, -1}, {"oci", true, 5},  {"a", true, 9},      {"O", true, -1},  // only begins a code
        {"OOOO", true, -1}, {"", true, -1},    {"VCI ", false, -1}, {nullptr, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText ? c.pszText : "(null)");
        EXPECT_EQ(schema::RoomStatusPosition(c.pszText, c.bIgnoreCase), c.nPosition);
    }
    // This also proves that the look-up can run at compile time.
    static_assert(schema::RoomStatusPosition("OCI") == 5);
}

TEST(PhoneTables, RoomStatusCodesCarryTheirLetters)
{
    // The letters say occupancy (V/O), cleanliness (C/D) and inspection (I/P).
    for (const schema::RoomStatusInfo& info : schema::kRoomStatusCodes) {
        SCOPED_TRACE(info.pszCode);
        EXPECT_NE(*info.pszEnglish, '\0');
        EXPECT_NE(*info.pszChinese, '\0');
        // Codes without the three-letter scheme must have no occupancy. OOO needs its own test,
        // because its length is 3 and its first letter would otherwise read as occupied.
        if (std::strlen(info.pszCode) != 3 || std::strcmp(info.pszCode, "OOO") == 0) {
            EXPECT_EQ(info.occupancy, schema::Occupancy::none);
            continue;
        }
        // For example, VCI must be vacant, clean and inspected, and ODP occupied, neither clean
        // nor inspected.
        EXPECT_EQ(info.occupancy, info.pszCode[0] == 'V' ? schema::Occupancy::vacant : schema::Occupancy::occupied);
        EXPECT_EQ(info.bClean, info.pszCode[1] == 'C');
        EXPECT_EQ(info.bInspected, info.pszCode[2] == 'I');
    }
}

// Both ends of the range are included: 1971 and 2037 pass, their outer neighbours 1970 and 2038 do
// not.
TEST(PhoneTables, WakeupYears)
{
    const std::pair<int, bool> cases[] = {{1970, false}, {1971, true},  {2026, true},
                                          {2037, true},  {2038, false}, {0, false}};
    for (const auto& [nYear, bAccepted] : cases)
        EXPECT_EQ(schema::WakeupYearAccepted(nYear), bAccepted) << nYear;
}

TEST(PhoneTables, TablesAreWellFormed)
{
    // Shared by both loops below, so a table name may occur only once across the two lists.
    std::set<std::string> names;
    auto check = [&](const schema::Table& table) {
        SCOPED_TRACE(table.pszName);
        EXPECT_TRUE(names.insert(table.pszName).second);
        EXPECT_EQ(std::string(table.pszSqlName), std::string("[dbo].[") + table.pszName + "]");
        // New for each table: two tables may use the same column name, as the queue and its
        // archive do.
        std::set<std::string> columns;
        for (size_t i = 0; i < table.nColumns; ++i) {
            const schema::Column& column = table.pColumns[i];
            EXPECT_TRUE(columns.insert(column.pszName).second) << column.pszName;
            // Comparing the two conditions checks both directions: a text column needs a length
            // above 0, and a column of another type must not have one.
            EXPECT_EQ(column.nLength > 0, column.type == schema::ColumnType::text) << column.pszName;
        }
    };
    for (const schema::Table* pTable : schema::kDeskTables)
        check(*pTable);
    for (const schema::Table* pTable : schema::kOutcomeTables)
        check(*pTable);

    // The archive keeps the queue's columns, in the queue's order.
    const schema::Table& queue = schema::phoneCtrl::kTable;
    const schema::Table& archive = schema::phoneCtrlArchive::kTable;
    // This must stop the test on a mismatch, since the loop uses the queue's count to index the
    // archive's columns too.
    ASSERT_EQ(archive.nColumns, queue.nColumns);
    for (size_t i = 0; i < queue.nColumns; ++i)
        EXPECT_STREQ(archive.pColumns[i].pszName, queue.pColumns[i].pszName);
}

// The items of the room-status list in the resource script's list data, in
// their order, decoded from the script's escapes.
std::vector<std::string> ResourceRoomStatusItems()
{
    std::ifstream in(QUENBY_RC);
    // A function that returns a value cannot use ASSERT_TRUE; after a failed open the test goes on
    // with an empty list.
    EXPECT_TRUE(in) << QUENBY_RC;
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    // Group 1 is the stored length, group 2 the text up to the backslash and 0 written before the
    // closing quote. For OOO the length must be 4, for A it must be 2.
    const std::regex item(R"re(IDC_COMBO_ROOMSTATUS\s*,\s*0x403\s*,\s*(\d+)L\s*,\s*"([^"]*)\\0")re");
    std::vector<std::string> items;
    // The iterator points into script, which therefore has to be a named string that outlives the
    // loop.
    for (auto it = std::sregex_iterator(script.begin(), script.end(), item); it != std::sregex_iterator(); ++it) {
        const std::string code = (*it)[2];
        // The long is the text's length with its terminating zero.
        EXPECT_EQ(std::stoul((*it)[1]), code.size() + 1) << code;
        items.push_back(code);
    }
    return items;
}

// Whole lists are compared, so a missing, extra or misplaced item fails, and so does a script in
// which the pattern finds nothing.
TEST(PhoneTables, ResourceScriptListsTheRoomStatusCodesInOrder)
{
    std::vector<std::string> expected;
    for (const schema::RoomStatusInfo& info : schema::kRoomStatusCodes)
        expected.push_back(info.pszCode);
    EXPECT_EQ(ResourceRoomStatusItems(), expected);
}

}  // namespace
