#include "private/PlainWindow.h"

#include <afx/core/Trace.h>

CPlainWindow::CPlainWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
{
    // A child widget's window title is never drawn: it holds the text.
    CreateWidget(pParent)->setWindowTitle(AfxToQString(item.strText));
    TRACE("%s %u: window class not drawn by the dialog layer\n", item.strClass.GetString(), item.wId);
}

std::unique_ptr<HWND__> CPlainWindow::Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
{
    return std::make_unique<CPlainWindow>(pHost, item, pParent);
}
