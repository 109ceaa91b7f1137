// BUTTON other than a group box: a push button, check box or radio button.
#pragma once

#include <QAbstractButton>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "QtWindow.h"

class CButtonWindow : public CQtWindow<QAbstractButton, CButton> {
public:
    CButtonWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    // A group box for BS_GROUPBOX, else a button.
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    bool IsDefaultButton() const override;
    // 0 clear, 1 checked, 2 indeterminate (a three-state check box).
    int GetCheck() const;
    void SetCheck(int nCheck);
    // Presses the button as a click would; false when it is disabled or hidden.
    bool Press();
};
