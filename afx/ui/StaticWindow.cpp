/*
 * Shows a static control's text in a QLabel, reports whether that text carries a mnemonic, and
 * links the label to a buddy widget.
 */
#include "private/StaticWindow.h"

#include <afx/ui/WindowStyles.h>

CStaticWindow::CStaticWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
{
    QLabel* pLabel = CreateWidget(pParent);
    Qt::Alignment align = Qt::AlignLeft;
    const DWORD dwKind = item.dwStyle & SS_TYPEMASK;
    switch (dwKind) {
    case SS_CENTER: align = Qt::AlignHCenter; break;
    case SS_RIGHT: align = Qt::AlignRight; break;
    default: break;
    }
    pLabel->setAlignment(align | Qt::AlignTop);
    // Only the three text kinds wrap; any other kind stays left-aligned and unwrapped.
    pLabel->setWordWrap(dwKind == SS_LEFT || dwKind == SS_CENTER || dwKind == SS_RIGHT);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setFocusPolicy(Qt::NoFocus);
    pLabel->setText(AfxToQString(item.strText));
}

std::unique_ptr<HWND__> CStaticWindow::Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
{
    return std::make_unique<CStaticWindow>(pHost, item, pParent);
}

bool CStaticWindow::HasMnemonic() const
{
    if ((Style() & SS_NOPREFIX) || !QtWidget())
        return false;
    const QString str = QtWidget()->text();
    // The bound needs a character after the '&', so one at the very end marks nothing.
    for (int i = 0; i + 1 < str.size(); ++i) {
        if (str[i] == u'&') {
            if (str[i + 1] != u'&')
                return true;
            // Steps over an escaped pair: "A&&B" has no mnemonic, while "A&&&B" has one, found at
            // index 3.
            ++i;
        }
    }
    return false;
}

void CStaticWindow::SetBuddy(QWidget* pBuddy)
{
    if (QtWidget())
        QtWidget()->setBuddy(pBuddy);
}
