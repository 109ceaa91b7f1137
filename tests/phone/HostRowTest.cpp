// AddRecToPhCtl called by the host while the dialog runs. The host cannot
// use the library's CPhCtlSet, which stays hidden: it builds its rows with a
// record class of its own for phoneCtrl, and the library takes such a row by
// the columns it binds. A record of anything else is refused with a trace
// line; a database error is shown and gives FALSE.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"

#include <string>
#include <vector>

using namespace phonetest;

namespace {

// A record binding whatever columns a case gives it, each with a value.
struct Column {
    CFieldExchange::FieldKind nKind;
    const char* szName;
};

class CSomeRecord : public CRecordset {
public:
    explicit CSomeRecord(std::vector<Column> columns) : CRecordset(nullptr), m_columns(std::move(columns))
    {
        m_nFields = static_cast<UINT>(m_columns.size());
        m_texts.resize(m_columns.size(), "x");
        m_bytes.resize(m_columns.size(), 1);
        m_longs.resize(m_columns.size(), 7);
        m_times.resize(m_columns.size(), CTime(2027, 3, 15, 7, 5, 0));
    }
    CString GetDefaultSQL() override { return "phoneCtrl"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            switch (m_columns[i].nKind) {
            case CFieldExchange::kindText: RFX_Text(pFX, m_columns[i].szName, m_texts[i]); break;
            case CFieldExchange::kindByte: RFX_Byte(pFX, m_columns[i].szName, m_bytes[i]); break;
            case CFieldExchange::kindLong: RFX_Long(pFX, m_columns[i].szName, m_longs[i]); break;
            case CFieldExchange::kindDate: RFX_Date(pFX, m_columns[i].szName, m_times[i]); break;
            }
        }
    }

    // The field bound to the column named exactly szName.
    CString& Text(const char* szName) { return m_texts[Index(szName)]; }
    BYTE& Byte(const char* szName) { return m_bytes[Index(szName)]; }

private:
    size_t Index(const char* szName) const
    {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (std::string(m_columns[i].szName) == szName)
                return i;
        }
        ADD_FAILURE() << "no column " << szName;
        return 0;
    }

    std::vector<Column> m_columns;
    std::vector<CString> m_texts;
    std::vector<BYTE> m_bytes;
    std::vector<long> m_longs;
    std::vector<CTime> m_times;
};

const auto T = CFieldExchange::kindText;
const auto B = CFieldExchange::kindByte;

// phoneCtrl's nine columns as a host's record class may bind them: in
// another order than the table's, the names spelt its own way.
std::vector<Column> HostColumns()
{
    return {{T, "[Operator]"}, {B, "[Command]"},   {T, "comment"},      {T, "[MainCode]"}, {B, "process"},
            {T, "[reserve2]"}, {B, "[NEWSTATUS]"}, {T, "[toMaincode]"}, {T, "[reserve1]"}};
}

// phoneCtrl's nine columns as the library binds them.
std::vector<Column> CommandColumns()
{
    return {{T, "[maincode]"}, {B, "[command]"}, {B, "[process]"},  {B, "[newStatus]"}, {T, "[toMaincode]"},
            {T, "[comment]"},  {T, "[operator]"}, {T, "[reserve1]"}, {T, "[reserve2]"}};
}

std::vector<Column> Without(const char* szName)
{
    std::vector<Column> columns;
    for (const Column& c : CommandColumns()) {
        if (std::string(c.szName) != szName)
            columns.push_back(c);
    }
    return columns;
}

std::vector<Column> With(Column extra)
{
    std::vector<Column> columns = CommandColumns();
    columns.push_back(extra);
    return columns;
}

std::vector<Column> Retyped(const char* szName, CFieldExchange::FieldKind nKind)
{
    std::vector<Column> columns = CommandColumns();
    for (Column& c : columns) {
        if (std::string(c.szName) == szName)
            c.nKind = nKind;
    }
    return columns;
}

