// Pointer input and the caret as a desk's hands meet them: the wheel turns
// only the control that has the focus, and a text the program sets shows
// from its first character.
#include "TestDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <string>

namespace {

struct CWheelCase {
    const char* pszName;
    int nFocus;     // the control with the focus
    int nUnder;     // the control under the pointer
    int nChanged;   // the list that moves one item down, 0 for none
};

const CWheelCase kWheelCases[] = {
    {"over a list, the caret in a field", IDC_EDIT_PASSWORD, IDC_COMBO_LIST, 0},
    {"over the editable list, the caret in a field", IDC_EDIT_A, IDC_COMBO_EDIT, 0},
    {"over a label, the caret in a field", IDC_EDIT_A, IDC_LABEL, 0},
    {"over the focused list itself", IDC_COMBO_LIST, IDC_COMBO_LIST, IDC_COMBO_LIST},
    {"over the focused editable list itself", IDC_COMBO_EDIT, IDC_COMBO_EDIT, IDC_COMBO_EDIT},
    {"over another list, the focus in a list", IDC_COMBO_PLAIN, IDC_COMBO_LIST, IDC_COMBO_PLAIN},
    {"over a field, the focus in a list", IDC_COMBO_LIST, IDC_EDIT_B, IDC_COMBO_LIST},
};

TEST(Wheel, OnlyTheControlWithTheFocusTurns)
{
    for (const CWheelCase& c : kWheelCases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        uitest::RunModal(dlg, [&](QDialog&) {
            for (CComboBox* pCombo : {&dlg.m_comboEdit, &dlg.m_comboList, &dlg.m_comboPlain}) {
                for (const char* pszItem : {"8101", "8102", "8103"})
                    pCombo->AddString(pszItem);
                pCombo->SetCurSel(1);
            }
            QWidget* pFocus = uitest::Widget(dlg, c.nFocus);
            pFocus->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(uitest::WaitFor([&] { return pFocus->hasFocus(); }));
            dlg.m_log.clear();

            uitest::WheelOver(uitest::Widget(dlg, c.nUnder));

            for (int nId : {IDC_COMBO_EDIT, IDC_COMBO_LIST, IDC_COMBO_PLAIN}) {
                CComboBox* pCombo = static_cast<CComboBox*>(dlg.GetDlgItem(nId));
                EXPECT_EQ(pCombo->GetCurSel(), nId == c.nChanged ? 2 : 1) << "list " << nId;
            }
            // A turn of the focused list is the user's choice, as on the
            // platform; the lists without the focus say nothing.
            EXPECT_EQ(dlg.Count("selchange 203"), c.nChanged == IDC_COMBO_EDIT ? 1 : 0);
            EXPECT_EQ(dlg.Count("selchange 204"), c.nChanged == IDC_COMBO_LIST ? 1 : 0);
            EXPECT_EQ(pFocus->hasFocus(), true);
            dlg.EndDialog(IDOK);
        });
    }
}

// The first character of a field, and where the caret is drawn.
struct CShown {
    int nCursor;
    int nCaretX;
};

CShown Shown(QLineEdit* pEdit)
{
    return {pEdit->cursorPosition(), pEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()};
}

const char kLongTime[] = "05-07-2024 06:30:00 and a note that is far longer than the field is wide";

TEST(Caret, ATextSetByTheProgramShowsFromItsFirstCharacter)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        auto* pEditB = uitest::Control<QLineEdit>(dlg, IDC_EDIT_B);
        auto* pComboEdit = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT)->lineEdit();
        uitest::Widget(dlg, IDC_EDIT_A)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Widget(dlg, IDC_EDIT_A)->hasFocus(); }));

        dlg.m_editB.SetWindowText(kLongTime);
        dlg.m_comboEdit.SetWindowText(kLongTime);
        for (QLineEdit* pEdit : {pEditB, pComboEdit}) {
            SCOPED_TRACE(pEdit == pEditB ? "edit field" : "edit part of a combo box");
            ASSERT_GT(pEdit->fontMetrics().horizontalAdvance(kLongTime), pEdit->width());
            const CShown shown = Shown(pEdit);
            EXPECT_EQ(shown.nCursor, 0);
            EXPECT_LT(shown.nCaretX, pEdit->width() / 4);  // drawn at the left, the start in sight
        }

        // An item chosen by the program shows from its start too.
        dlg.m_comboEdit.AddString(kLongTime);
        dlg.m_comboEdit.SetCurSel(0);
        EXPECT_EQ(pComboEdit->cursorPosition(), 0);
        dlg.EndDialog(IDOK);
    });
}

