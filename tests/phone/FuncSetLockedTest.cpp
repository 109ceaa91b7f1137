// CFuncSet on an SQLite database that another program holds locked while the
// operator confirms: the desk shows the wait cursor, waits once for the lock,
// shows one clear message however many properties changed, writes nothing,
// ends with IDOK, and works again once the lock is gone.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"
#include "tests/support/SqliteLock.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"

#include <afx/ui/CWaitCursor.h>

#include <QApplication>
#include <QCursor>

using namespace phonetest;

namespace {

const char kOperator[] = "alice";
const char kPassword[] = "s3cret-Pass";
const char kLockedText[] = "The database is locked by another program, and the wait for it ran out";

// Picks 8101, changes four properties and an information text, signs and confirms.
void ChangeFiveAndConfirm(CFuncSet& dlg, QDialog& window)
{
    PickItem(dlg, IDC_COMBO1, "8101");
    PickItem(dlg, IDC_COMBO_CHECK, 0);
    PickItem(dlg, IDC_COMBO_MESSAGE, 1);
    PickItem(dlg, IDC_COMBO_DND, 1);
    TypeInto(dlg, IDC_EDIT_NEWROOM, "8102");
    TypeInto(dlg, IDC_EDIT_MESSAGE, "VIP");
    TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
    TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
    PressEnter(window);
}

TEST(FuncSetLocked, ALockHeldByAnotherProgramIsWaitedForOnceAndSaidOnce)
{
    PhoneTestDb db(Engine::SQLite);
    db.AddStandardGrades();
    db.AddOperator(kOperator, kPassword);
    RoomRow room("8101");
    room.check = 1;
    db.AddRoom(room);
    db.AddRoom(RoomRow("8102"));

    // The desk's own connection, with a short busy wait so that the test is quick.
    CDatabase desk;
    desk.OpenEx((db.Info().connect + "Timeout=200;").c_str());
    {
        tolvane::test::SqliteWriteLock lock(db.Info().name);
        CFuncSet dlg(&desk, kOperator, 0, nullptr);
        CBoxWatcher boxes([] {
            const QCursor* pCursor = QApplication::overrideCursor();
            return std::string(CWaitCursor::IsWaiting() ? "waiting" : "not waiting") + ", box cursor " +
                   (pCursor && pCursor->shape() == Qt::ArrowCursor ? "arrow" : "other");
        });
        EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog& window) { ChangeFiveAndConfirm(dlg, window); }), IDOK);
        ASSERT_EQ(boxes.Shown().size(), 1u) << "one message, not one per changed property";
        EXPECT_EQ(boxes.Shown()[0].text.rfind(kLockedText, 0), 0u) << boxes.Shown()[0].text;
        EXPECT_NE(boxes.Shown()[0].text.find("[SQLite]database is locked"), std::string::npos)
            << "the driver's own text follows";
        EXPECT_EQ(boxes.Shown()[0].whileUp, "waiting, box cursor arrow");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back once the run ends";
        EXPECT_FALSE(dlg.m_pCtlSet->IsOpen());
    }
    EXPECT_EQ(db.CtlRows(), std::vector<CtlRow>{});

    // With the lock gone, the next confirmation writes its five rows.
    CFuncSet dlg(&desk, kOperator, 0, nullptr);
    CBoxWatcher boxes;
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog& window) { ChangeFiveAndConfirm(dlg, window); }), IDOK);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(db.CtlRows().size(), 5u);
}

} // namespace