// Runs the dialog, calls AddRecToPhCtl once from inside the run as a host's
// handler would, and cancels. Gives the call's result.
int AddWhileRunning(PhoneTestDb& db, const CRecordset* pRow)
{
    CFuncSet dlg(&db.Database(), "frontdesk", 0, nullptr);
    int nResult = -1;
    uitest::RunModal(dlg, [&](QDialog& window) {
        nResult = dlg.AddRecToPhCtl(pRow);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    return nResult;
}

bool TraceHas(const CTraceRecorder& trace, const std::string& text)
{
    return trace.Joined().str().find(text) != std::string::npos;
}

TEST(HostRow, AHostsOwnRecordClassForPhoneCtrlIsAppendedColumnByColumn)
{
    PhoneTestDb db;
    CSomeRecord row(HostColumns());
    row.Text("[MainCode]") = "8101";
    row.Byte("[Command]") = 7;
    row.Byte("process") = 1;
    row.Byte("[NEWSTATUS]") = 3;
    row.Text("comment") = std::string(255, 'c');  // a full column
    row.Text("[Operator]") = "王小明";
    row.Text("[toMaincode]") = "8205";
    row.Text("[reserve1]") = "r1";
    row.Text("[reserve2]") = "";

    CBoxWatcher boxes;
    EXPECT_EQ(AddWhileRunning(db, &row), TRUE);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;

    CtlRow expected;
    expected.maincode = "8101";
    expected.command = 7;
    expected.process = 1;
    expected.newStatus = 3;
    expected.toMaincode = "8205";
    expected.comment = std::string(255, 'c');
    expected.op = "王小明";
    expected.reserve1 = "r1";
    EXPECT_EQ(db.CtlRows(), std::vector<CtlRow>{expected});
    // The host's row is only read.
    EXPECT_EQ(row.Text("[Operator]"), CString("王小明"));
    EXPECT_EQ(row.Byte("[Command]"), 7);
}

struct RefusedCase {
    const char* name;
    std::vector<Column> columns;
    const char* reason;  // what the trace line says of it
};

class HostRowRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HostRowRefused, WithATraceLineAndNothingWritten)
{
    const RefusedCase& c = GetParam();
    PhoneTestDb db;
    CSomeRecord row(c.columns);
    CTraceRecorder trace;
    CBoxWatcher boxes;
    EXPECT_EQ(AddWhileRunning(db, &row), FALSE);
    EXPECT_TRUE(TraceHas(trace, "AddRecToPhCtl: the row is not a phoneCtrl command row")) << trace.Joined().str();
    EXPECT_TRUE(TraceHas(trace, c.reason)) << trace.Joined().str();
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    EXPECT_TRUE(db.CtlRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRowRefused,
    ::testing::Values(
        // A phoneRoom record: other columns altogether.
        RefusedCase{"RoomRecord",
                    {{T, "[Maincode]"}, {T, "[Room]"}, {B, "[CheckStatus]"}, {B, "[GradeStatus]"}},
                    "binds no column command"},
        RefusedCase{"MissingAColumn", Without("[operator]"), "binds no column operator"},
        RefusedCase{"ACodeAsText", Retyped("[command]", T), "binds column command as another kind"},
        // The database numbers the rows; a row that brings its own number is not one the library writes.
        RefusedCase{"WithTheSerialNumber", With({CFieldExchange::kindLong, "[serialNo]"}),
                    "binds column serialno, which is not one of phoneCtrl's"},
        RefusedCase{"AColumnTwice", With({T, "[Comment]"}), "binds 10 columns for phoneCtrl's 9"},
        RefusedCase{"NoColumns", {}, "binds no column maincode"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostRow, NoRowIsRefusedWithATraceLine)
{
    PhoneTestDb db;
    CTraceRecorder trace;
    EXPECT_EQ(AddWhileRunning(db, nullptr), FALSE);
    EXPECT_TRUE(TraceHas(trace, "AddRecToPhCtl: no row given")) << trace.Joined().str();
    EXPECT_TRUE(db.CtlRows().empty());
}

TEST(HostRow, ADatabaseErrorIsShownWithTheDriversTextAndGivesFalse)
{
    PhoneTestDb db;
    db.Exec("CREATE TRIGGER queue_closed BEFORE INSERT ON phoneCtrl "
            "BEGIN SELECT RAISE(ABORT, 'the command queue is closed for the night'); END");
    CSomeRecord row(HostColumns());
    row.Text("[MainCode]") = "8101";
    row.Byte("[Command]") = 7;
    row.Byte("process") = 1;
    row.Byte("[NEWSTATUS]") = 0;
    row.Text("comment") = "VIP";
    for (const char* szEmpty : {"[Operator]", "[reserve2]", "[toMaincode]", "[reserve1]"})
        row.Text(szEmpty) = "";

    CBoxWatcher boxes;
    EXPECT_EQ(AddWhileRunning(db, &row), FALSE);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("the command queue is closed for the night"), std::string::npos)
        << boxes.Shown()[0].text;
    db.Exec("DROP TRIGGER queue_closed");
    EXPECT_TRUE(db.CtlRows().empty());
}

} // namespace
