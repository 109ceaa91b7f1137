// The record sets over the phone tables, the shared ones with every column
// and the library's own: each binds its table's columns as the
// schema lists them, in order and with their kinds, and those are the
// columns the real table has on every engine; a stored row reads back into
// the shared sets field by field.

#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/db/Engines.h"

#include "PhoneAlertSet.h"
#include "PhoneChargeSet.h"
#include "PhoneCtrlSet.h"
#include "PhoneLinkSet.h"
#include "PhoneRoomSet.h"
#include "TextRows.h"
#include <schema/PhoneTables.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

namespace schema = tolvane::schema;
using tolvane::tables::CPhoneCtrlSet;
using tolvane::tables::CPhoneRoomSet;
using tolvane::test::Engine;

// Compares record sets, schema tables and real databases with one another. Without a database,
// BoundColumns lets a set run its own DoFieldExchange and notes each field as "name:kind";
// SchemaColumns builds the same texts from the schema, so the two compare as plain lists. With a
// database, TableRowSetTest asks each engine's catalogue for the columns of phoneCtrl and
// phoneRoom, then stores rows by SQL and reads them through the shared sets. For those two tables
// the schema is the middle term: the sets and the real tables are each compared with it, not with
// each other.
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A column as "name:kind", the name without brackets.
std::vector<std::string> BoundColumns(CRecordset& set)
{
    // Indexed by the FieldKind value below, so the order must follow that enum, and a further kind
    // needs an entry here or the lookup runs past the end.
    static const char* const kKinds[] = {"text", "byte", "date", "long"};
    std::vector<std::string> columns;
    CFieldExchange fx(CFieldExchange::Visit, nullptr);
    // The callback has to be in place before DoFieldExchange runs. It uses the kind and the name
    // only and ignores the field's address.
    fx.m_visit = [&columns](CFieldExchange::FieldKind nKind, LPCTSTR szName, void*, int) {
        std::string name = szName;
        // "[Room]" becomes "Room"; a name without brackets passes unchanged, and so does a bare
        // "[]".
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        columns.push_back(name + ":" + kKinds[nKind]);
    };
    set.DoFieldExchange(&fx);
    return columns;
}

// The schema's columns as a record binds them, from the nFirst'th on.
std::vector<std::string> SchemaColumns(const schema::Table& table, size_t nFirst = 0)
{
    std::vector<std::string> columns;
    // With nFirst 1 the first column is left out; an nFirst at or past the column count gives an
    // empty list.
    for (size_t i = nFirst; i < table.nColumns; ++i) {
        const schema::Column& c = table.pColumns[i];
        // Whatever is not text, byteValue or timestamp counts as "long", so a new column type
        // would pass for a long until it gets its own branch.
        const char* kind = c.type == schema::ColumnType::text        ? "text"
                           : c.type == schema::ColumnType::byteValue ? "byte"
                           : c.type == schema::ColumnType::timestamp ? "date"
                                                                     : "long";
        columns.push_back(std::string(c.pszName) + ":" + kind);
    }
    return columns;
}

TEST(TableRowSets, EachSetBindsItsTableAsTheSchemaListsIt)
{
    // The sets get no database: this test asks them for their bindings and their default SQL and
    // never opens them.
    CPhoneCtrlSet ctl(nullptr);
    CPhoneRoomSet room(nullptr);
    CPhCtlSet libraryCtl(nullptr);
    CPhRoomSet libraryRoom(nullptr);
    tolvane::tables::CPhoneLinkSet link(nullptr);
    tolvane::tables::CPhoneAlertSet alert(nullptr);
    tolvane::tables::CPhoneChargeSet charge(nullptr);
    struct Case {
        const char* pszClass;
        CRecordset* pSet;
        // A reference, like the pointer above it: a Case owns nothing, so the sets and schema
        // tables must outlive the loop.
        const schema::Table& table;
        size_t nFirst;  // the library's command set leaves out serialNo, which the database assigns
    };
    for (const Case& c : {Case{"CPhoneCtrlSet", &ctl, schema::phoneCtrl::kTable, 0},
                          Case{"CPhoneRoomSet", &room, schema::phoneRoom::kTable, 0},
                          Case{"CPhCtlSet", &libraryCtl, schema::phoneCtrl::kTable, 1},
                          Case{"CPhRoomSet", &libraryRoom, schema::phoneRoom::kTable, 0},
                          Case{"CPhoneLinkSet", &link, schema::phoneLink::kTable, 0},
                          Case{"CPhoneAlertSet", &alert, schema::phoneAlert::kTable, 0},
                          Case{"CPhoneChargeSet", &charge, schema::phoneCharge::kTable, 0}}) {
        SCOPED_TRACE(c.pszClass);
        const std::vector<std::string> bound = BoundColumns(*c.pSet);
        EXPECT_EQ(bound, SchemaColumns(c.table, c.nFirst));
        // m_nFields is a number kept apart from DoFieldExchange, as CLooseSet's constructor shows,
        // so adding a column means changing both.
        EXPECT_EQ(c.pSet->m_nFields, bound.size());
        EXPECT_EQ(c.pSet->GetDefaultSQL(), CString(c.table.pszSqlName));
    }
}

