// What a handler sets in its fields and lists: the handler reads it back at
// once, the widgets receive only where it ends, and whatever can let the
// operator see the form meanwhile (a message box, a thrown exception, a
// focus change) finds it shown as the handler has left it so far.
#include "TestDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>

#include <string>

namespace {

std::string Text(CWnd& wnd)
{
    CString str;
    wnd.GetWindowText(str);
    return str.str();
}

void FillLists(CTestDialog& dlg)
{
    for (CComboBox* pCombo : {&dlg.m_comboEdit, &dlg.m_comboList}) {
        for (const char* pszItem : {"8101", "8102", "8103"})
            pCombo->AddString(pszItem);
    }
}

// A pick as the extension dialog handles it: the form cleared, then the
// picked row shown. The fields and lists that end as they began are never
// touched; the others change once.
TEST(HandlerUpdates, AFormClearedAndFilledInOneHandlerChangesEachWidgetOnce)
{
    CTestDialog dlg;
    std::vector<std::string> seen;
    dlg.m_hooks["selchange 203"] = [&] {
        const int nSel = dlg.m_comboEdit.GetCurSel();
        dlg.m_comboEdit.SetCurSel(-1);
        dlg.m_comboList.SetCurSel(-1);
        dlg.m_editA.SetWindowText("");
        dlg.m_editB.SetWindowText("");
        // The handler reads what it set, not what the widgets still show.
        seen.push_back(std::to_string(dlg.m_comboEdit.GetCurSel()) + " " + Text(dlg.m_comboEdit) + "|" +
                       std::to_string(dlg.m_comboList.GetCurSel()) + " " + Text(dlg.m_comboList) + "|" +
                       Text(dlg.m_editA) + "|" + Text(dlg.m_editB));
        dlg.m_comboEdit.SetCurSel(nSel);
        dlg.m_comboList.SetCurSel(2);
        dlg.m_editA.SetWindowText("\xe6\x96\xb0\xe7\x9a\x84");  // 新的
        dlg.m_editB.SetWindowText("kept");
        int nStart = -1, nEnd = -1;
        dlg.m_editA.SetSel(0, -1);
        dlg.m_editA.GetSel(nStart, nEnd);
        seen.push_back(std::to_string(dlg.m_comboEdit.GetCurSel()) + " " + Text(dlg.m_comboEdit) + "|" +
                       std::to_string(dlg.m_comboList.GetCurSel()) + " " + Text(dlg.m_comboList) + "|" +
                       Text(dlg.m_editA) + " " + std::to_string(nStart) + "-" + std::to_string(nEnd) + "|" +
                       Text(dlg.m_editB));
    };
    uitest::RunModal(dlg, [&](QDialog&) {
        FillLists(dlg);
        dlg.m_comboEdit.SetCurSel(0);
        dlg.m_comboList.SetCurSel(1);
        dlg.m_editA.SetWindowText("old");
        dlg.m_editB.SetWindowText("kept");
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        auto* pList = uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST);
        auto* pEditA = uitest::Control<QLineEdit>(dlg, IDC_EDIT_A);
        auto* pEditB = uitest::Control<QLineEdit>(dlg, IDC_EDIT_B);
        pCombo->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(uitest::WaitFor([&] { return pCombo->hasFocus(); }));
        QSignalSpy comboText(pCombo->lineEdit(), &QLineEdit::textChanged);
        QSignalSpy comboIndex(pCombo, &QComboBox::currentIndexChanged);
        QSignalSpy listIndex(pList, &QComboBox::currentIndexChanged);
        QSignalSpy editAText(pEditA, &QLineEdit::textChanged);
        QSignalSpy editBText(pEditB, &QLineEdit::textChanged);

        QTest::keyClick(pCombo, Qt::Key_Down);

        EXPECT_EQ(seen, (std::vector<std::string>{"-1 |-1 ||", "1 8102|2 8103|\xe6\x96\xb0\xe7\x9a\x84 0-2|kept"}));
        // The Down key itself moved the editable list; the handler's round
        // trip through no selection never reached it.
        EXPECT_EQ(comboText.count(), 1);
        EXPECT_EQ(comboIndex.count(), 1);
        EXPECT_EQ(listIndex.count(), 1);
        EXPECT_EQ(editAText.count(), 1);
        EXPECT_EQ(editBText.count(), 0);
        EXPECT_EQ(pCombo->currentIndex(), 1);
        EXPECT_EQ(pCombo->lineEdit()->text().toStdString(), "8102");
        EXPECT_EQ(pList->currentIndex(), 2);
        EXPECT_EQ(pEditA->text().toStdString(), "\xe6\x96\xb0\xe7\x9a\x84");
        EXPECT_EQ(pEditA->selectedText().toStdString(), "\xe6\x96\xb0\xe7\x9a\x84");
        EXPECT_EQ(pEditB->text().toStdString(), "kept");
        dlg.EndDialog(IDOK);
    });
}

