// The record-set layer and the three record classes, one set of test bodies
// run once per engine: SQLite, PostgreSQL and MariaDB.

#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/db/Engines.h"
#include "tests/db/TestSets.h"

#include <afx/core/Trace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using tolvane::test::Engine;
using tolvane::test::TestDatabase;

namespace tolvane::test {
// Names the engine in gtest's messages.
void PrintTo(Engine engine, std::ostream* os)
{
    *os << EngineName(engine);
}
} // namespace tolvane::test

// The MariaDB case breaks out to the last return, so every path returns a value. With no default
// label, a compiler can still warn when a new engine is missing from the switch.
const EngineTraits& TraitsOf(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return SqliteTraits();
    case Engine::PostgreSQL: return PostgresTraits();
    case Engine::MariaDB: break;
    }
    return MariaDbTraits();
}

namespace {

// Each test runs once per engine on a test database and connection made for it alone, so tests may
// count rows, drop tables or rely on empty ones. The SQL in the tests is written with [dbo] and
// bracketed names, and the layer translates it for the engine in use.
class RecordSetTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_tdb = tolvane::test::CreateTestDatabase(GetParam());
        m_db.OpenEx(m_tdb.connect.c_str());
    }

    const EngineTraits& Traits() const { return TraitsOf(GetParam()); }

    void Exec(const char* sql, const CStringArray& params = CStringArray()) { m_db.ExecuteSQL(sql, params); }

    // Only the key is given, so the other text and date columns stay NULL, which the NULL test
    // relies on. The key travels as a bound value, so quotes, backslashes and percent signs in it
    // need no escaping.
    void AddRoom(const CString& maincode)
    {
        Exec("INSERT INTO [dbo].[phoneRoom] ([Maincode]) VALUES (?)", CStringArray{maincode});
    }

    // The room set's extension numbers, in the order the set gives them.
    static std::vector<CString> Walk(CPhRoomSet& rs)
    {
        std::vector<CString> seen;
        // Starts at the row the set stands on and leaves the set at its end. A caller that wants
        // the rows again has to run Requery first.
        for (; !rs.IsEOF(); rs.MoveNext())
            seen.push_back(rs.m_Maincode);
        return seen;
    }

    // Counts through a set of its own, so the answer comes from the database and the set under
    // test keeps its row and fields.
    long CountCtlRows()
    {
        CPhCtlSet ctl(&m_db);
        ctl.Open(CRecordset::snapshot);
        return ctl.GetRecordCount();
    }

    // The columns are wider than the fields that read them: INTEGER against a byte, TEXT against a
    // text of at most 255 characters. This lets a test store values that the set has to refuse.
    void CreateLooseTable()
    {
        Exec("CREATE TABLE [dbo].[looseGrade] ([phoneGrade] INTEGER, [Description] TEXT)");
    }

    // Declared before m_db and so destroyed after it: the connection object goes first, then the
    // database it was opened on.
    TestDatabase m_tdb;
    CDatabase m_db;
};

// gtest accepts only letters, digits and underscores in these names, so EngineName must not return
// anything else.
std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info)
{
    return tolvane::test::EngineName(info.param);
}

// ---------------------------------------------------------------- statements

TEST_P(RecordSetTest, EachClassRunsItsStatementForTheEngine)
{
    EXPECT_EQ(m_db.GetDBMSName(), Traits().dbmsName);

    CPhRoomSet room(&m_db);
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    EXPECT_EQ(room.GetSQL(), Traits().roomSelectSorted);
    // A changed filter takes effect at the next Requery; the set need not be closed. The expected
    // statement still shows the question mark, because 8101 is bound and never written into the
    // text.
    room.m_strFilter = "maincode = ?";
    room.m_strFilterValues.Add("8101");
    room.Requery();
    EXPECT_EQ(room.GetSQL(), Traits().roomSelectFiltered);

    CPhLevel grade(&m_db);
    grade.m_strSort = "phoneGrade";
    grade.Open(CRecordset::snapshot);
    EXPECT_EQ(grade.GetSQL(), Traits().gradeSelectSorted);

    CPhCtlSet ctl(&m_db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot);
    EXPECT_EQ(ctl.GetSQL(), Traits().ctlSelectSorted);
    ctl.AddNew();
    ctl.m_maincode = "8101";
    // After Update, GetSQL gives the INSERT instead of the SELECT that opened the set. Only
    // m_maincode was filled in, yet the statement names all nine bound columns. serialNo is not
    // among them, although the set sorts by it.
    ctl.Update();
    EXPECT_EQ(ctl.GetSQL(), Traits().ctlInsert);
}

