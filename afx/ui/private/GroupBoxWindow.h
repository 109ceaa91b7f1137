// BUTTON with BS_GROUPBOX: a frame with a title around other controls.
#pragma once

#include <QGroupBox>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "QtWindow.h"

class CGroupBoxWindow : public CQtWindow<QGroupBox, CButton, &QGroupBox::title, &QGroupBox::setTitle> {
public:
    CGroupBoxWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
};
