// A phoneRoom row whose stored Room text is longer than the 255 characters
// the dialog reads: the extension list still holds every row, one message
// names the extension and the column, the other extensions are picked as
// usual, and picking the long row neither shows nor writes back a cut text.
// Only SQLite can hold such a text: PostgreSQL and MariaDB refuse it when it
// is stored, and on them the dialog then shows the rows as they are.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhRoomSet.h"

#include <string>
#include <vector>

using namespace phonetest;
using tolvane::test::AllEngines;
using tolvane::test::EngineName;

namespace {

struct LongRoom {
    const char* name;
    std::string code;  // the extension whose Room is too long
    std::string room;
};

const LongRoom kCases[] = {
    {"300 characters in the middle row", "8102", std::string(300, 'r')},
    {"1 MB in the middle row", "8102", std::string(1 << 20, 'r')},
    {"1 MB in the first row", "8101", std::string(1 << 20, 'r')},
};

// Opening a set on the one extension: it fails while the stored text is
// still too long, so a cut text was never written back.
bool RoomStillRefused(CDatabase& db, const std::string& code)
{
    CPhRoomSet set(&db);
    set.m_strFilter = "[Maincode] = ?";
    set.m_strFilterValues.Add(code.c_str());
    try {
        set.Open(CRecordset::snapshot);
    } catch (const CDBException&) {
        return true;
    }
    return false;
}

class FuncSetUnreadableRow : public ::testing::TestWithParam<Engine> {};

TEST_P(FuncSetUnreadableRow, ListsEveryRowAndNamesTheUnreadableOne)
{
    const Engine engine = GetParam();
    PhoneTestDb db(engine);
    for (const LongRoom& c : kCases) {
        SCOPED_TRACE(c.name);
        db.EmptyDeskTables();
        db.AddSmallHotel();
        RoomRow third("8103");
        third.dnd = 1;
        db.AddRoom(third);

        bool bHeld = true;
        const std::string update = "UPDATE [dbo].[phoneRoom] SET [Room] = ? WHERE [Maincode] = ?";
        if (engine == Engine::SQLite) {
            db.Exec(update, {c.room, c.code});
        } else {
            // The server refuses a text longer than its VARCHAR(255) column.
            EXPECT_THROW(db.Exec(update, {c.room, c.code}), CDBException);
            bHeld = false;
        }

        CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
        CBoxWatcher boxes;
        uitest::RunModal(dlg, [&](QDialog& window) {
            EXPECT_EQ(Items(dlg, IDC_COMBO1), (std::vector<std::string>{"8101", "8102", "8103"}));
            size_t nBoxes = bHeld ? 1 : 0;
            ASSERT_EQ(boxes.Shown().size(), nBoxes);
            if (bHeld) {
                const std::string& text = boxes.Shown()[0].text;
                EXPECT_NE(text.find(c.code + "（Room）"), std::string::npos) << text;
                for (const char* other : {"8101", "8102", "8103"}) {
                    if (c.code != other) {
                        EXPECT_EQ(text.find(other), std::string::npos) << text;
                    }
                }
            }

            // The other extensions show their stored values, with no message.
            for (const char* code : {"8101", "8102", "8103"}) {
                if (bHeld && c.code == code)
                    continue;
                PickItem(dlg, IDC_COMBO1, code);
                EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), std::string(code) == "8101" ? 1 : 0) << code;
                EXPECT_EQ(Selection(dlg, IDC_COMBO_DND), std::string(code) == "8103" ? 1 : 0) << code;
                EXPECT_EQ(boxes.Shown().size(), nBoxes) << code;
            }

            if (bHeld) {
                // Picking the long row refuses its text, in one message, and
                // shows nothing of the row; confirming then queues nothing.
                PickItem(dlg, IDC_COMBO1, QString::fromStdString(c.code));
                ASSERT_EQ(boxes.Shown().size(), nBoxes + 1);
                EXPECT_NE(boxes.Shown().back().text.find("Room"), std::string::npos) << boxes.Shown().back().text;
                EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), -1);
                PickItem(dlg, IDC_COMBO_DND, 1);
                TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
                TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
                PressEnter(window);
            } else {
                QTest::keyClick(&window, Qt::Key_Escape);
            }
        });
        EXPECT_TRUE(db.CtlRows().empty());
        if (bHeld) {
            EXPECT_TRUE(RoomStillRefused(db.Database(), c.code));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FuncSetUnreadableRow, ::testing::ValuesIn(AllEngines()),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