TEST_P(RecordSetTest, EveryBoundColumnLandsInItsOwnField)
{
    // The byte columns hold 1 to 7, each number once, and the texts and dates differ too. Two
    // bindings that were swapped would therefore show up as a wrong value in both fields.
    Exec("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], "
         "[DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) "
         "VALUES ('8101', '101', 1, 2, 3, 'k3y', 4, 5, 6, '2024-05-06 07:08:09', 'VCI', 7, '2023-12-31 23:59:58')");
    Exec("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (9, '9 - 测试')");

    CPhRoomSet room(&m_db);
    room.Open(CRecordset::snapshot);
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(room.m_Maincode, "8101");
    EXPECT_EQ(room.m_Room, "101");
    EXPECT_EQ(room.m_CheckStatus, 1);
    EXPECT_EQ(room.m_GradeStatus, 2);
    EXPECT_EQ(room.m_KeyStatus, 3);
    EXPECT_EQ(room.m_Keyword, "k3y");
    EXPECT_EQ(room.m_DNDStatus, 4);
    EXPECT_EQ(room.m_MWStatus, 5);
    EXPECT_EQ(room.m_WakeupStatus, 6);
    EXPECT_EQ(room.m_WakeupTime, CTime(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(room.m_RoomStatus, "VCI");
    EXPECT_EQ(room.m_InRoom, 7);
    EXPECT_EQ(room.m_DateTime, CTime(2023, 12, 31, 23, 59, 58));
    room.MoveNext();
    EXPECT_TRUE(room.IsEOF());

    CPhLevel grade(&m_db);
    grade.Open(CRecordset::snapshot);
    ASSERT_FALSE(grade.IsEOF());
    EXPECT_EQ(grade.m_phoneGrade, 9);
    EXPECT_EQ(grade.m_Description, "9 - 测试");
}

TEST_P(RecordSetTest, EmptyResultIsBothEndsAndMovingOnIsRefused)
{
    // Opening on no rows succeeds. The set is then at both ends at once and its fields keep their
    // empty values, so a caller must look at IsEOF before using them.
    CPhRoomSet room(&m_db);
    room.Open(CRecordset::snapshot);
    EXPECT_TRUE(room.IsOpen());
    EXPECT_TRUE(room.IsEOF());
    EXPECT_TRUE(room.IsBOF());
    EXPECT_EQ(room.m_Maincode, "");
    try {
        // Stepping off the last row is allowed and leads to the end; a further step from there is
        // an error with state 24000. Loops therefore test IsEOF before each MoveNext.
        room.MoveNext();
        FAIL() << "MoveNext past the end";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.m_strSqlState, "24000");
    }
    room.Close();
    EXPECT_FALSE(room.IsOpen());
}

// Each piece tries one rule of the translator: a name with a space, the dbo qualifier, brackets
// inside a literal, a name in double quotes, a doubled quote, and a backslash just before a
// closing quote. In C++ the two backslashes stand for one. The three `translated` texts in the
// engine files mirror this string, so a change here needs a change in each of them.
const char* const kTranslateInput =
    "SELECT [Maincode], [Room Name] FROM [dbo].[phoneRoom] WHERE [Room] = '[dbo].[x]' AND \"Keyword\" = 'it''s [y]' "
    "AND [RoomStatus] = 'a\\' OR [InRoom] = 1";

TEST_P(RecordSetTest, BracketsAreTranslatedOnlyOutsideLiterals)
{
    EXPECT_EQ(m_db.TranslateSQL(kTranslateInput), Traits().translated);

    // The engine itself agrees: a literal that looks like names is compared as text.
    Exec("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room]) VALUES ('8101', '[dbo].[x]')");
    // This room has a NULL Room, so it must not match. The filter below has brackets both as a
    // name and inside a literal, and only the first may be translated.
    AddRoom("8102");
    CPhRoomSet room(&m_db);
    room.m_strFilter = "[Room] = '[dbo].[x]'";
    room.Open(CRecordset::snapshot);
    EXPECT_EQ(Walk(room), std::vector<CString>{"8101"});
}

TEST_P(RecordSetTest, OpenTakesATableOrAWholeQuery)
{
    for (const char* sql : {"INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (1, 'one')",
                            "INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (2, 'two')"})
        Exec(sql);
    // A whole SELECT replaces the set's own statement. Of the two grades only the second is above
    // 1, so one row comes back, and its values are in the fields right after Open.
    CPhLevel query(&m_db);
    query.Open(CRecordset::snapshot, "SELECT [phoneGrade], [Description] FROM [dbo].[phoneGrade] WHERE [phoneGrade] > 1");
    EXPECT_EQ(query.GetRecordCount(), 1);
    EXPECT_EQ(query.m_Description, "two");
    EXPECT_FALSE(query.CanAppend()) << "rows are added to tables, not to queries";
    EXPECT_THROW(query.AddNew(), CDBException);

    CPhLevel table(&m_db);
    // Given only a table name, the set builds the statement itself and applies its sort, so the
    // row numbered 1 comes first.
    table.m_strSort = "phoneGrade";
    table.Open(CRecordset::snapshot, "[dbo].[phoneGrade]");
    EXPECT_EQ(table.GetRecordCount(), 2);
    EXPECT_EQ(table.m_Description, "one");
    EXPECT_TRUE(table.CanAppend());
}

// ---------------------------------------------------------------- sort and filter

TEST_P(RecordSetTest, SortOrdersTheRows)
{
    // Inserted out of order, so rows returned in insertion order cannot pass for sorted ones. The
    // codes all have four digits, which makes text order and number order the same.
    for (const char* code : {"8203", "8101", "8110", "8102"})
        AddRoom(code);
    CPhRoomSet room(&m_db);
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    EXPECT_FALSE(room.IsBOF());
    EXPECT_EQ(Walk(room), (std::vector<CString>{"8101", "8102", "8110", "8203"}));
    EXPECT_TRUE(room.IsEOF());
}

TEST_P(RecordSetTest, FilterValueMatchesExactlyItselfAfterEachRequery)
{
    // Values whose characters mean something to SQL text or to LIKE, and
    // neighbours they would match if they were spliced or escaped wrongly.
    const std::vector<CString> tricky = {"8'01", "8\\01", "8%01", "房间8101", "' OR '1'='1", "8\\'01", ""};
    // The decoys are what a mistake would hit. If 8%01 were used as a LIKE pattern it would also
    // find 801, 8_01 and 8x01; a quote doubled twice would find 8''01, and a backslash doubled by
    // mistake would find the key with two.
    const std::vector<CString> decoys = {"8101", "8''01", "801", "8\\\\01", "8_01", "8x01", "房间", "%", "8\\", "x"};
    // The empty value is not stored as a room. Its turn in the loop below shows that filtering by
    // empty text finds nothing, rather than switching the filter off.
    for (const CString& v : tricky)
        if (!v.IsEmpty())
            AddRoom(v);
    for (const CString& v : decoys)
        AddRoom(v);

    CPhRoomSet room(&m_db);
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    // Seven tricky values less the empty one, plus ten decoys: 16 rows, so the unfiltered set sees
    // every neighbour that the filter must leave out.
    EXPECT_EQ(room.GetRecordCount(), static_cast<long>(tricky.size() - 1 + decoys.size()));
    room.m_strFilter = "maincode = ?";
    for (const CString& value : tricky) {
        SCOPED_TRACE(value.GetString());
        // The list belongs to the caller and keeps its values from one query to the next, so it is
        // emptied to leave exactly one value for the one marker.
        room.m_strFilterValues.RemoveAll();
        room.m_strFilterValues.Add(value);
        room.Requery();
        // A value spliced in as a literal would be followed by a closing quote, so that pair is
        // what the search looks for. For the empty value it becomes a search for a single quote,
        // which the statement has no reason to contain.
        EXPECT_EQ(room.GetSQL().str().find(value.str() + "'"), std::string::npos) << "the value reached the SQL text";
        if (value.IsEmpty()) {
            EXPECT_TRUE(room.IsEOF()) << "no extension is empty";
            continue;
        }
        EXPECT_EQ(Walk(room), std::vector<CString>{value});
    }
}

TEST_P(RecordSetTest, FilterMarkersMustMatchTheValues)
{
    AddRoom("8101");
    CPhRoomSet room(&m_db);
    room.Open(CRecordset::snapshot);
    room.m_strFilter = "maincode = ?";
    try {
        // The filter has one marker and the list is still empty, which is refused with state
        // 07002.
        room.Requery();
        FAIL() << "a marker without a value";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.m_strSqlState, "07002");
    }
    // The set stood on 8101 before the failed Requery. It stays open but has no row now, so old
    // values cannot be taken for the result of the new filter.
    EXPECT_TRUE(room.IsOpen());
    EXPECT_TRUE(room.IsEOF());
    // Adding the missing value and running Requery again is enough to recover; no Close and Open
    // are needed.
    room.m_strFilterValues.Add("8101");
    room.Requery();
    EXPECT_EQ(Walk(room), std::vector<CString>{"8101"});
}

TEST_P(RecordSetTest, FailedRequeryLeavesTheSetOpenWithoutARow)
{
    AddRoom("8101");
    CPhRoomSet room(&m_db);
    room.Open(CRecordset::snapshot);
    ASSERT_FALSE(room.IsEOF());
    // The number of markers and values agrees this time, so the failure comes from the database
    // itself, and its message has to reach the caller with the column's name in it.
    room.m_strFilter = "nosuchcolumn = ?";
    room.m_strFilterValues.Add("8101");
    try {
        room.Requery();
        FAIL() << "the filter names a missing column";
    } catch (const CDBException& e) {
        EXPECT_FALSE(e.m_strError.IsEmpty());
        EXPECT_NE(e.m_strError.str().find("nosuchcolumn"), std::string::npos) << e.m_strError;
    }
    EXPECT_TRUE(room.IsOpen());
    EXPECT_TRUE(room.IsEOF());
    // Only the filter text is put right. The value added for the failed query is still in the list
    // and serves this one.
    room.m_strFilter = "maincode = ?";
    room.Requery();
    EXPECT_EQ(Walk(room), std::vector<CString>{"8101"});
}

