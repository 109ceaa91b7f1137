/*
 * Turns a dialog template's button item into a Qt widget and passes its clicks on as BN_CLICKED
 * through Notify. Make picks the window class, since a group box has its own, and the constructor
 * picks the widget from the style. The check state lives in the Qt widget alone, so GetCheck,
 * SetCheck and Press fetch it through QtWidget() and cope with null.
 */
#include "private/ButtonWindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <afx/ui/WindowStyles.h>

#include "private/GroupBoxWindow.h"

CButtonWindow::CButtonWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
{
    // The kind is a number, not a set of flags: BS_AUTOCHECKBOX (3) contains the bit of
    // BS_DEFPUSHBUTTON (1), so the masked value is compared whole.
    const DWORD dwKind = item.dwStyle & BS_TYPEMASK;
    QAbstractButton* pButton = nullptr;
    switch (dwKind) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* pCheck = CreateWidget<CQtControl<QCheckBox>>(pParent);
        pCheck->setTristate(dwKind == BS_3STATE || dwKind == BS_AUTO3STATE);
        pButton = pCheck;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        pButton = CreateWidget<CQtControl<QRadioButton>>(pParent);
        break;
    default: {
        auto* pPush = CreateWidget<CQtControl<QPushButton>>(pParent);
        // A focused push button takes Enter itself, as in any dialog.
        pPush->setAutoDefault(true);
        pPush->setDefault(dwKind == BS_DEFPUSHBUTTON);
        pButton = pPush;
        break;
    }
    }
    pButton->setText(AfxToQString(item.strText));
    // Qt emits clicked for a user's click and for click(), but not for setChecked(), so SetCheck
    // sends no notification.
    QObject::connect(pButton, &QAbstractButton::clicked, pButton, [this] { Notify(BN_CLICKED); });
}

std::unique_ptr<HWND__> CButtonWindow::Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
{
    if ((item.dwStyle & BS_TYPEMASK) == BS_GROUPBOX)
        return std::make_unique<CGroupBoxWindow>(pHost, item, pParent);
    return std::make_unique<CButtonWindow>(pHost, item, pParent);
}

bool CButtonWindow::IsDefaultButton() const
{
    return (Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

int CButtonWindow::GetCheck() const
{
    QAbstractButton* pButton = QtWidget();
    if (!pButton)
        return 0;
    // The partial state is tested first because isChecked() is true for it as well.
    if (auto* pCheck = qobject_cast<QCheckBox*>(pButton))
        return pCheck->checkState() == Qt::PartiallyChecked ? 2 : pCheck->isChecked() ? 1 : 0;
    return pButton->isChecked() ? 1 : 0;
}

void CButtonWindow::SetCheck(int nCheck)
{
    QAbstractButton* pButton = QtWidget();
    if (!pButton || !pButton->isCheckable())
        return;
    // A 2 for a two-state box falls through to setChecked(true) and reads back as 1.
    if (auto* pCheck = qobject_cast<QCheckBox*>(pButton); pCheck && nCheck == 2 && pCheck->isTristate())
        pCheck->setCheckState(Qt::PartiallyChecked);
    else
        pButton->setChecked(nCheck != 0);
}

bool CButtonWindow::Press()
{
    QAbstractButton* pButton = QtWidget();
    if (!pButton || !pButton->isEnabled() || !pButton->isVisible())
        return false;
    pButton->click();
    return true;
}
