/*
 * Builds a small dialog from a template made in memory and keeps a log of named events for tests
 * to read. The constructor hands over the template and the list data; when the dialog is created,
 * the data exchange ties the members to their controls, and only then does the test's own start
 * hook run. Event logs a name and runs the hook stored under it, and Count reads that same log.
 */
#include "TestDialog.h"

#include <algorithm>

CDialogTemplate TestTemplate()
{
    using uitest::Item;
    // Two controls depart from these shared styles on purpose of contrast: IDC_EDIT_NOTAB has no
    // WS_TABSTOP, so Tab passes it by, and IDC_COMBO_PLAIN has no CBS_SORT, so it keeps its items
    // in the order they were added.
    const DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    const DWORD kList = WS_VSCROLL | WS_TABSTOP;
    return uitest::Template(
        "\xe6\xb5\x8b\xe8\xaf\x95", 186, 120,  // 测试
        {
            Item("STATIC", IDC_LABEL, SS_LEFT | WS_GROUP, 8, 8, 40, 8, "\xe6\xa0\x87\xe7\xad\xbe\xef\xbc\x9a"),  // 标签：
            Item("EDIT", IDC_EDIT_A, kEdit, 52, 7, 60, 12),
            Item("EDIT", IDC_EDIT_B, kEdit, 52, 21, 60, 12),
            Item("COMBOBOX", IDC_COMBO_EDIT, CBS_DROPDOWN | CBS_SORT | kList, 52, 35, 60, 69),
            Item("COMBOBOX", IDC_COMBO_LIST, CBS_DROPDOWNLIST | CBS_SORT | kList, 52, 49, 60, 39),
            Item("COMBOBOX", IDC_COMBO_PLAIN, CBS_DROPDOWNLIST | kList, 52, 63, 60, 54),
            Item("EDIT", IDC_EDIT_NOTAB, ES_AUTOHSCROLL, 52, 77, 60, 12),
            Item("EDIT", IDC_EDIT_PASSWORD, kEdit | ES_PASSWORD, 52, 91, 60, 12),
            Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 125, 7, 46, 14, "\xe7\xa1\xae\xe5\xae\x9a"),  // 确定
            Item("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 125, 24, 46, 14, "\xe5\x8f\x96\xe6\xb6\x88"),  // 取消
        });
}

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
    ON_BN_CLICKED(IDOK, OnOKClicked)
    ON_BN_CLICKED(IDCANCEL, OnCancelClicked)
    ON_CBN_SELCHANGE(IDC_COMBO_EDIT, OnSelchangeComboEdit)
    ON_CBN_SELCHANGE(IDC_COMBO_LIST, OnSelchangeComboList)
    ON_EN_SETFOCUS(IDC_EDIT_A, OnSetfocusEditA)
    ON_EN_KILLFOCUS(IDC_EDIT_A, OnKillfocusEditA)
    ON_EN_SETFOCUS(IDC_EDIT_B, OnSetfocusEditB)
    ON_EN_KILLFOCUS(IDC_EDIT_B, OnKillfocusEditB)
END_MESSAGE_MAP()

CTestDialog::CTestDialog(const std::vector<CDlgInitEntry>& init)
{
    InitModalIndirect(TestTemplate(), init);
}

// Counts exact matches of the whole name; an event that never came gives 0.
int CTestDialog::Count(const std::string& strEvent) const
{
    return static_cast<int>(std::count(m_log.begin(), m_log.end(), strEvent));
}

void CTestDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_A, m_editA);
    DDX_Control(pDX, IDC_EDIT_B, m_editB);
    DDX_Control(pDX, IDC_EDIT_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_COMBO_EDIT, m_comboEdit);
    DDX_Control(pDX, IDC_COMBO_LIST, m_comboList);
    DDX_Control(pDX, IDC_COMBO_PLAIN, m_comboPlain);
}

BOOL CTestDialog::OnInitDialog()
{
    // The base call comes first because it runs DoDataExchange, so the hook finds the control
    // members attached. With a hook set, its result replaces the base's; FALSE tells the framework
    // that the focus has already been placed.
    const BOOL bBase = CDialog::OnInitDialog();
    return m_onInit ? m_onInit() : bBase;
}

void CTestDialog::Event(const std::string& strEvent)
{
    // Logged before the hook runs, so a hook that calls Count for its own event already finds it
    // included. The lookup uses find, which adds no entry for a name without a hook.
    m_log.push_back(strEvent);
    auto it = m_hooks.find(strEvent);
    if (it != m_hooks.end() && it->second)
        it->second();
}