// gtest builds a new fixture for each test and engine, so SetUp asks for a test database every
// time. The stored-row test counts on this: it expects its own phoneCtrl row to be the only one.
class TableRowSetTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_tdb = tolvane::test::CreateTestDatabase(GetParam());
        m_db.OpenEx(m_tdb.connect.c_str());
    }

    // The real table's column names in table order, in lower case (the
    // engines match column names without regard to case).
    std::vector<std::string> TableColumns(const schema::Table& table)
    {
        // The name goes into the SQL between single quotes, so it must not contain one.
        const std::string name = table.pszName;
        std::string sql;
        // Each query sorts by the column's position, because the caller compares the lists in
        // order. PostgreSQL is asked for the lower-case name, as its catalogue holds unquoted
        // names folded that way; MariaDB has no separate dbo schema, so the current database takes
        // its place. A new engine needs its own case, or sql stays empty.
        switch (GetParam()) {
        case Engine::SQLite: sql = "SELECT name FROM pragma_table_info('" + name + "') ORDER BY cid"; break;
        case Engine::PostgreSQL:
            sql = "SELECT column_name FROM information_schema.columns WHERE table_schema = 'dbo' AND table_name = '" +
                  Lower(name) + "' ORDER BY ordinal_position";
            break;
        case Engine::MariaDB:
            sql = "SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                  "table_name = '" +
                  name + "' ORDER BY ordinal_position";
            break;
        }
        std::vector<std::string> columns;
        for (const auto& row : tolvane::tables::QueryTexts(m_db, sql, 1))
            columns.push_back(Lower(row[0]));
        return columns;
    }

    // Must stay before m_db: members are destroyed in reverse order, so the connection goes before
    // the test database it uses.
    tolvane::test::TestDatabase m_tdb;
    CDatabase m_db;
};

TEST_P(TableRowSetTest, TheSchemasColumnsAreTheRealTablesColumns)
{
    for (const schema::Table* pTable : {&schema::phoneCtrl::kTable, &schema::phoneRoom::kTable}) {
        SCOPED_TRACE(pTable->pszName);
        std::vector<std::string> expected;
        for (size_t i = 0; i < pTable->nColumns; ++i)
            expected.push_back(Lower(pTable->pColumns[i].pszName));
        // These catalogue queries give no rows for a missing table instead of an error, so a
        // missing table shows up here as an empty list.
        EXPECT_EQ(TableColumns(*pTable), expected);
    }
}

TEST_P(TableRowSetTest, AStoredRowReadsBackIntoEveryField)
{
    // The long text would show a value cut short. The Chinese one is 6 characters but 18 bytes in
    // UTF-8, so it would show a mix-up of characters and bytes or a wrong conversion.
    const std::string full(255, 'x');
    const std::string chinese = "王小明的房间";
    // The four parameters fill maincode, comment, operator and reserve2, in that order. 255 is the
    // largest value a byte holds, and serialNo is left out because the database assigns it.
    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [toMaincode], "
                    "[comment], [operator], [reserve1], [reserve2]) VALUES (?, 12, 3, 255, '', ?, ?, NULL, ?)",
                    CStringArray{"8101", CString(full), CString(chinese), "2026-12-26T02:40:00Z"});
    CPhoneCtrlSet ctl(&m_db);
    ctl.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    ASSERT_FALSE(ctl.IsEOF());
    EXPECT_GT(ctl.m_serialNo, 0);
    EXPECT_EQ(ctl.m_maincode, CString("8101"));
    // The INSERT writes 12 and 3 as plain numbers, so this line and the next also tie the schema's
    // constants to those values.
    EXPECT_EQ(ctl.m_command, schema::kRoomStatus);
    EXPECT_EQ(ctl.m_process, schema::kConfirmed);
    EXPECT_EQ(ctl.m_newStatus, 255);
    EXPECT_EQ(ctl.m_toMaincode, CString(""));
    EXPECT_EQ(ctl.m_comment.str(), full);
    EXPECT_EQ(ctl.m_operator.str(), chinese);
    // A NULL text reads back as an empty string, just like the '' stored in toMaincode.
    EXPECT_EQ(ctl.m_reserve1, CString(""));
    EXPECT_EQ(ctl.m_reserve2, CString("2026-12-26T02:40:00Z"));
    ctl.MoveNext();
    EXPECT_TRUE(ctl.IsEOF());

    m_db.ExecuteSQL("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], "
                    "[Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], "
                    "[DateTime]) VALUES ('8999', ?, 1, 2, 1, ?, 1, 0, 1, '2027-03-15 07:05:00', 'OCI', 1, NULL)",
                    CStringArray{CString(chinese), CString(full)});
    CPhoneRoomSet room(&m_db);
    // The filter and its value, one for the single ?, have to be set before Open, which runs the
    // query.
    room.m_strFilter = "[Maincode] = ?";
    room.m_strFilterValues.Add("8999");
    room.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(room.m_Maincode, CString("8999"));
    EXPECT_EQ(room.m_Room.str(), chinese);
    EXPECT_EQ(room.m_CheckStatus, 1);
    EXPECT_EQ(room.m_GradeStatus, 2);
    EXPECT_EQ(room.m_KeyStatus, 1);
    EXPECT_EQ(room.m_Keyword.str(), full);
    EXPECT_EQ(room.m_DNDStatus, 1);
    EXPECT_EQ(room.m_MWStatus, 0);
    EXPECT_EQ(room.m_WakeupStatus, 1);
    // The stored 07:05:00 must come back as the same wall-clock time, with no shift between zones.
    EXPECT_EQ(room.m_WakeupTime, CTime(2027, 3, 15, 7, 5, 0));
    EXPECT_EQ(room.m_RoomStatus, CString("OCI"));
    EXPECT_EQ(room.m_InRoom, 1);
    // Unlike a text, a NULL date stays recognisable: the field reports that it has no value.
    EXPECT_FALSE(room.m_DateTime.HasValue());
}

INSTANTIATE_TEST_SUITE_P(Engines, TableRowSetTest, ::testing::ValuesIn(tolvane::test::AllEngines()),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             // gtest takes only letters, digits and underscores in these names and
                             // wants them unique, so EngineName has to keep to that.
                             return std::string(tolvane::test::EngineName(info.param));
                         });

}  // namespace