TEST_P(RecordSetTest, RowsCrossingFetchBlocksArriveOnceInOrder)
{
    // One transaction around the 600 inserts spares a commit for each of them. The keys go in from
    // 00599 down to 00000, so only the sort can bring them back in rising order.
    m_db.BeginTrans();
    for (int i = 0; i < 600; ++i)
        AddRoom(CString::FormatV("%05d", 599 - i));
    m_db.CommitTrans();
    // The sizes put the block ends in different places. With 1 every row is a block; 7 gives 85
    // full blocks and a last one of 5 rows; 256 gives two full blocks and one of 88; 1000 holds
    // all rows at once.
    for (DWORD rowset : {1u, 7u, 256u, 1000u}) {
        SCOPED_TRACE(rowset);
        CPhRoomSet room(&m_db);
        room.SetRowsetSize(rowset);
        room.m_strSort = "maincode";
        room.Open(CRecordset::snapshot);
        // Counting must not move the set: the walk that follows still has to start at 00000.
        EXPECT_EQ(room.GetRecordCount(), 600);
        int expected = 0;
        for (; !room.IsEOF(); room.MoveNext(), ++expected)
            ASSERT_EQ(room.m_Maincode, CString::FormatV("%05d", expected));
        EXPECT_EQ(expected, 600);
        // Run again, the set gives the same rows, walked without counting
        // them first, then counted half way, then from a second set open
        // on the same connection.
        CPhRoomSet other(&m_db);
        other.SetRowsetSize(rowset);
        other.m_strSort = "maincode";
        other.Open(CRecordset::snapshot);
        // Pass 0 walks without counting, pass 1 counts while standing on row 300, and pass 2 moves
        // both sets in turn. The other set is open and untouched during the first two passes, so
        // running this one again must not disturb its position or its rows.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            room.Requery();
            expected = 0;
            for (; !room.IsEOF(); room.MoveNext(), ++expected) {
                ASSERT_EQ(room.m_Maincode, CString::FormatV("%05d", expected));
                if (pass == 1 && expected == 300) {
                    // The count has to cover rows not yet walked, and the loop must then go on
                    // with row 301 as if nothing had been asked.
                    EXPECT_EQ(room.GetRecordCount(), 600);
                }
                if (pass == 2 && !other.IsEOF()) {
                    ASSERT_EQ(other.m_Maincode, CString::FormatV("%05d", expected));
                    other.MoveNext();
                }
            }
            EXPECT_EQ(expected, 600);
        }
        // It took one step for each of the 600 rows in pass 2, so it has just moved past its last
        // row.
        EXPECT_TRUE(other.IsEOF());
    }
}

// How often a set runs its query, counted from the layer's trace: a
// snapshot walked past its first block of 64 rows runs it once; a set opened
// appendOnly only prepares it, reads none of its table and keeps its fields
// as they were, and runs it once when it is walked after all.
TEST_P(RecordSetTest, QueryRunsOnceAndNotAtAllForASetThatOnlyAppends)
{
    m_db.BeginTrans();
    for (int i = 0; i < 200; ++i)
        AddRoom(CString::FormatV("%05d", 199 - i));
    m_db.CommitTrans();
    // One combination of open options and use, with the trace lines it must leave, in order. A set
    // that is not appendOnly runs its query in Open even when nobody walks it, because Open
    // already loads the first row.
    struct Case {
        DWORD dwOptions;
        bool bWalk;
        std::vector<std::pair<const char*, const char*>> runs;  // each trace line: its verb and its end
    };
    const std::vector<Case> cases = {
        {CRecordset::none, false, {{"runs", ""}}},
        {CRecordset::none, true, {{"runs", ""}}},
        {CRecordset::readOnly, true, {{"runs", ""}}},
        {CRecordset::appendOnly, false, {{"prepares", " (rows read when asked)"}}},
        {CRecordset::appendOnly, true, {{"prepares", " (rows read when asked)"}, {"runs", " (rows asked for)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "options " << c.dwOptions << (c.bWalk ? ", walked" : ""));
        // Made anew for each case and before Open, so the lines counted below belong to this set
        // alone.
        CTraceRecorder trace;
        CPhRoomSet room(&m_db);
        room.m_strSort = "maincode";
        room.m_Maincode = "before";
        room.Open(CRecordset::snapshot, nullptr, c.dwOptions);
        if (c.bWalk) {
            std::vector<CString> expected;
            for (int i = 0; i < 200; ++i)
                expected.push_back(CString::FormatV("%05d", i));
            // For the appendOnly set, the first IsEOF inside Walk is what asks for the rows and so
            // causes the single run.
            EXPECT_EQ(Walk(room), expected);
        } else {
            // An appendOnly set leaves the value put in before Open alone; the others have
            // overwritten it with the first row in sort order.
            EXPECT_EQ(room.m_Maincode, (c.dwOptions & CRecordset::appendOnly) ? "before" : "00000");
        }
        std::vector<CString> runs;
        // Looking backwards from position 0 can match only at the start of the text, so this is a
        // test for a prefix. Other lines that the layer traces are passed over.
        for (const CString& text : trace.Texts())
            if (text.str().rfind("record set runs ", 0) == 0 || text.str().rfind("record set prepares ", 0) == 0)
                runs.push_back(text);
        // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i], CString("record set ") + c.runs[i].first + " " + Traits().roomSelectSorted +
                                   c.runs[i].second + "\n");
    }
}

// The desk's command set: opened appendOnly on a queue that holds rows, it
// adds rows without reading any, and reads them all, its own new rows
// included, when asked. Rows read while a row is being added leave that
// row's values alone; the first row comes into the fields once it is in.
TEST_P(RecordSetTest, AppendOnlySetAddsRowsUnreadAndReadsThemWhenAsked)
{
    const CString full = Repeat("话", 255);
    Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [comment]) VALUES ('8101', 1, NULL)");
    Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [comment]) VALUES (?, 2, ?)",
         CStringArray{"房间8102", full});
    struct Added {
        const char* maincode;
        BYTE command;
        CString comment;
    };
    const std::vector<Added> added = {{"8103", 3, ""}, {"房间8104", 4, full}, {"8105", 5, "请勿打扰"}};

    CTraceRecorder trace;
    CPhCtlSet ctl(&m_db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot, nullptr, CRecordset::appendOnly);
    // Counts only the lines for a query that ran; the line saying that it was prepared does not
    // count.
    auto runs = [&] {
        const auto texts = trace.Texts();
        return std::count_if(texts.begin(), texts.end(),
                             [](const CString& text) { return text.str().rfind("record set runs ", 0) == 0; });
    };
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(added[i].maincode);
        ctl.AddNew();
        ctl.m_maincode = added[i].maincode;
        ctl.m_command = added[i].command;
        ctl.m_comment = added[i].comment;
        if (i + 1 == added.size()) {
            // Asked about its rows in the middle of adding one: they are
            // read, and the new row's values stay in the fields.
            EXPECT_EQ(runs(), 0);
            // IsEOF cannot be answered without rows, so this call runs the query, and the count
            // goes from 0 to 1. It must not load the first row into the fields yet, since they
            // hold the row being added.
            EXPECT_FALSE(ctl.IsEOF());
            EXPECT_EQ(runs(), 1);
            EXPECT_EQ(ctl.m_maincode, added[i].maincode);
        }
        EXPECT_TRUE(ctl.Update());
    }
    // Inserted as added; the set stands on the first row of what it read.
    EXPECT_EQ(ctl.m_maincode, "8101");
    EXPECT_EQ(ctl.m_command, 1);
    // Two rows were inserted by SQL and two by Update before the rows were read, which makes 4.
    // The fifth went in afterwards and shows only after Requery.
    EXPECT_EQ(ctl.GetRecordCount(), 4);  // read before the last row went in
    EXPECT_EQ(runs(), 1);

    // On an appendOnly set Requery only puts the reading off again: the number of runs stays at 1
    // until the loop below first asks for IsEOF, and is 2 afterwards.
    ctl.Requery();
    EXPECT_EQ(runs(), 1);
    std::vector<std::pair<CString, int>> seen;
    std::vector<CString> comments;
    for (; !ctl.IsEOF(); ctl.MoveNext()) {
        seen.emplace_back(ctl.m_maincode, ctl.m_command);
        comments.push_back(ctl.m_comment);
    }
    EXPECT_EQ(runs(), 2);
    const std::vector<std::pair<CString, int>> expected = {
        {"8101", 1}, {"房间8102", 2}, {"8103", 3}, {"房间8104", 4}, {"8105", 5}};
    EXPECT_EQ(seen, expected);
    // The first comment was stored as NULL and the third as empty text; both read back as an empty
    // string.
    EXPECT_EQ(comments, (std::vector<CString>{"", full, "", full, "请勿打扰"}));
}

