// Bad input, as one table: texts that quote, escape, match patterns or try
// to inject SQL, typed into every field; texts of 255 and 256 characters;
// control characters; NULLs and texts that are not UTF-8 in the stored rows;
// odd stored wakeup times; connection strings with missing drivers or
// attributes slipped in. For every case: no crash, the one clear message it
// deserves (or none), and no change of data that nobody asked for: phoneRoom
// stays as it was, and phoneCtrl holds exactly the rows the case names.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhRoomSet.h"

#include <schema/PhoneTables.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace phonetest;
using tolvane::test::AllEngines;
using tolvane::test::EngineName;

namespace {

const char kRefused[] = "操作员或口令不正确，未发送任何命令！";
const char kWakeupRefused[] = "输入的时间不合理！";

const int cmdNone = -1;  // no row

enum class Kind {
    typed,    // a text typed into a field, then the form confirmed
    stored,   // 8101 as a statement leaves it, confirmed without an edit
    connect,  // a connection string opened
};

struct BadInput {
    std::string name;
    Kind kind;
    int nField = 0;       // typed: the field
    std::string text;     // typed: the text; connect: the connection string
    std::string sql;      // stored: run on the fresh tables (8101 and 8102 are there)
    std::vector<std::string> params;
    bool bSqliteOnly = false;  // what only an SQLite file can hold (bytes that are not UTF-8)
    // What must come of it: at most one message, holding this text ("" for
    // none), and the rows written as (command, comment).
    std::string message;
    std::vector<std::pair<int, std::string>> rows;
};

std::string Repeat(const std::string& piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// The texts typed into every field.
struct TypedText {
    const char* name;
    std::string text;
    bool bFits;  // 255 characters or fewer
};
const TypedText kTexts[] = {
    {"quote", "O'Brien's", true},
    {"double quote", "say \"hi\"", true},
    {"backslash", "C:\\path\\x", true},
    {"backslash quote", "a\\'b\\", true},
    {"percent and underscore", "100%_x%_", true},
    {"drop table", "'; DROP TABLE phoneCtrl; --", true},
    {"or true", "' OR '1'='1", true},
    {"mariadb escape", "\\'; DELETE FROM phoneRoom; -- ", true},
    {"brackets", "[dbo].[phoneRoom]", true},
    {"255 Chinese", Repeat("房", 255), true},
    {"255 Latin", std::string(255, 'x'), true},
    {"256 Latin", std::string(256, 'x'), false},
    {"256 Chinese", Repeat("房", 256), false},
    {"control characters", "tab\there\x01\x1b" "end", true},
};

struct TypedField {
    const char* name;
    int nId;
    int nCommand;          // the row a fitting text writes, cmdNone for none
    const char* message;   // the message any text gets, "" for none
};
const TypedField kFields[] = {
    {"room password", IDC_EDIT_KEYWORD, tolvane::schema::kKeyword, ""},
    {"new room", IDC_EDIT_NEWROOM, tolvane::schema::kChangeRoom, ""},
    {"information", IDC_EDIT_MESSAGE, tolvane::schema::kInformation, ""},
    {"extension", IDC_COMBO1, cmdNone, ""},  // no such extension: nothing, silently
    {"operator", IDC_EDIT_OPERATOR, cmdNone, kRefused},
    {"pass word", IDC_EDIT_PASSWORD, cmdNone, kRefused},
    {"wakeup", IDC_EDIT4, cmdNone, kWakeupRefused},
};

std::vector<BadInput> Cases()
{
    std::vector<BadInput> cases;
    for (const TypedField& f : kFields) {
        for (const TypedText& t : kTexts) {
            BadInput c;
            c.name = std::string(f.name) + ": " + t.name;
            c.kind = Kind::typed;
            c.nField = f.nId;
            c.text = t.text;
            c.message = f.message;
            if (f.nCommand != cmdNone) {
                if (t.bFits)
                    c.rows = {{f.nCommand, t.text}};
                else
                    c.message = "256";  // the layer refuses it, naming the length
            }
            cases.push_back(c);
        }
    }

    auto stored = [&](const std::string& name, const std::string& sql, std::vector<std::string> params,
                      bool bSqliteOnly = false, std::string message = "",
                      std::vector<std::pair<int, std::string>> rows = {}) {
        BadInput c;
        c.name = "stored: " + name;
        c.kind = Kind::stored;
        c.sql = sql;
        c.params = std::move(params);
        c.bSqliteOnly = bSqliteOnly;
        c.message = std::move(message);
        c.rows = std::move(rows);
        cases.push_back(c);
    };
    const std::string set = "UPDATE [dbo].[phoneRoom] SET ";
    const std::string where = " WHERE [Maincode] = '8101'";
    for (const char* column : {"Room", "Keyword", "WakeupTime", "RoomStatus", "DateTime"})
        stored(std::string("NULL ") + column, set + "[" + column + "] = NULL" + where, {});
    stored("empty pass-word hash", "UPDATE [dbo].[phoneOperator] SET [passHash] = ''", {}, false, kRefused);
    stored("NULL grade name", "UPDATE [dbo].[phoneGrade] SET [Description] = NULL", {});
    stored("quote in the extension", set + "[Maincode] = ?" + where, {"81'01"});
    stored("pattern characters in the extension", set + "[Maincode] = ?" + where, {"81%_"});
    stored("room password C3 28", set + "[KeyStatus] = 1, [Keyword] = ?" + where, {"\xC3\x28"}, true);
    stored("room password in GB2312", set + "[KeyStatus] = 1, [Keyword] = ?" + where, {"\xC3\xDC\xC2\xEB"}, true);
    stored("extension in GB2312", set + "[Maincode] = ?" + where, {"\xB7\xBF" "8101"}, true);
    stored("grade name C3 28", "UPDATE [dbo].[phoneGrade] SET [Description] = ?", {"\xC3\x28"}, true);
    // Room status is compared exactly, letter case too: a lower-case code
    // shows as its list item and confirming queues that item.
    stored("room status in lower case", set + "[RoomStatus] = 'vci'" + where, {}, false, "", {{12, ""}});
    stored("room status with a blank", set + "[RoomStatus] = 'VCI '" + where, {});
    for (const char* wakeup : {"03/15/2027 07:05", "", "garbage", "2027-02-30 07:05:00", "2027-03-15T07:05:00",
                               "9999-12-31 23:59:59", "1899-12-30 00:00:00"})
        stored(std::string("wakeup text '") + wakeup + "'", set + "[WakeupStatus] = 1, [WakeupTime] = ?" + where,
               {wakeup}, true);

    auto connect = [&](const std::string& name, const std::string& text, const std::string& message) {
        BadInput c;
        c.name = "connect: " + name;
        c.kind = Kind::connect;
        c.text = text;
        c.message = message;
        cases.push_back(c);
    };
    // {db} stands for the test database file, {missing} for a file that is not there.
    connect("driver library missing", "Driver=/nonexistent/libnodriver.so;Database={db};PWD=Sekr3t-1",
            "Can't open lib");
    connect("driver name unknown", "Driver={No Such Driver};Database={db};PWD=Sekr3t-1", "not found");
    connect("data source unknown", "DSN=no_such_source;PWD=Sekr3t-1", "not found");
    connect("empty", "", "not found");
    connect("NoCreat=0 slipped in", "Driver={sqlite};Database={missing};NoCreat=0", "does not exist");
    connect("NoCreat=0 after a braced path", "Driver={sqlite};Database={{missing}};NoCreat=0;PWD=Sekr3t-1",
            "does not exist");
    connect("a path with a semicolon", "Driver={sqlite};Database={{missing};x};Timeout=1", "does not exist");
    connect("a braced pass word", "Driver={sqlite};Database={db};PWD={Sekr3t-1;}}x}", "");
    return cases;
}

// phoneRoom, every column as text, in the order of the extensions.
std::vector<std::string> RoomSnapshot(CDatabase& db)
{
    CPhRoomSet set(&db);
    set.m_strSort = "maincode";
    set.Open(CRecordset::snapshot);
    std::vector<std::string> rows;
    for (; !set.IsEOF(); set.MoveNext())
        rows.push_back(set.m_Maincode.str() + "|" + set.m_Room.str() + "|" + std::to_string(set.m_CheckStatus) + "|" +
                       std::to_string(set.m_GradeStatus) + "|" + std::to_string(set.m_KeyStatus) + "|" +
                       set.m_Keyword.str() + "|" + std::to_string(set.m_DNDStatus) + "|" +
                       std::to_string(set.m_MWStatus) + "|" + std::to_string(set.m_WakeupStatus) + "|" +
                       set.m_WakeupTime.Format("%Y-%m-%d %H:%M:%S").str() + "|" + set.m_RoomStatus.str() + "|" +
                       std::to_string(set.m_InRoom));
    set.Close();
    return rows;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class BadInputOnEngine : public ::testing::TestWithParam<Engine> {
protected:
    void Fresh(PhoneTestDb& db)
    {
        db.EmptyDeskTables();
        db.AddStandardGrades();
        db.AddOperator(kOperator, kPassword);
        RoomRow room("8101");
        room.check = 1;
        room.grade = 2;
        db.AddRoom(room);
        db.AddRoom(RoomRow("8102"));
    }

    // Runs the dialog on the case; returns the texts of the boxes it showed.
    std::vector<std::string> RunDialog(PhoneTestDb& db, const BadInput& c)
    {
        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        CBoxWatcher boxes;
        const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
            // The case's extension: the one that is not 8102, whatever its text now.
            QComboBox* pList = Combo(dlg, IDC_COMBO1);
            for (int i = 0; i < pList->count(); ++i) {
                if (pList->itemText(i) != "8102") {
                    PickItem(dlg, IDC_COMBO1, i);
                    break;
                }
            }
            if (c.kind == Kind::typed) {
                QString text = QString::fromStdString(c.text);
                bool bControl = false;
                for (QChar ch : text)
                    bControl = bControl || ch.unicode() < 0x20;
                if (bControl) {
                    QWidget* pField = uitest::Widget(dlg, c.nField);
                    if (auto* pCombo = qobject_cast<QComboBox*>(pField))
                        pField = pCombo->lineEdit();
                    TypeInto(pField, "");
                    uitest::CommitText(pField, text);
                } else {
                    TypeInto(dlg, c.nField, text);
                }
            }
            if (c.nField != IDC_EDIT_OPERATOR)
                TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
            if (c.nField != IDC_EDIT_PASSWORD)
                TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
            PressEnter(window);
        });
        EXPECT_EQ(nResult, IDOK);
        std::vector<std::string> shown;
        for (const auto& box : boxes.Shown())
            shown.push_back(box.text);
        return shown;
    }

    std::vector<std::string> Connect(PhoneTestDb& db, const BadInput& c)
    {
        const std::string missing = tolvane::test::TestDataDir() + "/bad-input-missing.db";
        std::string text = c.text;
        Replace(text, "{db}", db.Info().name);
        Replace(text, "{missing}", missing);
        Replace(text, "{sqlite}", tolvane::test::DriverFor(Engine::SQLite));
        std::vector<std::string> said;
        CDatabase other;
        try {
            other.OpenEx(text.c_str());
            EXPECT_EQ(other.GetConnect().str().find("Sekr3t-1"), std::string::npos) << other.GetConnect();
        } catch (const CDBException& e) {
            said.push_back(e.m_strError.str());
        }
        EXPECT_FALSE(std::filesystem::exists(missing)) << "a connection created the file";
        for (const std::string& s : said)
            EXPECT_EQ(s.find("Sekr3t"), std::string::npos) << "the pass word is shown: " << s;
        return said;
    }
};

TEST_P(BadInputOnEngine, NoCrashOneClearMessageAndNoSilentChange)
{
    const Engine engine = GetParam();
    PhoneTestDb db(engine);
    int nRun = 0;
    for (const BadInput& c : Cases()) {
        if (c.bSqliteOnly && engine != Engine::SQLite)
            continue;
        if (c.kind == Kind::connect && engine != Engine::SQLite)
            continue;  // the driver manager's part, the same for every engine
        SCOPED_TRACE(c.name);
        ++nRun;
        Fresh(db);
        std::vector<std::string> shown;
        if (c.kind == Kind::connect) {
            shown = Connect(db, c);
        } else {
            if (!c.sql.empty())
                db.Exec(c.sql, c.params);
            const std::vector<std::string> before = RoomSnapshot(db.Database());
            shown = RunDialog(db, c);
            EXPECT_EQ(RoomSnapshot(db.Database()), before) << "phoneRoom changed";
        }

        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            ASSERT_EQ(shown.size(), 1u) << "one message";
            EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        }
        if (c.kind != Kind::connect) {
            std::vector<std::pair<int, std::string>> rows;
            for (const CtlRow& row : db.CtlRows())
                rows.emplace_back(row.command, row.comment);
            EXPECT_EQ(rows, c.rows);
        }
    }
    RecordProperty("cases", nRun);
    std::cout << EngineName(engine) << ": " << nRun << " bad-input cases\n";
}

INSTANTIATE_TEST_SUITE_P(Engines, BadInputOnEngine, ::testing::ValuesIn(AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
