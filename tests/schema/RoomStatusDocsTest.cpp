// The room-status table that docs/queue.md and phonedb(1) give the hotel's
// staff: the schema's ten codes, in the schema's order, with its meanings in
// English and Chinese, so that the pages cannot drift from what the dialog
// and the controller use.
#include <schema/PhoneTables.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace schema = tolvane::schema;

namespace {

struct Row {
    std::string position, code, english, chinese;
};

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The rows of a table, each line matched by pattern's four groups.
std::vector<Row> Rows(const std::string& text, const std::regex& pattern)
{
    std::vector<Row> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, pattern))
            rows.push_back({m[1], m[2], m[3], m[4]});
    }
    return rows;
}

void ExpectTheSchemasCodes(const std::vector<Row>& rows)
{
    ASSERT_EQ(rows.size(), schema::kRoomStatusCount);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const schema::RoomStatusInfo& info = schema::kRoomStatusCodes[i];
        SCOPED_TRACE(info.pszCode);
        EXPECT_EQ(rows[i].position, std::to_string(i));
        EXPECT_EQ(rows[i].code, info.pszCode);
        EXPECT_EQ(rows[i].english, info.pszEnglish);
        EXPECT_EQ(rows[i].chinese, info.pszChinese);
    }
}

TEST(RoomStatusDocs, QueuePageListsTheSchemasCodes)
{
    // | 0 | `OOO` | out of order | 维修房 |
    ExpectTheSchemasCodes(Rows(ReadFile(QUEUE_MD), std::regex(R"(\| (\d+) \| `([A-Z]+)` \| ([^|]+) \| ([^|]+) \|)")));
}

TEST(RoomStatusDocs, ManPageListsTheSchemasCodes)
{
    // .IP "0  OOO" 8
    // out of order; 维修房
    std::string page = ReadFile(PHONEDB_MAN);
    const std::size_t start = page.find(".SH ROOM-STATUS CODES");
    ASSERT_NE(start, std::string::npos);
    page = page.substr(start, page.find("\n.SH ", start + 1) - start);
    page = std::regex_replace(page, std::regex(R"(\\\(aq)"), "'");
    page = std::regex_replace(page, std::regex("\n([^.])"), " $1");  // each entry on one line
    ExpectTheSchemasCodes(Rows(page, std::regex(R"re(\.IP "(\d+)  ([A-Z]+)" 8 ([^;]+); (.+))re")));
}

}  // namespace