// Empty texts, NULLs and full 255-character texts, in the first row, the
// last row, alone, and in the first, a middle and the last column. A result
// whose first text is empty once made the row store read a chunk it had not
// made yet.
TEST_P(RecordSetTest, EmptyNullAndFullTextsReadBackInEveryPosition)
{
    const std::string kNullText = "\x01NULL";  // marks a NULL in the cases below
    const std::string full = Repeat("话", 255).str();
    const std::string fullAscii = Repeat("x", 255).str();
    struct Case {
        const char* what;
        std::vector<std::string> values;  // one row each, in serialNo order
    };
    std::vector<Case> cases = {
        {"empty alone", {""}},
        {"NULL alone", {kNullText}},
        {"full alone", {full}},
        {"empty first", {"", "8101", "8102"}},
        {"NULL then empty first", {kNullText, "", "8101"}},
        {"full first, then empty and NULL", {full, "", kNullText}},
        {"empty last", {"8101", "8102", ""}},
        {"NULL last", {"8101", kNullText}},
        {"full last", {"", fullAscii, full}},
        {"only empties and NULLs", {"", kNullText, "", "", kNullText}},
    };
    // Full texts across many text chunks, with empties between them.
    Case many{"full and empty, 240 rows", {}};
    // The remainder by 3 picks empty, full or NULL in turn, so 80 of the 240 rows are full. At 765
    // bytes each, in three columns, that is 183,600 bytes of text.
    for (int i = 0; i < 240; ++i)
        many.values.push_back(i % 3 == 0 ? "" : i % 3 == 1 ? full : kNullText);
    cases.push_back(many);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM [dbo].[phoneCtrl]");
        Exec("DELETE FROM [dbo].[phoneGrade]");
        m_db.BeginTrans();
        int grade = 0;
        for (const std::string& v : c.values) {
            // Numbered from 1 within each case. The longest case has 240 rows, which keeps the
            // number within the 255 that a byte field can hold.
            ++grade;
            if (v == kNullText) {
                // NULL has to be written into the statement, because an empty string bound to a
                // marker is stored as empty text.
                Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [comment], [reserve2]) VALUES (NULL, NULL, NULL)");
                Exec(CString::FormatV("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (%d, NULL)",
                                      grade));
            } else {
                Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [comment], [reserve2]) VALUES (?, ?, ?)",
                     CStringArray{v.c_str(), v.c_str(), v.c_str()});
                Exec(CString::FormatV("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (%d, ?)",
                                      grade),
                     CStringArray{v.c_str()});
            }
        }
        m_db.CommitTrans();
        // A text field cannot show the difference between NULL and empty, so both are expected as
        // an empty string.
        auto expected = [&](size_t i) { return c.values[i] == kNullText ? std::string() : c.values[i]; };

        CPhCtlSet ctl(&m_db);  // text in the first, a middle and the last column
        ctl.m_strSort = "serialNo";
        ctl.Open(CRecordset::snapshot);
        EXPECT_EQ(ctl.GetRecordCount(), static_cast<long>(c.values.size()));
        size_t i = 0;
        for (; !ctl.IsEOF(); ctl.MoveNext(), ++i) {
            // Stops before a surplus row could index past the values. Missing rows are caught by
            // the count after the loop.
            ASSERT_LT(i, c.values.size());
            ASSERT_EQ(ctl.m_maincode.str(), expected(i)) << "row " << i;
            ASSERT_EQ(ctl.m_comment.str(), expected(i)) << "row " << i;
            ASSERT_EQ(ctl.m_reserve2.str(), expected(i)) << "row " << i;
            // Never written, so it is NULL in every row. It lies between filled columns, where
            // text that slipped over from a neighbour would show.
            ASSERT_EQ(ctl.m_toMaincode.str(), "") << "row " << i;
        }
        EXPECT_EQ(i, c.values.size());

        CPhLevel level(&m_db);  // a text after a byte, in a set of two columns
        level.m_strSort = "phoneGrade";
        level.Open(CRecordset::snapshot);
        for (i = 0; !level.IsEOF(); level.MoveNext(), ++i) {
            ASSERT_LT(i, c.values.size());
            ASSERT_EQ(level.m_phoneGrade, i + 1);
            ASSERT_EQ(level.m_Description.str(), expected(i)) << "row " << i;
        }
        EXPECT_EQ(i, c.values.size());
    }
}

// ---------------------------------------------------------------- adding rows

TEST_P(RecordSetTest, AddedRowsReadBackByteForByte)
{
    struct Row {
        const char* maincode;
        BYTE command, process, newStatus;
        const char* comment;
        const char* op;
    };
    // The rows take the bytes to 0 and 255, and the texts through quotes, a backslash, a tab, a
    // trailing space, and characters of three and four bytes in UTF-8.
    const std::vector<Row> rows = {
        {"8101", 4, 1, 0, "05-06-2024 07:08:09", "张三"},
        {"房间8102", 12, 1, 5, "", "李四"},
        {"8'1\\03%", 255, 1, 255, "请勿打扰 \t'\"\\%_ ", "O'Brien"},
        {"8104", 0, 0, 0, "𠀀𠀁 ext-B", ""},
    };
    CPhCtlSet ctl(&m_db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot);
    for (const Row& r : rows) {
        // Values put here on purpose: AddNew must clear them, and Update must put them back.
        // Without them, empty fields before and after would prove neither.
        ctl.m_maincode = "junk";
        ctl.m_command = 99;
        ctl.AddNew();
        // AddNew starts from an empty row.
        EXPECT_EQ(ctl.m_maincode, "");
        EXPECT_EQ(ctl.m_command, 0);
        ctl.m_maincode = r.maincode;
        ctl.m_command = r.command;
        ctl.m_process = r.process;
        ctl.m_newStatus = r.newStatus;
        ctl.m_comment = r.comment;
        ctl.m_operator = r.op;
        EXPECT_TRUE(ctl.Update());
        // Update gives the fields back what they held before AddNew.
        EXPECT_EQ(ctl.m_maincode, "junk");
        EXPECT_EQ(ctl.m_command, 99);
    }
    // The set was opened before these rows existed, so it has to run its query again to see them.
    ctl.Requery();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.maincode);
        ASSERT_FALSE(ctl.IsEOF());
        EXPECT_EQ(ctl.m_maincode.str(), r.maincode);
        EXPECT_EQ(ctl.m_command, r.command);
        EXPECT_EQ(ctl.m_process, r.process);
        EXPECT_EQ(ctl.m_newStatus, r.newStatus);
        EXPECT_EQ(ctl.m_comment.str(), r.comment);
        EXPECT_EQ(ctl.m_operator.str(), r.op);
        // These three fields were never filled in after AddNew, so they were sent as the empty
        // values it gave them.
        EXPECT_EQ(ctl.m_toMaincode, "");
        EXPECT_EQ(ctl.m_reserve1, "");
        EXPECT_EQ(ctl.m_reserve2, "");
        ctl.MoveNext();
    }
    EXPECT_TRUE(ctl.IsEOF());

    // Empty text is stored as empty text, not as NULL: it equals ''.
    CPhCtlSet empties(&m_db);
    // In SQL a comparison with NULL is never true, so a row with NULL in just one of these columns
    // would drop out and the count would fall below the four rows added.
    empties.m_strFilter = "toMaincode = ? AND reserve1 = ? AND reserve2 = ?";
    empties.m_strFilterValues = CStringArray{"", "", ""};
    empties.Open(CRecordset::snapshot);
    EXPECT_EQ(empties.GetRecordCount(), static_cast<long>(rows.size()));
}

