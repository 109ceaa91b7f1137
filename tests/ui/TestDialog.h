// A small dialog for the layer's tests: two edit fields, three combo boxes,
// OK and Cancel, with a message map that logs every notification.
#pragma once

#include "UiTestHelpers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

enum {
    IDC_LABEL = 200,
    IDC_EDIT_A = 201,
    IDC_EDIT_B = 202,
    IDC_COMBO_EDIT = 203,   // drop-down with an editable text, sorted
    IDC_COMBO_LIST = 204,   // drop-down list, sorted
    IDC_COMBO_PLAIN = 205,  // drop-down list in the order of adding
    IDC_EDIT_NOTAB = 206,   // no tab stop, no border
    IDC_EDIT_PASSWORD = 207,
    IDC_MISSING = 999,
};

CDialogTemplate TestTemplate();

class CTestDialog : public CDialog {
public:
    explicit CTestDialog(const std::vector<CDlgInitEntry>& init = {});

    // Every notification the map received, in order ("killfocus 201").
    std::vector<std::string> m_log;
    // Runs after the notification of that name has been logged.
    std::map<std::string, std::function<void()>> m_hooks;
    // Runs at the end of OnInitDialog; its result is returned.
    std::function<BOOL()> m_onInit;
    int m_nOnOK = 0;      // the virtuals reached, which stay empty
    int m_nOnCancel = 0;

    CEdit m_editA;
    CEdit m_editB;
    CEdit m_editPassword;
    CComboBox m_comboEdit;
    CComboBox m_comboList;
    CComboBox m_comboPlain;

    int Count(const std::string& strEvent) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override { ++m_nOnOK; }
    void OnCancel() override { ++m_nOnCancel; }

    void OnOKClicked() { Event("clicked IDOK"); }
    void OnCancelClicked() { Event("clicked IDCANCEL"); }
    void OnSelchangeComboEdit() { Event("selchange 203"); }
    void OnSelchangeComboList() { Event("selchange 204"); }
    void OnSetfocusEditA() { Event("setfocus 201"); }
    void OnKillfocusEditA() { Event("killfocus 201"); }
    void OnSetfocusEditB() { Event("setfocus 202"); }
    void OnKillfocusEditB() { Event("killfocus 202"); }

    DECLARE_MESSAGE_MAP()

private:
    void Event(const std::string& strEvent);
};

// A dialog without handlers of its own: CDialog's OnOK and OnCancel end it.
class CPlainDialog : public CDialog {
public:
    CPlainDialog() { InitModalIndirect(TestTemplate()); }
};
