// Notifications from real key, mouse and focus events: where each comes
// from, where it goes through the message map, and that a handler with a
// modal box is not entered twice.
#include "TestDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

namespace {

std::string Text(const CWnd& wnd)
{
    CString str;
    wnd.GetWindowText(str);
    return str.str();
}

// Picks item nRow from the box's list as the user does: F4 drops the list
// down, a mouse click chooses.
void PickFromPopup(QComboBox* pCombo, int nRow)
{
    QTest::keyClick(pCombo, Qt::Key_F4);
    QAbstractItemView* pView = pCombo->view();
    ASSERT_TRUE(uitest::WaitFor([&] { return pView->isVisible(); }));
    // A list drawn as a menu ignores a release that comes within a double
    // click's time of its opening (it would be the end of the opening click).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect rect = pView->visualRect(pView->model()->index(nRow, 0));
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(pView->viewport()->width() / 2, rect.center().y()));
    ASSERT_TRUE(uitest::WaitFor([&] { return !pView->isVisible(); }));
}

TEST(Notification, SelchangeComesForTheUsersOwnChoicesOnly)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        for (const char* psz : {"8103", "8101", "8102"})
            dlg.m_comboEdit.AddString(psz);
        dlg.m_comboList.AddString("1 - Check In");
        dlg.m_comboList.AddString("0 - Check Out");
        auto* pEdit = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        auto* pList = uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST);

        struct CStep {
            const char* pszAction;
            std::function<void()> action;
            CComboBox* pCombo;
            const char* pszNotice;
            int nNotices;   // expected count of pszNotice so far
            int nSelected;  // the list's selection afterwards
        };
        const std::vector<CStep> kSteps = {
            {"Down from no selection", [&] { pEdit->setFocus(); QTest::keyClick(pEdit, Qt::Key_Down); },
             &dlg.m_comboEdit, "selchange 203", 1, 0},
            {"Down", [&] { QTest::keyClick(pEdit, Qt::Key_Down); }, &dlg.m_comboEdit, "selchange 203", 2, 1},
            {"Up", [&] { QTest::keyClick(pEdit, Qt::Key_Up); }, &dlg.m_comboEdit, "selchange 203", 3, 0},
            {"SetCurSel", [&] { dlg.m_comboEdit.SetCurSel(2); }, &dlg.m_comboEdit, "selchange 203", 3, 2},
            {"SetCurSel(-1)", [&] { dlg.m_comboEdit.SetCurSel(-1); }, &dlg.m_comboEdit, "selchange 203", 3, CB_ERR},
            {"popup pick", [&] { PickFromPopup(pEdit, 1); }, &dlg.m_comboEdit, "selchange 203", 4, 1},
            {"SetWindowText", [&] { dlg.m_comboEdit.SetWindowText("8103"); }, &dlg.m_comboEdit, "selchange 203", 4,
             CB_ERR},
            {"type-ahead", [&] { pList->setFocus(); QTest::keyClicks(pList, "1"); }, &dlg.m_comboList,
             "selchange 204", 1, 1},
            {"popup pick in a list", [&] { PickFromPopup(pList, 0); }, &dlg.m_comboList, "selchange 204", 2, 0},
            {"SetCurSel in a list", [&] { dlg.m_comboList.SetCurSel(1); }, &dlg.m_comboList, "selchange 204", 2, 1},
        };
        for (const CStep& step : kSteps) {
            SCOPED_TRACE(step.pszAction);
            step.action();
            EXPECT_EQ(dlg.Count(step.pszNotice), step.nNotices);
            EXPECT_EQ(step.pCombo->GetCurSel(), step.nSelected);
        }
        // A handler reading the selection sees the item the user chose.
        EXPECT_EQ(Text(dlg.m_comboEdit), "8103");
        dlg.EndDialog(IDOK);
    });
}

TEST(Notification, SelchangeHandlerSeesTheChosenItem)
{
    CTestDialog dlg;
    std::string seen;
    dlg.m_hooks["selchange 203"] = [&] {
        CString str;
        dlg.m_comboEdit.GetLBText(dlg.m_comboEdit.GetCurSel(), str);
        seen = str.str();
        // Selecting from the program inside the handler sends nothing more.
        dlg.m_comboEdit.SetCurSel(-1);
        dlg.m_comboEdit.SetCurSel(0);
    };
    uitest::RunModal(dlg, [&](QDialog&) {
        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.AddString("8102");
        PickFromPopup(uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT), 1);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(seen, "8102");
    EXPECT_EQ(dlg.Count("selchange 203"), 1);
}

TEST(Notification, EditFieldsReportGainingAndLosingTheFocus)
{
    CTestDialog dlg;
    std::vector<std::string> log;
    uitest::RunModal(dlg, [&](QDialog&) {
        QWidget* pEditA = uitest::Widget(dlg, IDC_EDIT_A);
        QWidget* pEditB = uitest::Widget(dlg, IDC_EDIT_B);
        QTest::keyClick(pEditA, Qt::Key_Tab);                    // A to B
        QTest::keyClick(pEditB, Qt::Key_Tab);                    // B to the combo box
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);  // back to B
        QTest::mouseClick(pEditA, Qt::LeftButton);               // B to A by mouse
        log = dlg.m_log;
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"setfocus 201", "killfocus 201", "setfocus 202", "killfocus 202",
                                             "setfocus 202", "killfocus 202", "setfocus 201"}));
}