// A key another program stored with a zero byte inside ("80\0 1") is read,
// filtered and added whole where the server holds it (SQLite, MariaDB), next
// to the "80" it must never stand for; PostgreSQL cannot hold it, and the
// layer refuses it there with a message instead of letting the driver cut
// the bound value to "80".
TEST_P(RecordSetTest, AKeyWithAZeroByteIsReadFilteredAndAddedWholeOrRefused)
{
    // The length is given because a plain C string would end at the zero byte and leave just "80".
    // The five bytes are 8, 0, zero, space and 1.
    const CString zero(std::string("80\0 1", 5));
    AddRoom("80");
    AddRoom("80 1");
    // A value can reach the driver in three ways: as a parameter of a statement, as a filter
    // value, and as a field of an added row. Each has to be refused here, and the message writes
    // the zero byte as \x00 so that it can be read.
    if (GetParam() == Engine::PostgreSQL) {
        try {
            AddRoom(zero);
            ADD_FAILURE() << "a text with a zero byte was sent";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, "22021");
            EXPECT_NE(e.m_strError.str().find("80\\x00 1"), std::string::npos) << e.m_strError;
        }
        CPhRoomSet room(&m_db);
        room.m_strFilter = "maincode = ?";
        room.m_strFilterValues = CStringArray{zero};
        EXPECT_THROW(room.Open(CRecordset::snapshot), CDBException) << "never filtered as 80";
        CPhCtlSet ctl(&m_db);
        ctl.Open(CRecordset::snapshot);
        ctl.AddNew();
        ctl.m_maincode = zero;
        EXPECT_THROW(ctl.Update(), CDBException);
        // The refused Update must not have left a shortened row behind.
        EXPECT_EQ(CountCtlRows(), 0);
        return;
    }
    AddRoom(zero);

    CPhRoomSet room(&m_db);
    room.SetExactText("[Maincode]");
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    std::vector<CString> all = Walk(room);
    // Where a zero byte sorts depends on the engine's collation, so the test sorts the keys
    // itself. In byte order "80" comes first as the shorter one, then the key with the zero byte,
    // then the one with the space.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<CString>{"80", zero, "80 1"}));
    room.m_strFilter = "maincode = ?";
    // Asked for in both directions: the long key must not find "80", and "80" must not find the
    // long key.
    for (const CString& key : {zero, CString("80")}) {
        SCOPED_TRACE(key.GetByteLength());
        room.m_strFilterValues = CStringArray{key};
        room.Requery();
        EXPECT_EQ(Walk(room), std::vector<CString>{key});
    }

    CPhCtlSet ctl(&m_db);
    ctl.SetExactText("[maincode]");
    ctl.Open(CRecordset::snapshot);
    ctl.AddNew();
    ctl.m_maincode = zero;
    ctl.m_comment = "VIP";
    EXPECT_TRUE(ctl.Update());
    // Opened on an empty table, so the added row is there only after the query has run again. The
    // key must have passed whole through both the insert and the read.
    ctl.Requery();
    ASSERT_FALSE(ctl.IsEOF());
    EXPECT_EQ(ctl.m_maincode, zero);
}

TEST_P(RecordSetTest, TextLimitCountsCharactersOnEveryEngine)
{
    struct Case {
        const char* what;
        CString text;
        bool fits;
    };
    // The pairs tell characters from bytes. 255 four-byte characters take 1020 bytes and fit,
    // while 1020 ASCII letters take the same 1020 bytes and do not.
    const std::vector<Case> cases = {
        {"255 ASCII", Repeat("a", 255), true},
        {"256 ASCII", Repeat("a", 256), false},
        {"255 Chinese", Repeat("中", 255), true},
        {"256 Chinese", Repeat("中", 256), false},
        {"255 four-byte", Repeat("𠀀", 255), true},
        {"254 Chinese and one ASCII", Repeat("中", 254) + "a", true},
        {"1020 ASCII", Repeat("a", 1020), false},
    };
    CPhCtlSet ctl(&m_db);
    ctl.Open(CRecordset::snapshot);
    long stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctl.AddNew();
        ctl.m_maincode = "8101";
        ctl.m_comment = c.text;
        if (c.fits) {
            EXPECT_TRUE(ctl.Update());
            ++stored;
        } else {
            try {
                ctl.Update();
                ADD_FAILURE() << "a text over 255 characters was accepted";
            } catch (const CDBException& e) {
                EXPECT_EQ(e.m_strSqlState, "22001");
                EXPECT_NE(e.m_strError.str().find("[comment]"), std::string::npos) << e.m_strError;
            }
            // Gives up the refused row, so the next case begins with an AddNew of its own.
            ctl.CancelUpdate();
        }
        // Counted after each case through another set: it goes up by one for a text that fits and
        // stays where it was for a refused one.
        EXPECT_EQ(CountCtlRows(), stored) << "nothing is written for a refused row";
    }
    // What fitted reads back whole.
    CPhCtlSet back(&m_db);
    back.m_strSort = "serialNo";
    back.Open(CRecordset::snapshot);
    // Steps through the cases and the stored rows together. Refused cases are passed over without
    // moving the set, since they left no row.
    for (const Case& c : cases) {
        if (!c.fits)
            continue;
        ASSERT_FALSE(back.IsEOF());
        EXPECT_EQ(back.m_comment, c.text) << c.what;
        back.MoveNext();
    }
}

