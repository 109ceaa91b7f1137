// STATIC: a label.
#pragma once

#include <QLabel>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "QtWindow.h"

class CStaticWindow : public CQtWindow<QLabel, CStatic> {
public:
    CStaticWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    // Whether the text marks a mnemonic ("&x"), which moves the focus to the
    // next control with a tab stop.
    bool HasMnemonic() const;
    void SetBuddy(QWidget* pBuddy);
};
