// CFuncSet on an SQLite database that another program holds locked while the
// operator confirms: the desk shows the wait cursor, waits once for the lock,
// shows one clear message however many properties changed, saying which were
// queued and which were not, ends with IDOK, and works again once the lock
// is gone.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"
#include "tests/support/SqliteLock.h"

#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"

#include <afx/core/Trace.h>
#include <schema/PhoneTables.h>
#include <afx/ui/CWaitCursor.h>

#include <QApplication>
#include <QCursor>

#include <memory>
#include <string>

using namespace phonetest;

namespace {

const char kLockedText[] = "The database is locked by another program, and the wait for it ran out";
// The box's account of the confirmation, and the properties by their labels.
const std::string kQueued = "已写入队列：";
const std::string kNotQueued = "未写入队列，请在另一程序结束后再设置一次：";
const std::string kNone = "无";
const std::string kAllFive = "IN/OUT、留言、不打扰、换房、信息";

// The grades, the operator, 8101 checked in and 8102; desk is the desk's own
// connection, with a short busy wait so that the tests are quick.
void SetUpHotel(PhoneTestDb& db, CDatabase& desk)
{
    db.AddSmallHotel();
    desk.OpenEx((db.Info().connect + "Timeout=200;").c_str());
}

// Picks 8101, changes four properties (and, with bGrade, the grade as well)
// and an information text, signs and confirms. The rows queue in the order
// IN/OUT, grade, message, ...
void ChangeFiveAndConfirm(CFuncSet& dlg, QDialog& window, bool bGrade = false)
{
    PickItem(dlg, IDC_COMBO1, "8101");
    PickItem(dlg, IDC_COMBO_CHECK, 0);
    if (bGrade)
        PickItem(dlg, IDC_COMBO_GRADE, 2);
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
    CDatabase desk;
    SetUpHotel(db, desk);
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
        EXPECT_NE(boxes.Shown()[0].text.find("\n\n" + kQueued + kNone + "\n" + kNotQueued + kAllFive), std::string::npos)
            << boxes.Shown()[0].text;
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

// Another program takes the lock while the desk writes its rows: right after
// the second, as the desk's trace says it queued it. The box names the two
// properties queued and the four not, and phoneCtrl holds exactly the two.
TEST(FuncSetLocked, ALockTakenAfterTheSecondRowIsToldWithWhatWasQueuedAndWhatWasNot)
{
    PhoneTestDb db(Engine::SQLite);
    CDatabase desk;
    SetUpHotel(db, desk);
    std::unique_ptr<tolvane::test::SqliteWriteLock> pLock;
    int nQueued = 0;
    AfxTraceHandler previous = AfxSetTraceHandler([&](const char* pszText) {
        if (std::string(pszText).rfind("AddRecToPhCtl: command ", 0) == 0 && ++nQueued == 2)
            pLock = std::make_unique<tolvane::test::SqliteWriteLock>(db.Info().name);
    });
    CFuncSet dlg(&desk, kOperator, 0, nullptr);
    CBoxWatcher boxes;
    // IN/OUT is row 1 and 等级 row 2; the lock stops 留言.
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog& window) { ChangeFiveAndConfirm(dlg, window, true); }), IDOK);
    AfxSetTraceHandler(std::move(previous));
    ASSERT_NE(pLock, nullptr) << "the desk queued fewer than two rows";
    pLock.reset();

    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::string& text = boxes.Shown()[0].text;
    EXPECT_EQ(text.rfind(kLockedText, 0), 0u) << text;
    EXPECT_EQ(text.find("nothing was written"), std::string::npos) << text;
    EXPECT_NE(text.find("[SQLite]database is locked"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n" + kQueued + "IN/OUT、等级\n" + kNotQueued + "留言、不打扰、换房、信息"),
              std::string::npos)
        << text;

    CtlRow check = Expected("8101", kOperator, tolvane::schema::kCheck, 0);
    CtlRow grade = Expected("8101", kOperator, tolvane::schema::kGrade, 3);
    EXPECT_EQ(db.CtlRows(), (std::vector<CtlRow>{check, grade}));
}

} // namespace