TEST_P(RecordSetTest, StoredTextOverTheLimitIsRefusedNotCut)
{
    CreateLooseTable();
    struct Case {
        const char* what;
        CString text;
        bool fits;
    };
    // 1020 bytes is the most that 255 characters can take in UTF-8. 256 Chinese characters are
    // only 768 bytes, so a check of the byte length alone would let them through; the characters
    // have to be counted.
    const std::vector<Case> cases = {
        {"255 Chinese", Repeat("中", 255), true},
        {"256 Chinese, within the byte buffer", Repeat("中", 256), false},
        {"1020 ASCII, within the byte buffer", Repeat("a", 1020), false},
        {"2000 ASCII, cut by the driver", Repeat("a", 2000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM [dbo].[looseGrade]");
        Exec("INSERT INTO [dbo].[looseGrade] ([phoneGrade], [Description]) VALUES (1, ?)", CStringArray{c.text});
        CLooseSet set(&m_db);
        if (c.fits) {
            set.Open(CRecordset::snapshot);
            EXPECT_EQ(set.m_Description, c.text);
            continue;
        }
        try {
            set.Open(CRecordset::snapshot);
            ADD_FAILURE() << "an over-long text was read";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, "22001");
            EXPECT_NE(e.m_strError.str().find("[Description]"), std::string::npos) << e.m_strError;
        }
        // Here the very first row is the bad one, so Open itself fails and leaves the set closed.
        // A failed Requery, by contrast, leaves the set open without a row.
        EXPECT_FALSE(set.IsOpen());
    }
}

TEST_P(RecordSetTest, StoredByteOutsideItsRangeIsReportedNotWrapped)
{
    CreateLooseTable();
    struct Case {
        long stored;
        bool fits;
    };
    // Cut down to one byte, 256 and 65536 would read as 0, -1 as 255 and 1000 as 232. Each looks
    // like a proper value, which is why the set has to report them.
    const std::vector<Case> cases = {{0, true}, {255, true}, {256, false}, {-1, false}, {1000, false}, {65536, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Exec("DELETE FROM [dbo].[looseGrade]");
        // A good row first, then the one under test: the set opens and the
        // bad value is met when the set moves onto it.
        Exec("INSERT INTO [dbo].[looseGrade] ([phoneGrade], [Description]) VALUES (7, 'first')");
        Exec("INSERT INTO [dbo].[looseGrade] ([phoneGrade], [Description]) VALUES (?, 'second')",
             CStringArray{CString::FormatV("%ld", c.stored)});
        CLooseSet set(&m_db);
        // "first" sorts before "second", so the good row is the one Open stands on.
        set.m_strSort = "Description";
        set.Open(CRecordset::snapshot);
        EXPECT_EQ(set.m_phoneGrade, 7);
        if (c.fits) {
            set.MoveNext();
            EXPECT_EQ(set.m_phoneGrade, c.stored);
            EXPECT_EQ(set.m_Description, "second");
            continue;
        }
        try {
            set.MoveNext();
            ADD_FAILURE() << "a byte out of range was read";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.m_strSqlState, "22003");
            EXPECT_NE(e.m_strError.str().find("[phoneGrade]"), std::string::npos) << e.m_strError;
            // The message must name the stored number itself, not what is left of it in a byte.
            EXPECT_NE(e.m_strError.str().find(std::to_string(c.stored)), std::string::npos) << e.m_strError;
        }
        // No field took a part of the refused row.
        EXPECT_EQ(set.m_phoneGrade, 7);
        EXPECT_EQ(set.m_Description, "first");
    }
}

TEST_P(RecordSetTest, NullColumnsReadAsEmptyZeroAndNoTime)
{
    AddRoom("8101");  // every other text and date column is NULL
    CreateLooseTable();
    Exec("INSERT INTO [dbo].[looseGrade] ([phoneGrade], [Description]) VALUES (NULL, NULL)");

    CPhRoomSet room(&m_db);
    room.Open(CRecordset::snapshot);
    // Fills two fields whose columns are NULL, then loads the same row again. If a NULL merely
    // left its field untouched, these values would still be there.
    room.m_Room = "stale";
    room.m_WakeupTime = CTime(2020, 1, 1, 0, 0, 0);
    room.MoveFirst();
    EXPECT_EQ(room.m_Maincode, "8101");
    EXPECT_EQ(room.m_Room, "");
    EXPECT_EQ(room.m_Keyword, "");
    EXPECT_EQ(room.m_RoomStatus, "");
    EXPECT_FALSE(room.m_WakeupTime.HasValue());
    EXPECT_FALSE(room.m_DateTime.HasValue());

    CLooseSet loose(&m_db);
    // Set before Open for the same reason: the NULL in the first row has to turn the 9 into 0.
    loose.m_phoneGrade = 9;
    loose.Open(CRecordset::snapshot);
    EXPECT_EQ(loose.m_phoneGrade, 0);
    EXPECT_EQ(loose.m_Description, "");
}

TEST_P(RecordSetTest, TimestampsAreLocalCalendarTimes)
{
    struct Case {
        const char* zone;
        int y, mo, d, h, mi, s;
    };
    // No case lies in the hour that an autumn change repeats, where one wall-clock time names two
    // moments and could not be checked for equality. Berlin's 01:59:59 comes just before that
    // hour.
    const std::vector<Case> cases = {
        {"Asia/Shanghai", 2024, 1, 15, 23, 59, 59},
        {"Asia/Shanghai", 2024, 7, 1, 8, 0, 0},
        {"America/New_York", 2024, 1, 15, 6, 30, 0},   // standard time
        {"America/New_York", 2024, 7, 1, 6, 30, 0},    // daylight saving time
        {"Europe/Berlin", 2024, 10, 27, 1, 59, 59},    // just before the autumn change
        {"America/New_York", 1999, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.y) + "-" + std::to_string(c.mo));
        Exec("DELETE FROM [dbo].[phoneRoom]");
        // Must come before the CTime is made, since the calendar parts are turned into a moment by
        // the zone in force at that point.
        ScopedTimeZone zone(c.zone);
        CTime when(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_TRUE(when.HasValue());

        CPhRoomSet room(&m_db);
        room.Open(CRecordset::snapshot);
        room.AddNew();
        room.m_Maincode = "8101";
        room.m_WakeupTime = when;  // m_DateTime stays without a value: written as NULL
        room.Update();
        room.Requery();
        ASSERT_FALSE(room.IsEOF());
        EXPECT_EQ(room.m_WakeupTime, when);
        EXPECT_EQ(room.m_WakeupTime.Format("%Y-%m-%d %H:%M:%S"), when.Format("%Y-%m-%d %H:%M:%S"));
        EXPECT_FALSE(room.m_DateTime.HasValue());

        // The stored value is the wall-clock time, with no zone: read in
        // another zone it shows the same calendar time.
        ScopedTimeZone elsewhere("Pacific/Auckland");
        room.Requery();
        EXPECT_EQ(room.m_WakeupTime.GetHour(), c.h);
        EXPECT_EQ(room.m_WakeupTime.GetDay(), c.d);
        // Built again from the parts under the new zone. `when` cannot serve here: it is a fixed
        // moment from the first zone, and the same wall-clock time in Auckland is a different
        // moment.
        EXPECT_EQ(room.m_WakeupTime, CTime(c.y, c.mo, c.d, c.h, c.mi, c.s));
    }
}

// SQLite keeps a date as whatever text was stored. The driver's own
// conversion of a text in another form ("03/15/2027 07:05") reads past the
// end of the value, so the set reads dates as text there: every form the
// driver writes or reads gives its time, anything else a date without a
// value (as the driver gives it), and nothing reads outside its buffer.
TEST_P(RecordSetTest, StoredDateTextsOfEveryFormReadSafely)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "only SQLite keeps a text in a date column";
    struct Case {
        const char* stored;
        int y, mo, d, h, mi, s;  // y == 0: no value
    };
    // Missing seconds read as 0 and a missing time as midnight, a fraction is dropped, and single
    // digits are accepted. Month 13, a time without a date, or anything after the time makes the
    // whole text a date without a value, with no partial result.
    const Case cases[] = {
        {"2027-03-15 07:05:09", 2027, 3, 15, 7, 5, 9},
        {"2027-03-15 07:05", 2027, 3, 15, 7, 5, 0},
        {"2027-03-15T07:05:09", 2027, 3, 15, 7, 5, 9},
        {"2027-03-15 07:05:09.123", 2027, 3, 15, 7, 5, 9},
        {"2027-03-15", 2027, 3, 15, 0, 0, 0},
        {"2027-3-5 7:5:9", 2027, 3, 5, 7, 5, 9},
        {"1969-07-20 20:17:40", 1969, 7, 20, 20, 17, 40},
        {"03/15/2027 07:05", 0, 0, 0, 0, 0, 0},
        {"03/15/2027 07:05:00", 0, 0, 0, 0, 0, 0},
        {"07:05", 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0},
        {"garbage", 0, 0, 0, 0, 0, 0},
        {"2027-13-01 00:00:00", 0, 0, 0, 0, 0, 0},
        {"2027-03-15 07:05:09 trailing", 0, 0, 0, 0, 0, 0},
    };
    // Every case in one result, each as the first and only row too.
    m_db.BeginTrans();
    // Becomes the key, padded to three digits, so that sorting by text returns the rows in the
    // order of the cases.
    int n = 0;
    for (const Case& c : cases)
        Exec("INSERT INTO [dbo].[phoneRoom] ([Maincode], [WakeupTime], [DateTime]) VALUES (?, ?, ?)",
             CStringArray{CString::FormatV("%03d", n++), c.stored, c.stored});
    m_db.CommitTrans();
    CPhRoomSet room(&m_db);
    room.m_strSort = "maincode";
    room.Open(CRecordset::snapshot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_FALSE(room.IsEOF());
        // The same text was stored in both date columns, so the reading is checked in the middle
        // of the row and in its last column.
        for (const CTime* t : {&room.m_WakeupTime, &room.m_DateTime}) {
            if (c.y == 0) {
                EXPECT_FALSE(t->HasValue());
            } else {
                EXPECT_EQ(*t, CTime(c.y, c.mo, c.d, c.h, c.mi, c.s));
            }
        }
        room.MoveNext();
    }
    EXPECT_TRUE(room.IsEOF());
    room.Close();
    // Counts from 0 again to rebuild the same keys. Each row is now read by a fresh set in which
    // it is the only one, so nothing can be left over from a row before it.
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CPhRoomSet one(&m_db);
        one.m_strFilter = "maincode = ?";
        one.m_strFilterValues.Add(CString::FormatV("%03d", n++));
        one.Open(CRecordset::snapshot);
        ASSERT_FALSE(one.IsEOF());
        EXPECT_EQ(one.m_WakeupTime.HasValue(), c.y != 0);
    }
}