// A handler that clears the form and then stops with a box, of its own or
// for a class-library exception it lets escape: behind the box, and after
// it, the form shows what the handler set before it stopped.
struct CStopCase {
    const char* pszName;
    bool bThrow;
};

const CStopCase kStopCases[] = {
    {"a message box of the handler's own", false},
    {"a CException the handler lets escape", true},
};

TEST(HandlerUpdates, BehindABoxTheFormShowsWhatTheHandlerSetSoFar)
{
    for (const CStopCase& c : kStopCases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        dlg.m_hooks["clicked IDOK"] = [&] {
            dlg.m_comboEdit.SetCurSel(-1);
            dlg.m_comboList.SetCurSel(2);
            dlg.m_editA.SetWindowText("cleared");
            if (c.bThrow)
                throw CNotSupportedException("the row is gone");
            dlg.MessageBox("the row is gone");
            dlg.m_editA.SetWindowText("after the box");
        };
        std::string behind;
        uitest::RunModal(dlg, [&](QDialog&) {
            FillLists(dlg);
            dlg.m_comboEdit.SetCurSel(0);
            dlg.m_comboList.SetCurSel(0);
            auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
            auto* pList = uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST);
            auto* pEditA = uitest::Control<QLineEdit>(dlg, IDC_EDIT_A);
            uitest::WhenMessageBoxShows([&](QMessageBox& box) {
                behind = std::to_string(pCombo->currentIndex()) + " " + pCombo->lineEdit()->text().toStdString() +
                         "|" + std::to_string(pList->currentIndex()) + "|" + pEditA->text().toStdString();
                uitest::DismissMessageBox(box);
            });
            QTest::keyClick(uitest::Widget(dlg, IDC_EDIT_B), Qt::Key_Return);
            EXPECT_EQ(behind, "-1 |2|cleared");
            EXPECT_EQ(pEditA->text().toStdString(), c.bThrow ? "cleared" : "after the box");
            EXPECT_EQ(pCombo->currentIndex(), -1);
            EXPECT_EQ(pList->currentIndex(), 2);
            dlg.EndDialog(IDOK);
        });
    }
}

// A handler that sets a field's text and moves the focus: the caret is where
// it would be had the text reached the field at once, at the start of a
// field without the focus and after the text of the one being typed in.
struct CFocusCase {
    const char* pszName;
    int nFocusBefore;
    int nFocusTo;
    int nCursor;  // in edit field A, whose text the handler sets
};

const char kLongText[] = "05-07-2024 06:30:00 and a note far longer than the field is wide";

const CFocusCase kFocusCases[] = {
    {"the focus moved into the field", IDC_EDIT_B, IDC_EDIT_A, 0},
    {"the focus moved out of the field", IDC_EDIT_A, IDC_EDIT_B, static_cast<int>(sizeof kLongText - 1)},
};

TEST(HandlerUpdates, AFocusMovedByTheHandlerFindsTheCaretWhereTheTextPutIt)
{
    for (const CFocusCase& c : kFocusCases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        dlg.m_hooks["clicked IDOK"] = [&] {
            dlg.m_editA.SetWindowText(kLongText);
            dlg.GetDlgItem(c.nFocusTo)->SetFocus();
        };
        uitest::RunModal(dlg, [&](QDialog&) {
            auto* pEditA = uitest::Control<QLineEdit>(dlg, IDC_EDIT_A);
            QWidget* pBefore = uitest::Widget(dlg, c.nFocusBefore);
            pBefore->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(uitest::WaitFor([&] { return pBefore->hasFocus(); }));
            // Enter presses the default button; the focus stays in the field.
            QTest::keyClick(pBefore, Qt::Key_Return);
            EXPECT_EQ(pEditA->text().toStdString(), kLongText);
            EXPECT_EQ(pEditA->cursorPosition(), c.nCursor);
            EXPECT_TRUE(uitest::Widget(dlg, c.nFocusTo)->hasFocus());
            dlg.EndDialog(IDOK);
        });
    }
}

} // namespace
