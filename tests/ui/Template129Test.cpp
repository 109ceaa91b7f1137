// The extension library's settings dialog, template 129 with its list data,
// found through the chain of registered modules and run by CDialog.
#include "UiTestHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "phone/Quenby/resource.h"

#include <string>
#include <vector>

// Quenby.rc, compiled and embedded in the test program (no entry point).
extern "C" {
// Only the addresses of these two arrays matter: they mark where the embedded resource data starts
// and where it ends, so neither has a size here.
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_begin[];
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_end[];
}

namespace {

// The module registered as its entry point would register it, for one test.
class CQuenbyRegistration {
public:
    CQuenbyRegistration()
    {
        static const AFX_MODULE_IMAGE image = {"Quenby", afx_module_res_begin, afx_module_res_end};
        EXPECT_TRUE(AfxInitExtensionModule(m_state, &image));
        new CDynLinkLibrary(m_state);  // the chain owns it
    }
    // Runs at the end of each test's scope, also when an ASSERT returns early, so the module does
    // not stay registered for the next test.
    ~CQuenbyRegistration() { AfxTermExtensionModule(m_state); }
    // A copy would hold the same module state and its destructor would terminate the module a
    // second time.
    CQuenbyRegistration(const CQuenbyRegistration&) = delete;
    CQuenbyRegistration& operator=(const CQuenbyRegistration&) = delete;

private:
    AFX_EXTENSION_MODULE m_state = {};
};

// Reads the items through the control's own interface, in the order the list holds them. A null
// pointer or another kind of control gives one marker item instead of an empty result, so a
// missing list cannot pass where an empty one is expected, as for IDC_COMBO1 and IDC_COMBO_GRADE
// below.
std::vector<std::string> Items(CWnd* pList)
{
    std::vector<std::string> items;
    auto* pCombo = pList && pList->IsKindOf(RUNTIME_CLASS(CComboBox)) ? static_cast<CComboBox*>(pList) : nullptr;
    if (!pCombo)
        return {"(no combo box)"};
    for (int i = 0; i < pCombo->GetCount(); ++i) {
        CString str;
        pCombo->GetLBText(i, str);
        items.push_back(str.str());
    }
    return items;
}

TEST(Template129, RunsFromTheRegisteredModuleWithItsControlsAndListItems)
{
    // Declared before the dialog, so it is destroyed after it: the module stays registered for as
    // long as the dialog exists.
    CQuenbyRegistration registration;
    CDialog dlg(IDD_FUNCSET);
    // The callback fills these while the dialog runs, and the expectations read them after it has
    // closed, when the controls can no longer be asked.
    std::string caption;
    std::vector<int> missing;
    std::vector<std::vector<std::string>> lists;
    std::vector<std::string> tabOrder;
    bool bPasswordMasked = false;
    bool bMaincodeEditable = false;
    const INT_PTR nResult = uitest::RunModal(dlg, [&](QDialog& window) {
        caption = window.windowTitle().toStdString();
        for (int nId : {1069, 1070, 1073, 1072, 1071, 1079, 1085, 1081, 1083, 1087, 1089, 1091, 1041, 1044, 1045, 1004,
                        1049, 1050, 1007, 1008, 1024, 1011, 1090, 1013, IDOK, IDCANCEL}) {
            if (!dlg.GetDlgItem(nId))
                missing.push_back(nId);
        }
        // The order here gives the indexes used below: lists[3] is the room-status list, lists[4]
        // and lists[5] are the two expected to be empty.
        for (int nId : {IDC_COMBO_CHECK, IDC_COMBO_MESSAGE, IDC_COMBO_DND, IDC_COMBO_ROOMSTATUS, IDC_COMBO1,
                        IDC_COMBO_GRADE})
            lists.push_back(Items(dlg.GetDlgItem(nId)));
        bPasswordMasked = uitest::Control<QLineEdit>(dlg, IDC_EDIT_PASSWORD)->echoMode() == QLineEdit::Password;
        bMaincodeEditable = uitest::Control<QComboBox>(dlg, IDC_COMBO1)->isEditable();
        // Each round notes the focus before it presses Tab, so the first entry is the control
        // focused at the start. Fourteen controls take part, and the fifteenth entry shows the
        // focus coming round to 1041 again.
        for (int i = 0; i < 15; ++i) {
            QWidget* pFocus = QApplication::focusWidget();
            tabOrder.push_back(pFocus ? pFocus->objectName().toStdString() : "(none)");
            QTest::keyClick(pFocus, Qt::Key_Tab);
        }
        // Escape closes the dialog, which ends the modal run with IDCANCEL.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(caption, "\xe6\x8c\x89\xe4\xb8\xbb\xe5\x8f\xab\xe5\x8f\xb7\xe8\xae\xbe\xe7\xbd\xae");  // 按主叫号设置
    EXPECT_TRUE(missing.empty());
    const std::string kCancel = "0 - \xe5\x8f\x96\xe6\xb6\x88";  // 0 - 取消
    const std::string kSet = "1 - \xe8\xae\xbe\xe7\xbd\xae";     // 1 - 设置
    // Stops the test here on a wrong count, since the lines below index the vector directly.
    ASSERT_EQ(lists.size(), 6u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"0 - Check Out", "1 - Check In"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{kCancel, kSet}));
    EXPECT_EQ(lists[2], (std::vector<std::string>{kCancel, kSet}));
    // The room-status list is not sorted: the stored order, "A" last.
    EXPECT_EQ(lists[3],
              (std::vector<std::string>{"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A"}));
    EXPECT_TRUE(lists[4].empty());
    EXPECT_TRUE(lists[5].empty());
    EXPECT_TRUE(bPasswordMasked);
    // An object name is the control's id in decimal, so "1" and "2" at the end are IDOK and
    // IDCANCEL.
    EXPECT_TRUE(bMaincodeEditable);
    // The extension list first, then template order; the labels have no tab stop.
    EXPECT_EQ(tabOrder, (std::vector<std::string>{"1041", "1044", "1045", "1004", "1049", "1050", "1007", "1008",
                                                  "1024", "1011", "1090", "1013", "1", "2", "1041"}));
}

// The key goes to an edit field, not to the OK button, so the result comes from the dialog's
// default handling of Enter; a plain CDialog has no handler of its own for it.
TEST(Template129, EnterEndsTheBaseDialogWithIdOk)
{
    CQuenbyRegistration registration;
    CDialog dlg(IDD_FUNCSET);
    EXPECT_EQ(uitest::RunModal(dlg, [&](QDialog&) { QTest::keyClick(uitest::Widget(dlg, IDC_EDIT4), Qt::Key_Return); }),
              IDOK);
}

// DoModal returns -1 when the dialog cannot be created. Run after the tests above in one process,
// this also relies on their registrations having been taken back.
TEST(Template129, WithoutTheRegistrationTheTemplateIsNotFound)
{
    CDialog dlg(IDD_FUNCSET);
    EXPECT_EQ(dlg.DoModal(), -1);
}

// Every text of the template fits its control as the dialog draws it: the
// labels and buttons their texts, each list every one of its items beside
// its drop-down arrow. The width a control needs is the style's own, the
// one a widget's size hint asks for.
TEST(Template129, EveryTextOfTheTemplateFitsItsControl)
{
    CQuenbyRegistration registration;
    CDialog dlg(IDD_FUNCSET);
    std::vector<std::string> tooSmall;
    int nChecked = 0;
    uitest::RunModal(dlg, [&](QDialog& window) {
        for (QWidget* pWidget : window.findChildren<QWidget*>()) {
            const QFontMetrics fm(pWidget->font());
            // Gathers the misfits instead of stopping at the first, so one run names them all with
            // their sizes. An exact fit passes: 50 needed in 50 is fine, 51 in 50 is reported.
            auto check = [&](const QString& text, int nNeeded, int nHas) {
                ++nChecked;
                if (nNeeded > nHas)
                    tooSmall.push_back(pWidget->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                                       std::to_string(nNeeded) + " px, has " + std::to_string(nHas));
            };
            // A label is checked twice, for width and for height, against the area left inside its
            // frame and margins.
            if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) {
                const QSize size = fm.size(Qt::TextSingleLine, pLabel->text());
                check(pLabel->text(), size.width(), pLabel->contentsRect().width());
                check(pLabel->text() + " (height)", size.height(), pLabel->contentsRect().height());
            } else if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) {
                QStyleOptionButton opt;
                opt.initFrom(pButton);
                opt.text = pButton->text();
                // The style adds its frame and margins to the bare text size. TextShowMnemonic
                // keeps the "&" of a shortcut from being measured as a character.
                const QSize needed = pButton->style()->sizeFromContents(
                    QStyle::CT_PushButton, &opt, fm.size(Qt::TextShowMnemonic, pButton->text()), pButton);
                check(pButton->text(), needed.width(), pButton->width());
            } else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) {
                // Each item is measured as if it were the selected one, so a long entry further
                // down the list is found too. An empty list adds no check.
                for (int i = 0; i < pCombo->count(); ++i) {
                    QStyleOptionComboBox opt;
                    opt.initFrom(pCombo);
                    opt.editable = pCombo->isEditable();
                    opt.currentText = pCombo->itemText(i);
                    const QSize needed = pCombo->style()->sizeFromContents(
                        QStyle::CT_ComboBox, &opt, QSize(fm.horizontalAdvance(opt.currentText), fm.height()), pCombo);
                    check(opt.currentText, needed.width(), pCombo->width());
                }
            }
        }
        dlg.EndDialog(IDCANCEL);
    });
    // Guards against a pass with little or nothing measured. The six lists read in the first test
    // hold 2 + 2 + 2 + 10 items, 16 checks, so they alone do not reach the bound.
    EXPECT_GT(nChecked, 26);
    // Compared with an empty vector, not tested with empty(), so that a failure prints the
    // entries.
    EXPECT_EQ(tooSmall, std::vector<std::string>{});
}

} // namespace