// ---------------------------------------------------------------- failures

TEST_P(RecordSetTest, CommandSetCannotOpenWithoutSerialNo)
{
    Exec("DROP TABLE [dbo].[phoneCtrl]");
    // The table comes back with all nine columns the set binds and without the one it sorts by, so
    // only the ORDER BY can fail.
    Exec("CREATE TABLE [dbo].[phoneCtrl] ([maincode] VARCHAR(255), [command] SMALLINT, [process] SMALLINT, "
         "[newStatus] SMALLINT, [toMaincode] VARCHAR(255), [comment] VARCHAR(255), [operator] VARCHAR(255), "
         "[reserve1] VARCHAR(255), [reserve2] VARCHAR(255))");
    // A set that only appends reads no rows at Open, and fails there all the same.
    for (DWORD dwOptions : {DWORD{CRecordset::none}, DWORD{CRecordset::appendOnly}}) {
        SCOPED_TRACE(::testing::Message() << "options " << dwOptions);
        CPhCtlSet ctl(&m_db);
        ctl.m_strSort = "serialNo";
        try {
            ctl.Open(CRecordset::snapshot, nullptr, dwOptions);
            FAIL() << "the set opened without serialNo";
        } catch (const CDBException& e) {
            CString text = e.m_strError;
            text.MakeLower();  // PostgreSQL names the column as folded: serialno
            EXPECT_NE(text.str().find("serialno"), std::string::npos) << e.m_strError;
            EXPECT_FALSE(e.m_strSqlState.IsEmpty());
        }
        EXPECT_FALSE(ctl.IsOpen());
        // The missing sort column is the whole reason.
        ctl.m_strSort.Empty();
        // The same object opens after its failed Open, so a failure leaves the set fit for another
        // try.
        ctl.Open(CRecordset::snapshot, nullptr, dwOptions);
        EXPECT_TRUE(ctl.IsOpen());
    }
    // Nor does a missing table or column wait for the rows to be read.
    for (const char* table : {"[dbo].[noSuchTable]", "[dbo].[phoneGrade]"}) {
        SCOPED_TRACE(table);
        CPhCtlSet ctl(&m_db);
        EXPECT_THROW(ctl.Open(CRecordset::snapshot, table, CRecordset::appendOnly), CDBException);
        EXPECT_FALSE(ctl.IsOpen());
    }
}

TEST_P(RecordSetTest, DriverErrorCarriesItsDiagnosticsAndReportsInOneBox)
{
    std::vector<std::pair<CString, UINT>> shown;
    // Takes the place of the message box and answers OK, so that ReportError returns without a
    // user and the test can see text and type.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](const CString& text, const CString&, UINT nType) {
        shown.emplace_back(text, nType);
        return IDOK;
    });
    try {
        m_db.ExecuteSQL("SELECT [x] FROM [dbo].[nosuchtable]");
        ADD_FAILURE() << "a missing table was read";
    } catch (const CDBException& e) {
        EXPECT_NE(e.m_strError.str().find(Traits().missingTableText), std::string::npos) << e.m_strError;
        EXPECT_EQ(e.m_strSqlState.GetLength(), 5);
        // A match at position 0 means that the text begins with the state and the native error
        // number, both equal to the exception's own members. What follows "Origin:" is left open,
        // as it differs by driver.
        EXPECT_EQ(e.m_strStateNativeOrigin.str().rfind("State:" + e.m_strSqlState.str() + ",Native:" +
                                                           std::to_string(e.m_nNativeError) + ",Origin:", 0),
                  0u)
            << e.m_strStateNativeOrigin;
        EXPECT_EQ(e.GetMessageText(), e.m_strError);
        EXPECT_EQ(e.m_nRetCode, -1);  // SQL_ERROR
        e.ReportError();
        // Stops here if nothing was shown, because the next lines read the first entry.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, e.m_strError);
        EXPECT_EQ(shown[0].second, MB_OK);
    }
    AfxSetMessageBoxHandler(previous);
}

TEST_P(RecordSetTest, FailedConnectionNeverShowsThePassword)
{
    const std::string secret = "Wr2uzTsacp5ukRxa";
    // Tried with and without the leading "ODBC;", since OpenEx accepts both forms and neither may
    // leak the password into an error.
    for (const std::string& connect : {tolvane::test::BadPasswordConnect(GetParam(), secret),
                                       "ODBC;" + tolvane::test::BadPasswordConnect(GetParam(), secret)}) {
        CDatabase db;
        try {
            db.OpenEx(connect.c_str());
            ADD_FAILURE() << "the connection succeeded";
        } catch (const CDBException& e) {
            EXPECT_FALSE(e.m_strError.IsEmpty());
            EXPECT_EQ(e.m_strError.str().find(secret), std::string::npos) << e.m_strError;
            EXPECT_EQ(e.m_strStateNativeOrigin.str().find(secret), std::string::npos);
            // what() is checked separately, as code that catches std::exception would log that
            // text.
            EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos);
        }
        EXPECT_FALSE(db.IsOpen());
    }
}

TEST_P(RecordSetTest, ConnectTextMasksThePassword)
{
    struct Case {
        std::string connect;
        std::string secret;
    };
    std::vector<Case> cases;
    // An engine without a password adds no case here. An empty secret could never pass the last
    // check, because searching for an empty string always finds it at position 0.
    if (!m_tdb.password.empty())
        cases.push_back({m_tdb.connect, m_tdb.password});
    if (GetParam() == Engine::SQLite) {
        // The SQLite driver ignores a password, so any may be given, braced ones too.
        cases.push_back({m_tdb.connect + "PWD=Pl4inSecret;", "Pl4inSecret"});
        // The value is Br;ace}dSecret. Masking that stopped at the semicolon or at the doubled
        // brace would leave the tail dSecret in view, so the tail is what is looked for.
        cases.push_back({m_tdb.connect + "PWD={Br;ace}}dSecret};", "dSecret"});
    }
    for (const Case& c : cases) {
        CDatabase db;
        db.OpenEx(("ODBC;" + c.connect).c_str());
        CString text = db.GetConnect();
        // GetConnect keeps the "ODBC;" the caller gave, and only the password's value is replaced.
        EXPECT_EQ(text.str().rfind("ODBC;", 0), 0u) << text;
        EXPECT_NE(text.str().find("PWD=***"), std::string::npos) << text;
        EXPECT_EQ(text.str().find(c.secret), std::string::npos) << text;
    }
}

