// CComboBox on real Qt combo boxes: sorted adding, selection, searching,
// texts, and the batched hand-over of a large list.
#include "TestDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace {

// Runs body inside a modal run of the test dialog, then ends the run.
void InDialog(const std::function<void(CTestDialog&, QDialog&)>& body)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog& window) {
        body(dlg, window);
        dlg.EndDialog(IDOK);
    });
}

std::vector<std::string> Items(const CComboBox& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString str;
        combo.GetLBText(i, str);
        items.push_back(str.str());
    }
    return items;
}

std::string Text(const CWnd& wnd)
{
    CString str;
    wnd.GetWindowText(str);
    return str.str();
}

TEST(ComboBox, SortedAddStringPlacesEachItemAfterEqualTextsIgnoringCase)
{
    struct CAdd {
        const char* pszText;
        int nExpected;
    };
    const CAdd kAdds[] = {
        {"8102", 0}, {"8101", 0}, {"b", 2},
        {"A", 2},
        {"a", 3},     // equal to "A" but for case: after it
        {"B", 5},     // after "b"
        {"8101", 1},  // the same text again: kept, after the first
        {"ab", 5},    // between "a" and "b"
        {"", 0},      // the empty text sorts first
    };
    InDialog([&](CTestDialog& dlg, QDialog&) {
        for (const CAdd& add : kAdds) {
            SCOPED_TRACE(add.pszText);
            EXPECT_EQ(dlg.m_comboEdit.AddString(add.pszText), add.nExpected);
        }
        EXPECT_EQ(Items(dlg.m_comboEdit),
                  (std::vector<std::string>{"", "8101", "8101", "8102", "A", "a", "ab", "b", "B"}));
        // The same order reaches the widget by the next turn of the event loop.
        QCoreApplication::processEvents();
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        ASSERT_NE(pCombo, nullptr);
        ASSERT_EQ(pCombo->count(), 9);
        EXPECT_EQ(pCombo->itemText(6).toStdString(), "ab");
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
    });
}

TEST(ComboBox, UnsortedListKeepsTheOrderOfAddingAndInsertStringIgnoresSorting)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        EXPECT_EQ(dlg.m_comboPlain.AddString("OOO"), 0);
        EXPECT_EQ(dlg.m_comboPlain.AddString("VCI"), 1);
        EXPECT_EQ(dlg.m_comboPlain.AddString("A"), 2);
        EXPECT_EQ(dlg.m_comboPlain.InsertString(1, "ODP"), 1);
        EXPECT_EQ(dlg.m_comboPlain.InsertString(-1, "B"), 4);
        EXPECT_EQ(dlg.m_comboPlain.InsertString(9, "X"), CB_ERR);
        EXPECT_EQ(Items(dlg.m_comboPlain), (std::vector<std::string>{"OOO", "ODP", "VCI", "A", "B"}));

        // In a sorted list InsertString puts the item where it is told.
        dlg.m_comboList.AddString("b");
        EXPECT_EQ(dlg.m_comboList.InsertString(0, "z"), 0);
        EXPECT_EQ(Items(dlg.m_comboList), (std::vector<std::string>{"z", "b"}));
    });
}

TEST(ComboBox, AddingItemsSelectsNothing)
{
    // Qt selects the first item that enters an empty list; Windows does not.
    InDialog([&](CTestDialog& dlg, QDialog&) {
        dlg.m_comboList.AddString("1 - Check In");
        dlg.m_comboPlain.AddString("OOO");
        dlg.m_comboEdit.AddString("8101");
        for (CComboBox* pCombo : {&dlg.m_comboList, &dlg.m_comboPlain, &dlg.m_comboEdit}) {
            EXPECT_EQ(pCombo->GetCurSel(), CB_ERR);
            EXPECT_EQ(Text(*pCombo), "");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST)->currentIndex(), -1);
    });
}

