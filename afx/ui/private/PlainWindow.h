// A control of a window class that the layer does not draw: a plain widget
// that keeps its place, its text and its id.
#pragma once

#include <afx/module/DialogTemplate.h>

#include "QtWindow.h"

class CPlainWindow : public CQtWindow<QWidget, CWnd, &QWidget::windowTitle, &QWidget::setWindowTitle> {
public:
    CPlainWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
};