// How each key and the close box reach the map when the derived class
// handles OK and Cancel itself (and leaves OnOK and OnCancel empty).
TEST(Notification, EnterEscapeAndTheCloseBoxArriveAsButtonClicks)
{
    struct CRoute {
        const char* pszAction;
        std::function<void(CTestDialog&, QDialog&)> action;
        const char* pszNotice;
    };
    const std::vector<CRoute> kRoutes = {
        {"Enter in an edit field", [](CTestDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_EDIT_A), Qt::Key_Return); },
         "clicked IDOK"},
        {"keypad Enter", [](CTestDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_EDIT_B), Qt::Key_Enter, Qt::KeypadModifier); },
         "clicked IDOK"},
        {"Enter in the editable combo box", [](CTestDialog& d, QDialog&) {
             QWidget* p = uitest::Widget(d, IDC_COMBO_EDIT);
             p->setFocus();
             QTest::keyClicks(p, "8101");
             QTest::keyClick(p, Qt::Key_Return);
         }, "clicked IDOK"},
        {"Enter in a drop-down list", [](CTestDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_COMBO_LIST), Qt::Key_Return); },
         "clicked IDOK"},
        {"Enter on the focused Cancel button", [](CTestDialog& d, QDialog&) {
             QWidget* p = uitest::Widget(d, IDCANCEL);
             p->setFocus();
             QTest::keyClick(p, Qt::Key_Return);
         }, "clicked IDCANCEL"},
        {"a click on OK", [](CTestDialog& d, QDialog&) { QTest::mouseClick(uitest::Widget(d, IDOK), Qt::LeftButton); },
         "clicked IDOK"},
        {"Escape in an edit field", [](CTestDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_EDIT_A), Qt::Key_Escape); },
         "clicked IDCANCEL"},
        {"Escape in the editable combo box", [](CTestDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_COMBO_EDIT), Qt::Key_Escape); },
         "clicked IDCANCEL"},
        {"the close box", [](CTestDialog&, QDialog& w) { w.windowHandle()->close(); }, "clicked IDCANCEL"},
        {"a click on Cancel", [](CTestDialog& d, QDialog&) { QTest::mouseClick(uitest::Widget(d, IDCANCEL), Qt::LeftButton); },
         "clicked IDCANCEL"},
    };
    for (const CRoute& route : kRoutes) {
        SCOPED_TRACE(route.pszAction);
        CTestDialog dlg;
        bool bStillUp = false;
        const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
            route.action(dlg, window);
            QCoreApplication::processEvents();
            bStillUp = window.isVisible();
            dlg.EndDialog(99);
        });
        EXPECT_EQ(dlg.m_log.back(), route.pszNotice);
        EXPECT_EQ(dlg.Count("clicked IDOK") + dlg.Count("clicked IDCANCEL"), 1);
        // The handlers did not end the run, and no route goes round them.
        EXPECT_TRUE(bStillUp);
        EXPECT_EQ(nResult, 99);
        EXPECT_EQ(dlg.m_nOnOK + dlg.m_nOnCancel, 0);
    }
}

TEST(Notification, WithoutHandlersOkAndCancelEndTheRunThroughCDialog)
{
    struct CRoute {
        const char* pszAction;
        std::function<void(CDialog&, QDialog&)> action;
        INT_PTR nResult;
    };
    const std::vector<CRoute> kRoutes = {
        {"Enter", [](CDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_EDIT_A), Qt::Key_Return); }, IDOK},
        {"a click on OK", [](CDialog& d, QDialog&) { QTest::mouseClick(uitest::Widget(d, IDOK), Qt::LeftButton); }, IDOK},
        {"Escape", [](CDialog& d, QDialog&) { QTest::keyClick(uitest::Widget(d, IDC_EDIT_A), Qt::Key_Escape); }, IDCANCEL},
        {"the close box", [](CDialog&, QDialog& w) { w.windowHandle()->close(); }, IDCANCEL},
        {"a click on Cancel", [](CDialog& d, QDialog&) { QTest::mouseClick(uitest::Widget(d, IDCANCEL), Qt::LeftButton); },
         IDCANCEL},
    };
    for (const CRoute& route : kRoutes) {
        SCOPED_TRACE(route.pszAction);
        CPlainDialog dlg;
        EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog& window) { route.action(dlg, window); }), route.nResult);
    }
}

