// Texts the program puts into controls that are not UTF-8 (GB2312 bytes an
// older program stored, or bytes that are no text) or hold a zero byte: shown readably, read
// back byte for byte while the control still shows them, and read as what
// the control shows once the operator edits. A zero character typed into a
// field is removed, since the platform's fields hold none.
#include "TestDialog.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void InDialog(const std::function<void(CTestDialog&, QDialog&)>& body)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog& window) {
        body(dlg, window);
        dlg.EndDialog(IDOK);
    });
}

std::string Text(const CWnd& wnd)
{
    CString str;
    wnd.GetWindowText(str);
    return str.str();
}

struct StoredCase {
    const char* name;
    std::string stored;  // the bytes the program sets
    std::string shown;   // UTF-8 of what the control shows
};

const StoredCase kStored[] = {
    {"UTF-8", "8101 张三", "8101 张三"},
    {"C3 28", "\xC3\x28", "\\xC3("},
    {"GB2312", "\xCC\xE1\xCA\xBE 8101", "提示 8101"},
    {"GB2312 cut short", "\xCC\xE1\xCA", "\\xCC\\xE1\\xCA"},  // not all of it is GB2312: bytes shown
    {"UTF-8 with a stray byte", "张\xFF三", "张\\xFF三"},
    {"a lone continuation", "\x80", "\\x80"},
    {"a zero byte", std::string("80\0 1", 5), "80\\x00 1"},  // never cut to "80"
    {"GB2312 and a zero byte", std::string("\xCC\xE1\0", 3), "\\xCC\\xE1\\x00"},
};

TEST(StoredText, AnEditFieldShowsItReadablyAndGivesItBackUntilEdited)
{
    InDialog([](CTestDialog& dlg, QDialog&) {
        auto* pEdit = uitest::Control<QLineEdit>(dlg, IDC_EDIT_A);
        ASSERT_NE(pEdit, nullptr);
        for (const StoredCase& c : kStored) {
            SCOPED_TRACE(c.name);
            dlg.m_editA.SetWindowText(CString(c.stored));
            EXPECT_EQ(pEdit->text().toStdString(), c.shown);
            EXPECT_EQ(Text(dlg.m_editA), c.stored) << "untouched, the field reads as it was set";

            // The operator types at the end: the field now holds what it shows.
            pEdit->setFocus();
            QTest::keyClick(pEdit, Qt::Key_End);
            QTest::keyClicks(pEdit, "9");
            EXPECT_EQ(Text(dlg.m_editA), c.shown + "9");
            // Typed back to what was shown, it is the operator's text, shown the same.
            QTest::keyClick(pEdit, Qt::Key_Backspace);
            EXPECT_EQ(pEdit->text().toStdString(), c.shown);
        }
    });
}

TEST(StoredText, AComboBoxItemShowsItReadablyAndGivesItBack)
{
    InDialog([](CTestDialog& dlg, QDialog&) {
        for (CComboBox* pCombo : {&dlg.m_comboEdit, &dlg.m_comboList}) {
            for (const StoredCase& c : kStored) {
                SCOPED_TRACE(c.name);
                pCombo->ResetContent();
                pCombo->AddString("0000");
                pCombo->AddString(CString(c.stored));
                const int nIndex = pCombo->FindStringExact(-1, CString(c.stored));
                ASSERT_NE(nIndex, CB_ERR);
                CString item;
                pCombo->GetLBText(nIndex, item);
                EXPECT_EQ(item.str(), c.stored);
                EXPECT_EQ(pCombo->GetLBTextLen(nIndex), item.GetLength());
                pCombo->SetCurSel(nIndex);
                EXPECT_EQ(Text(*pCombo), c.stored);
                auto* pBox = qobject_cast<QComboBox*>(uitest::Widget(dlg, pCombo->GetDlgCtrlID()));
                ASSERT_NE(pBox, nullptr);
                EXPECT_EQ(pBox->currentText().toStdString(), c.shown);
            }
        }
        // A text the program sets into the edit part reads back as set too.
        dlg.m_comboEdit.SetWindowText(CString("\xC3\x28"));
        EXPECT_EQ(Text(dlg.m_comboEdit), "\xC3\x28");
    });
}

// "80\0 1" beside "80" and "80 1": three items, each giving back its own
// bytes, so that a pick of the one with the zero byte can never stand for "80".
TEST(StoredText, AnItemWithAZeroByteStaysApartFromTheTextBeforeTheZero)
{
    InDialog([](CTestDialog& dlg, QDialog&) {
        const std::string zero("80\0 1", 5);
        for (CComboBox* pCombo : {&dlg.m_comboEdit, &dlg.m_comboList}) {
            pCombo->ResetContent();
            for (const std::string& item : {std::string("80 1"), zero, std::string("80")})
                pCombo->AddString(CString(item));
            ASSERT_EQ(pCombo->GetCount(), 3);
            std::vector<std::string> items;
            for (int i = 0; i < pCombo->GetCount(); ++i) {
                CString item;
                pCombo->GetLBText(i, item);
                items.push_back(item.str());
            }
            std::vector<std::string> sorted = items;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::vector<std::string>{"80", zero, "80 1"}));
            EXPECT_EQ(items[static_cast<size_t>(pCombo->FindStringExact(-1, "80"))], "80");
            const int nZero = pCombo->FindStringExact(-1, CString(zero));
            ASSERT_NE(nZero, CB_ERR);
            EXPECT_EQ(items[static_cast<size_t>(nZero)], zero);
            pCombo->SetCurSel(nZero);
            EXPECT_EQ(Text(*pCombo), zero);
            auto* pBox = qobject_cast<QComboBox*>(uitest::Widget(dlg, pCombo->GetDlgCtrlID()));
            ASSERT_NE(pBox, nullptr);
            EXPECT_EQ(pBox->currentText().toStdString(), "80\\x00 1");
        }
    });
}

TEST(StoredText, AZeroCharacterTypedIntoAFieldIsRemoved)
{
    InDialog([](CTestDialog& dlg, QDialog&) {
        struct {
            int nId;
            CWnd* pWnd;
        } fields[] = {{IDC_EDIT_A, &dlg.m_editA}, {IDC_COMBO_EDIT, &dlg.m_comboEdit}};
        for (const auto& f : fields) {
            SCOPED_TRACE(f.nId);
            QWidget* pWidget = uitest::Widget(dlg, f.nId);
            QLineEdit* pEdit = qobject_cast<QLineEdit*>(pWidget);
            if (!pEdit)
                pEdit = qobject_cast<QComboBox*>(pWidget)->lineEdit();
            pEdit->setFocus();
            uitest::CommitText(pEdit, QString::fromUtf8("ab") + QChar(0) + QString::fromUtf8("前台"));
            EXPECT_EQ(Text(*f.pWnd), "ab前台");
            QTest::keyClicks(pEdit, "c");
            EXPECT_EQ(Text(*f.pWnd), "ab前台c") << "the caret stays where the operator typed";
        }
    });
}

} // namespace