TEST(ComboBox, SetCurSelOutsideTheListLeavesNoSelectionAndEmptiesTheEditPart)
{
    struct CSetCase {
        int nSelect;
        int nReturned;
        int nSelected;
        const char* pszEditText;
    };
    const CSetCase kCases[] = {
        {1, 1, 1, "8102"},
        {-1, CB_ERR, CB_ERR, ""},
        {2, 2, 2, "8103"},
        {3, CB_ERR, CB_ERR, ""},  // one past the end
        {0, 0, 0, "8101"},
        {-7, CB_ERR, CB_ERR, ""},
    };
    InDialog([&](CTestDialog& dlg, QDialog&) {
        for (const char* psz : {"8103", "8101", "8102"})
            dlg.m_comboEdit.AddString(psz);
        for (const CSetCase& c : kCases) {
            SCOPED_TRACE(c.nSelect);
            EXPECT_EQ(dlg.m_comboEdit.SetCurSel(c.nSelect), c.nReturned);
            EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), c.nSelected);
            EXPECT_EQ(Text(dlg.m_comboEdit), c.pszEditText);
            EXPECT_EQ(uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT)->lineEdit()->text().toStdString(),
                      c.pszEditText);
        }
        // A typed text goes as well.
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        pCombo->setFocus();
        QTest::keyClick(pCombo, Qt::Key_End);
        QTest::keyClicks(pCombo, "9999");
        EXPECT_EQ(Text(dlg.m_comboEdit), "9999");
        EXPECT_EQ(dlg.m_comboEdit.SetCurSel(-1), CB_ERR);
        EXPECT_EQ(Text(dlg.m_comboEdit), "");

        // Without an edit part the window text is the selected item's.
        dlg.m_comboList.AddString("1 - Check In");
        dlg.m_comboList.AddString("0 - Check Out");
        EXPECT_EQ(dlg.m_comboList.SetCurSel(1), 1);
        EXPECT_EQ(Text(dlg.m_comboList), "1 - Check In");
        EXPECT_EQ(dlg.m_comboList.SetCurSel(2), CB_ERR);
        EXPECT_EQ(dlg.m_comboList.GetCurSel(), CB_ERR);
        EXPECT_EQ(Text(dlg.m_comboList), "");
    });
}

TEST(ComboBox, FindStringMatchesBeginningsAndFindStringExactWholeTexts)
{
    struct CFindCase {
        int nStartAfter;
        const char* pszText;
        int nPrefix;  // FindString
        int nExact;   // FindStringExact
    };
    const CFindCase kCases[] = {
        {-1, "o", 0, CB_ERR},    // "OOO" begins with it; nothing is it
        {-1, "oci", 4, 4},       // case ignored both ways
        {-1, "vc", 1, CB_ERR},
        {1, "vc", 2, CB_ERR},    // the search starts after nStartAfter
        {2, "vc", 1, CB_ERR},    // and goes round to the start
        {-1, "A", 5, 5},
        {5, "o", 0, CB_ERR},
        {4, "oci", 4, 4},        // round to the start item itself
        {-1, "X", CB_ERR, CB_ERR},
        {-1, "OOOO", CB_ERR, CB_ERR},
        {-1, "", 0, CB_ERR},     // every text begins with the empty text
        {99, "a", 5, 5},         // a start past the end searches from the first item
    };
    InDialog([&](CTestDialog& dlg, QDialog&) {
        for (const char* psz : {"OOO", "VCI", "VCP", "VDI", "OCI", "A"})
            dlg.m_comboPlain.AddString(psz);
        for (const CFindCase& c : kCases) {
            SCOPED_TRACE(std::string(c.pszText) + " after " + std::to_string(c.nStartAfter));
            EXPECT_EQ(dlg.m_comboPlain.FindString(c.nStartAfter, c.pszText), c.nPrefix);
            EXPECT_EQ(dlg.m_comboPlain.FindStringExact(c.nStartAfter, c.pszText), c.nExact);
        }
        // An empty list has nothing to find.
        EXPECT_EQ(dlg.m_comboList.FindString(-1, ""), CB_ERR);
        EXPECT_EQ(dlg.m_comboList.FindStringExact(-1, "A"), CB_ERR);
    });
}

TEST(ComboBox, TextsLengthsAndRemoval)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        const char* kGrade = "2 - \xe5\xb8\x82\xe8\xaf\x9d";  // 2 - 市话
        dlg.m_comboList.AddString(kGrade);
        dlg.m_comboList.AddString("1");
        CString str("unchanged");
        dlg.m_comboList.GetLBText(1, str);
        EXPECT_EQ(str.str(), kGrade);
        EXPECT_EQ(dlg.m_comboList.GetLBTextLen(1), 6);  // characters, not bytes
        EXPECT_EQ(dlg.m_comboList.GetLBTextLen(2), CB_ERR);
        dlg.m_comboList.GetLBText(2, str);
        EXPECT_EQ(str.str(), "");

        // Removing the selected item leaves no selection; the rest shift.
        dlg.m_comboList.AddString("3");
        dlg.m_comboList.SetCurSel(2);
        EXPECT_EQ(dlg.m_comboList.DeleteString(0), 2);
        EXPECT_EQ(dlg.m_comboList.GetCurSel(), 1);
        EXPECT_EQ(Text(dlg.m_comboList), "3");
        EXPECT_EQ(dlg.m_comboList.DeleteString(1), 1);
        EXPECT_EQ(dlg.m_comboList.GetCurSel(), CB_ERR);
        EXPECT_EQ(dlg.m_comboList.DeleteString(5), CB_ERR);

        // Many removals: the remaining items keep their texts and order.
        for (const char* psz : {"u", "v", "w", "x", "y", "z"})
            dlg.m_comboPlain.AddString(psz);
        for (int i = 0; i < 3; ++i)
            dlg.m_comboPlain.DeleteString(1);
        dlg.m_comboPlain.DeleteString(0);
        EXPECT_EQ(Items(dlg.m_comboPlain), (std::vector<std::string>{"y", "z"}));
        dlg.m_comboPlain.AddString("a");
        QCoreApplication::processEvents();
        auto* pPlain = uitest::Control<QComboBox>(dlg, IDC_COMBO_PLAIN);
        ASSERT_EQ(pPlain->count(), 3);
        EXPECT_EQ(pPlain->itemText(1).toStdString(), "z");
        EXPECT_EQ(pPlain->itemText(2).toStdString(), "a");

        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.SetCurSel(0);
        dlg.m_comboEdit.ResetContent();
        EXPECT_EQ(dlg.m_comboEdit.GetCount(), 0);
        EXPECT_EQ(Text(dlg.m_comboEdit), "");
    });
}

