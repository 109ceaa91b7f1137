/*
 * Builds a group box's widget from its template item, as a titled frame.
 */
#include "private/GroupBoxWindow.h"

CGroupBoxWindow::CGroupBoxWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
{
    QGroupBox* pGroup = CreateWidget(pParent);
    pGroup->setTitle(AfxToQString(item.strText));
    // With NoFocus, CDialogHost::CreateControls leaves it out of the tab order, even with
    // WS_TABSTOP.
    pGroup->setFocusPolicy(Qt::NoFocus);
}