TEST_P(RecordSetTest, WrongUseIsRefusedWithTheLayersOwnErrors)
{
    struct CWrongCount : CPhLevel {
        using CPhLevel::CPhLevel;
    };
    CWrongCount wrong(&m_db);
    // The declared number of fields is compared with what DoFieldExchange really binds when the
    // set opens, so a column added to one and not to the other fails at once.
    wrong.m_nFields = 3;  // DoFieldExchange binds 2
    EXPECT_THROW(wrong.Open(CRecordset::snapshot), CDBException);
    EXPECT_FALSE(wrong.IsOpen());

    CPhLevel grade(&m_db);
    grade.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    EXPECT_FALSE(grade.CanAppend());
    EXPECT_THROW(grade.AddNew(), CDBException);
    EXPECT_THROW(grade.Update(), CDBException);  // no AddNew
    // An open set must be closed before it can be opened again; Requery is the way to run the
    // query a second time.
    EXPECT_THROW(grade.Open(CRecordset::snapshot), CDBException);  // already open

    try {
        // A statement run directly gets the same check as a filter: too few values for the markers
        // give state 07002.
        m_db.ExecuteSQL("INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (?, ?)",
                        CStringArray{"1"});
        ADD_FAILURE() << "two markers, one value";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.m_strSqlState, "07002");
    }
}

// Runs every TEST_P above once for each engine that AllEngines returns, with the engine's name at
// the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, RecordSetTest, ::testing::ValuesIn(tolvane::test::AllEngines()), EngineTestName);

// ---------------------------------------------------------------- without a server

TEST(RecordClasses, NewSetsHoldTheirInitialValues)
{
    // A set can be made without a connection; nothing is looked up until it is opened.
    CPhRoomSet room(nullptr);
    EXPECT_EQ(room.m_Maincode, "");
    EXPECT_EQ(room.m_Room, "");
    EXPECT_EQ(room.m_Keyword, "");
    EXPECT_EQ(room.m_RoomStatus, "");
    for (BYTE b : {room.m_CheckStatus, room.m_GradeStatus, room.m_KeyStatus, room.m_DNDStatus, room.m_MWStatus,
                   room.m_WakeupStatus, room.m_InRoom})
        EXPECT_EQ(b, 0);
    EXPECT_FALSE(room.m_WakeupTime.HasValue());
    EXPECT_FALSE(room.m_DateTime.HasValue());

    CPhLevel grade(nullptr);
    EXPECT_EQ(grade.m_phoneGrade, 0);
    EXPECT_EQ(grade.m_Description, "");

    CPhCtlSet ctl(nullptr);
    for (const CString* s : {&ctl.m_maincode, &ctl.m_toMaincode, &ctl.m_comment, &ctl.m_operator, &ctl.m_reserve1,
                             &ctl.m_reserve2})
        EXPECT_EQ(*s, "");
    for (BYTE b : {ctl.m_command, ctl.m_process, ctl.m_newStatus})
        EXPECT_EQ(b, 0);

    // What each class promises before it is opened. The numbers 13, 2 and 9 are the columns in its
    // SELECT, so a new column changes the number here and the statements in every engine file.
    struct Expect {
        CRecordset* set;
        const char* className;
        UINT nFields;
        const char* defaultSQL;
    };
    for (const Expect& e : {Expect{&room, "CPhRoomSet", 13, "[dbo].[phoneRoom]"},
                            Expect{&grade, "CPhLevel", 2, "[dbo].[phoneGrade]"},
                            Expect{&ctl, "CPhCtlSet", 9, "[dbo].[phoneCtrl]"}}) {
        SCOPED_TRACE(e.className);
        EXPECT_STREQ(e.set->GetRuntimeClass()->m_lpszClassName, e.className);
        EXPECT_TRUE(e.set->IsKindOf(RUNTIME_CLASS(CRecordset)));
        EXPECT_EQ(e.set->m_nFields, e.nFields);
        EXPECT_EQ(e.set->m_nDefaultType, static_cast<UINT>(CRecordset::snapshot));
        EXPECT_EQ(e.set->GetDefaultConnect(), "ODBC;DSN=vorlenphone");
        EXPECT_EQ(e.set->GetDefaultSQL(), e.defaultSQL);
        EXPECT_EQ(e.set->m_pDatabase, nullptr);
        EXPECT_FALSE(e.set->IsOpen());
        // A set that was never opened already counts as being at its end, so a loop over its rows
        // does nothing.
        EXPECT_TRUE(e.set->IsEOF());
    }
}

TEST(RecordClasses, UnopenedSetIsAPlainRowBuffer)
{
    CPhCtlSet buffer(nullptr);
    buffer.m_maincode = "8101";
    buffer.m_command = 5;
    buffer.m_comment = "新密码";
    CPhCtlSet copy(nullptr);
    // Copied field by field; neither set needs a connection for that, and the copy holds the
    // values itself.
    copy.m_maincode = buffer.m_maincode;
    copy.m_command = buffer.m_command;
    copy.m_comment = buffer.m_comment;
    EXPECT_EQ(copy.m_maincode, "8101");
    EXPECT_EQ(copy.m_command, 5);
    EXPECT_EQ(copy.m_comment, "新密码");
    EXPECT_FALSE(buffer.IsOpen());
    // Re-querying a set that was never opened fails without reaching a driver.
    try {
        // State HY010 stands for a call out of order. It comes from the layer itself, as there is
        // no connection here that could have reported it.
        buffer.Requery();
        FAIL() << "Requery on a closed set";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.m_strSqlState, "HY010");
    }
    EXPECT_THROW(buffer.MoveNext(), CDBException);
    EXPECT_EQ(buffer.m_pDatabase, nullptr);
}

TEST(RecordClasses, SetWithoutConnectionOpensItsOwnFromTheDefaultSource)
{
    TestDatabase tdb = tolvane::test::CreateTestDatabase(Engine::SQLite);
    {
        // In a block of its own, so this connection object is gone before the set opens another
        // one on the same database.
        CDatabase db;
        db.OpenEx(tdb.connect.c_str());
        db.ExecuteSQL("INSERT INTO [phoneGrade] ([phoneGrade], [Description]) VALUES (1, '1 - 内线')");
    }
    // The record classes name the data source vorlenphone; the local ODBC
    // set-up defines it, nothing in /etc does.
    tolvane::test::AddDataSource("vorlenphone", {"Driver=" + tolvane::test::DriverFor(Engine::SQLite),
                                                 "Database=" + tdb.name});
    CPhLevel grade(nullptr);
    // With no connection given, the set makes one from its default connect text and keeps it in
    // m_pDatabase.
    grade.Open();
    EXPECT_TRUE(grade.IsOpen());
    ASSERT_NE(grade.m_pDatabase, nullptr);
    EXPECT_TRUE(grade.m_pDatabase->IsOpen());
    EXPECT_EQ(grade.m_Description, "1 - 内线");
    grade.Close();
    // Close also lets go of the connection that the set made for itself, so a pointer taken from
    // m_pDatabase must not be used after it.
    EXPECT_EQ(grade.m_pDatabase, nullptr);

    // A closed connection given to a set is opened with the default source.
    CDatabase closed;
    // Here the connection belongs to the caller. The set opens that same object rather than making
    // one, so the caller finds it open afterwards.
    CPhLevel onClosed(&closed);
    onClosed.Open(CRecordset::snapshot);
    EXPECT_TRUE(closed.IsOpen());
    EXPECT_EQ(onClosed.GetRecordCount(), 1);
}

} // namespace