TEST(ComboBox, SetWindowTextOfAnEditableComboSetsItsEditPartAndNamesNoItem)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.SetCurSel(0);
        dlg.m_comboEdit.SetWindowText("8888");
        EXPECT_EQ(Text(dlg.m_comboEdit), "8888");
        EXPECT_EQ(dlg.m_comboEdit.GetWindowTextLength(), 4);
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
        EXPECT_EQ(dlg.m_comboEdit.GetCount(), 1);  // nothing is added to the list
    });
}

TEST(ComboBox, TypingInTheEditPartLeavesTheListWithoutASelection)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.AddString("8102");
        dlg.m_comboEdit.SetCurSel(1);
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        pCombo->setFocus();
        QTest::keyClick(pCombo, Qt::Key_End);  // the program's text shows from its start
        QTest::keyClick(pCombo, Qt::Key_Backspace);
        QTest::keyClicks(pCombo, "1");
        EXPECT_EQ(Text(dlg.m_comboEdit), "8101");
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
        // Leaving the box with a text equal to an item does not select it.
        QTest::keyClick(pCombo, Qt::Key_Tab);
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), CB_ERR);
        EXPECT_EQ(Text(dlg.m_comboEdit), "8101");
        EXPECT_EQ(dlg.Count("selchange 203"), 0);
    });
}

TEST(ComboBox, TenThousandAddStringsReachQtAsOneModelReset)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        QCoreApplication::processEvents();
        QSignalSpy resets(pCombo->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(pCombo->model(), &QAbstractItemModel::rowsInserted);
        // Added in an order that is not the sorted one.
        const int kCount = 10000;
        for (int i = 0; i < kCount; ++i)
            dlg.m_comboEdit.AddString(std::to_string(80000 + (i * 7919) % kCount).c_str());
        EXPECT_EQ(dlg.m_comboEdit.GetCount(), kCount);
        CString str;
        dlg.m_comboEdit.GetLBText(0, str);
        EXPECT_EQ(str.str(), "80000");
        dlg.m_comboEdit.GetLBText(kCount - 1, str);
        EXPECT_EQ(str.str(), "89999");

        QCoreApplication::processEvents();
        EXPECT_EQ(pCombo->count(), kCount);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(inserts.count(), 0);
        EXPECT_EQ(pCombo->itemText(4321).toStdString(), "84321");
        EXPECT_EQ(pCombo->currentIndex(), -1);
    });
}

TEST(ComboBox, ABatchKeepsTheSelectionAndTheEditText)
{
    InDialog([&](CTestDialog& dlg, QDialog&) {
        auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_EDIT);
        dlg.m_comboEdit.AddString("8105");
        dlg.m_comboEdit.AddString("8107");
        EXPECT_EQ(dlg.m_comboEdit.SetCurSel(0), 0);
        // Items before, after and equal to the selected one.
        dlg.m_comboEdit.AddString("8101");
        dlg.m_comboEdit.AddString("8109");
        dlg.m_comboEdit.AddString("8105");
        dlg.m_comboEdit.AddString("8103");
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), 2);
        EXPECT_EQ(pCombo->currentText().toStdString(), "8105");
        EXPECT_EQ(Text(dlg.m_comboEdit), "8105");
        // Removing an item before it moves the selection up with it.
        dlg.m_comboEdit.DeleteString(0);
        EXPECT_EQ(dlg.m_comboEdit.GetCurSel(), 1);
        EXPECT_EQ(Text(dlg.m_comboEdit), "8105");
    });
}

} // namespace
