// CFuncSet under a desk's hands and locale: the mouse wheel, the wakeup
// field as the form shows it, and the grade list of a Chinese desk.
#include "tests/phone/DialogDriver.h"
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/FunSet.h"

#include <cstdlib>
#include <cstring>

using namespace phonetest;

namespace {

class FuncSetDeskInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.AddStandardGrades();
        db.AddOperator(kOperator, kPassword);
        RoomRow room("8101");
        room.check = 1;
        room.grade = 2;
        room.wakeupStatus = 1;
        room.wakeupTime = "2024-05-07 06:30:00";
        db.AddRoom(room);
        db.AddRoom(RoomRow("8102"));
    }
    PhoneTestDb db;
};

// One notch over the grade list while the caret is in the pass-word field:
// the grade stays, and confirming queues no grade command.
TEST_F(FuncSetDeskInput, AWheelNotchOverTheGradeListWithTheCaretElsewhereQueuesNothing)
{
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog& window) {
                  PickItem(dlg, IDC_COMBO1, "8101");
                  ASSERT_EQ(Selection(dlg, IDC_COMBO_GRADE), 1);
                  TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
                  TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
                  uitest::WheelOver(Combo(dlg, IDC_COMBO_GRADE));
                  uitest::WheelOver(Combo(dlg, IDC_COMBO_GRADE), 1);
                  uitest::WheelOver(Combo(dlg, IDC_COMBO_GRADE));
                  EXPECT_EQ(Selection(dlg, IDC_COMBO_GRADE), 1);
                  PressEnter(window);
              }),
              IDOK);
    EXPECT_EQ(db.CtlRows(), std::vector<CtlRow>{});
}

// Over the extension list the wheel would pick another extension and clear
// the form, the operator's name and pass word with it.
TEST_F(FuncSetDeskInput, AWheelNotchOverTheExtensionListDoesNotPickAnother)
{
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8101");
        TypeInto(dlg, IDC_EDIT_OPERATOR, kOperator);
        TypeInto(dlg, IDC_EDIT_PASSWORD, kPassword);
        uitest::WheelOver(Combo(dlg, IDC_COMBO1));
        EXPECT_EQ(Text(dlg, IDC_COMBO1), "8101");
        EXPECT_EQ(Text(dlg, IDC_EDIT_PASSWORD), kPassword);
        EXPECT_EQ(Text(dlg, IDC_EDIT_OPERATOR), kOperator);
        EXPECT_EQ(Selection(dlg, IDC_COMBO_CHECK), 1);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

// The stored wakeup time shows from its first character: the day, then the
// month, never "07-2024 06:30:00" with the start scrolled away.
TEST_F(FuncSetDeskInput, ThePickedWakeupTimeShowsFromItsFirstCharacter)
{
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        PickItem(dlg, IDC_COMBO1, "8101");
        QLineEdit* pWakeup = Edit(dlg, IDC_EDIT4);
        EXPECT_EQ(pWakeup->text().toStdString(), "05-07-2024 06:30:00");
        EXPECT_EQ(pWakeup->cursorPosition(), 0);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

// On a Chinese desk the grade list is in pinyin order, so grade 3 of
// 国际长途, 国内长途, 内线, 市话 is 内线. Runs under zh_CN.UTF-8 (ctest sets it).
TEST(FuncSetChineseDesk, TheGradeListIsInPinyinOrder)
{
    const char* pszLocale = std::getenv("LC_ALL");
    if (!pszLocale || std::strcmp(pszLocale, "zh_CN.UTF-8") != 0)
        GTEST_SKIP() << "runs under LC_ALL=zh_CN.UTF-8";
    PhoneTestDb db;
    db.AddGrade(1, "国际长途");
    db.AddGrade(2, "国内长途");
    db.AddGrade(3, "内线");
    db.AddGrade(4, "市话");
    RoomRow room("8101");
    room.grade = 3;
    db.AddRoom(room);
    CFuncSet dlg(&db.Database(), kOperator, 0, nullptr);
    uitest::RunModal(dlg, [&](QDialog& window) {
        EXPECT_EQ(Items(dlg, IDC_COMBO_GRADE), (std::vector<std::string>{"国际长途", "国内长途", "内线", "市话"}));
        PickItem(dlg, IDC_COMBO1, "8101");
        EXPECT_EQ(Text(dlg, IDC_COMBO_GRADE), "内线");
        QTest::keyClick(&window, Qt::Key_Escape);
    });
}

} // namespace