TEST(Notification, EmptyOnOkAndOnCancelKeepTheDialogUp)
{
    class CEmptyVirtualsDialog : public CDialog {
    public:
        CEmptyVirtualsDialog() { InitModalIndirect(TestTemplate()); }
        int m_nOK = 0;
        int m_nCancel = 0;

    protected:
        void OnOK() override { ++m_nOK; }
        void OnCancel() override { ++m_nCancel; }
    };
    CEmptyVirtualsDialog dlg;
    bool bStillUp = false;
    uitest::RunModal(dlg, [&](QDialog& window) {
        QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_A), Qt::Key_Return);
        QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_A), Qt::Key_Escape);
        window.windowHandle()->close();
        QTest::mouseClick(uitest::Widget(dlg, IDCANCEL), Qt::LeftButton);
        QCoreApplication::processEvents();
        bStillUp = window.isVisible();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.m_nOK, 1);
    EXPECT_EQ(dlg.m_nCancel, 3);
    EXPECT_TRUE(bStillUp);
}

// The kill-focus handler of a field that opens a box, as a wakeup check
// does: while the box is up the field gets the focus-outs that the box's
// activation causes; none may run the handler again.
TEST(Notification, AKillFocusHandlerWithAMessageBoxRunsOnceAndTheFocusGoesOn)
{
    CTestDialog dlg;
    int nRuns = 0;
    int nResult = 0;
    dlg.m_hooks["killfocus 201"] = [&] {
        ++nRuns;
        nResult = dlg.MessageBox("bad time", "notice", MB_OK);
        dlg.m_editA.SetWindowText("restored");
    };
    std::string focusAfter;
    bool bActiveAfter = false;
    std::string textInBox;
    std::string textAfter;
    uitest::RunModal(dlg, [&](QDialog& window) {
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            textInBox = box.text().toStdString();
            QWidget* pEditA = uitest::Widget(dlg, IDC_EDIT_A);
            for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
                QFocusEvent out(QEvent::FocusOut, reason);
                QApplication::sendEvent(pEditA, &out);
            }
            uitest::DismissMessageBox(box);
        });
        QTest::keyClicks(uitest::Widget(dlg, IDC_EDIT_A), "xx");
        QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_A), Qt::Key_Tab);
        uitest::WaitFor([&] { return window.isActiveWindow(); });
        focusAfter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
        bActiveAfter = window.isActiveWindow();
        textAfter = Text(dlg.m_editA);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(nRuns, 1);
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(textInBox, "bad time");
    EXPECT_EQ(focusAfter, "202");  // where Tab sent it
    EXPECT_TRUE(bActiveAfter);
    EXPECT_EQ(textAfter, "restored");
    EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"setfocus 201", "killfocus 201", "setfocus 202"}));
}

TEST(Notification, AClickHandlerWithAMessageBoxIsNotEnteredAgainWhileTheBoxIsUp)
{
    CTestDialog dlg;
    int nBoxes = 0;
    dlg.m_hooks["clicked IDOK"] = [&] {
        ++nBoxes;
        dlg.MessageBox("confirm");
    };
    uitest::RunModal(dlg, [&](QDialog& window) {
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            // The same notice again while the handler waits for the box.
            uitest::Control<QPushButton>(dlg, IDOK)->click();
            QTest::keyClick(&window, Qt::Key_Return);
            uitest::DismissMessageBox(box);
        });
        QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_A), Qt::Key_Return);
        EXPECT_EQ(dlg.Count("clicked IDOK"), 1);
        // Once the handler has returned, the next click runs it again.
        uitest::WhenMessageBoxShows([&](QMessageBox& box) { uitest::DismissMessageBox(box); });
        uitest::Control<QPushButton>(dlg, IDOK)->click();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.Count("clicked IDOK"), 2);
    EXPECT_EQ(nBoxes, 2);
}

TEST(Notification, AfterABoxTheDialogIsActiveWithTheFocusWhereItWas)
{
    CTestDialog dlg;
    dlg.m_hooks["clicked IDOK"] = [&] { dlg.MessageBox("refused"); };
    std::string focusAfter;
    bool bActiveAfter = false;
    uitest::RunModal(dlg, [&](QDialog& window) {
        QWidget* pEditB = uitest::Widget(dlg, IDC_EDIT_B);
        QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_A), Qt::Key_Tab);
        uitest::WhenMessageBoxShows([&](QMessageBox& box) { uitest::DismissMessageBox(box); });
        QTest::keyClick(pEditB, Qt::Key_Return);  // the box opens and closes in here
        focusAfter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
        bActiveAfter = window.isActiveWindow();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(focusAfter, "202");
    EXPECT_TRUE(bActiveAfter);
    // The box took Qt's focus and gave it back: no focus change within the dialog.
    EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"setfocus 201", "killfocus 201", "setfocus 202", "clicked IDOK"}));
}

TEST(Notification, NothingReachesTheMapAfterEndDialog)
{
    CTestDialog dlg;
    dlg.m_hooks["clicked IDOK"] = [&] {
        dlg.EndDialog(IDOK);
        // Still inside the handler; the run ends when it returns.
        uitest::Control<QPushButton>(dlg, IDCANCEL)->click();
    };
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog&) { uitest::Control<QPushButton>(dlg, IDOK)->click(); }), IDOK);
    EXPECT_EQ(dlg.Count("clicked IDCANCEL"), 0);
    EXPECT_EQ(dlg.Count("killfocus 201"), 0);
}

} // namespace