TEST(Caret, WhileTheOperatorTypesInTheFieldTheCaretStaysAfterTheText)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        auto* pEditA = uitest::Control<QLineEdit>(dlg, IDC_EDIT_A);
        pEditA->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(uitest::WaitFor([&] { return pEditA->hasFocus(); }));
        QTest::keyClicks(pEditA, "0507");
        dlg.m_editA.SetWindowText("05-07-2024");
        EXPECT_EQ(pEditA->cursorPosition(), 10);
        QTest::keyClicks(pEditA, " 06");
        EXPECT_EQ(pEditA->text().toStdString(), "05-07-2024 06");
        dlg.EndDialog(IDOK);
    });
}

} // namespace

namespace {

// A field given the text it shows already ends as any text set by the
// program leaves it: no selection, nothing to undo, not modified, the caret
// at the start (at the end while the field has the focus).
struct CSameTextCase {
    const char* pszName;
    bool bFocus;
    bool bTyped;  // the operator typed the text, so there is something to undo
};

const CSameTextCase kSameTextCases[] = {
    {"set by the program, part of it selected", false, false},
    {"set by the program, the caret moved, the field focused", true, false},
    {"typed by the operator", true, true},
};

TEST(Caret, TheTextAFieldShowsAlreadySetAgainLeavesItAsAnyTextSetByTheProgram)
{
    for (const CSameTextCase& c : kSameTextCases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        uitest::RunModal(dlg, [&](QDialog&) {
            auto* pEdit = uitest::Control<QLineEdit>(dlg, IDC_EDIT_B);
            QWidget* pFocus = c.bFocus ? pEdit : uitest::Widget(dlg, IDC_EDIT_A);
            pFocus->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(uitest::WaitFor([&] { return pFocus->hasFocus(); }));
            if (c.bTyped)
                QTest::keyClicks(pEdit, "0507");
            else
                dlg.m_editB.SetWindowText("0507");
            pEdit->setSelection(1, 2);
            pEdit->setModified(true);
            ASSERT_EQ(pEdit->isUndoAvailable(), c.bTyped);

            dlg.m_editB.SetWindowText("0507");
            EXPECT_EQ(pEdit->text().toStdString(), "0507");
            EXPECT_FALSE(pEdit->hasSelectedText());
            EXPECT_FALSE(pEdit->isUndoAvailable());
            EXPECT_FALSE(pEdit->isModified());
            EXPECT_EQ(pEdit->cursorPosition(), c.bFocus ? 4 : 0);
            CString strShown;
            dlg.m_editB.GetWindowText(strShown);
            EXPECT_STREQ(strShown.GetString(), "0507");
            dlg.EndDialog(IDOK);
        });
    }
}

// Taking the selection away empties the edit part of a list, whether it
// showed an item, a text the program set, or nothing.
TEST(Caret, NoSelectionEmptiesTheEditPartOfAList)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        QLineEdit* pEdit = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT)->lineEdit();
        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.SetCurSel(0);
        ASSERT_EQ(pEdit->text().toStdString(), "8101");
        EXPECT_EQ(dlg.m_comboEdit.SetCurSel(-1), CB_ERR);
        EXPECT_EQ(pEdit->text().toStdString(), "");
        dlg.m_comboEdit.SetWindowText("8102");
        ASSERT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
        EXPECT_EQ(dlg.m_comboEdit.SetCurSel(-1), CB_ERR);
        EXPECT_EQ(pEdit->text().toStdString(), "");
        EXPECT_EQ(dlg.m_comboEdit.SetCurSel(-1), CB_ERR);
        EXPECT_EQ(pEdit->text().toStdString(), "");
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
        dlg.EndDialog(IDOK);
    });
}

} // namespace
