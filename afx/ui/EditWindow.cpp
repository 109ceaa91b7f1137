#include "private/EditWindow.h"

#include "private/DeferredUpdates.h"

#include <afx/core/Trace.h>
#include <afx/ui/WindowStyles.h>

#include <algorithm>
#include <climits>

CEditWindow::CEditWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
{
    QLineEdit* pEdit = CreateWidget(pParent);
    if (item.dwStyle & ES_MULTILINE)
        TRACE("EDIT %u: multi-line edit fields are drawn as single-line fields\n", item.wId);
    pEdit->setMaxLength(INT_MAX);  // no limit, as when none was set
    pEdit->setFrame((item.dwStyle & WS_BORDER) != 0 || (item.dwExtendedStyle & WS_EX_CLIENTEDGE) != 0);
    if (item.dwStyle & ES_PASSWORD)
        pEdit->setEchoMode(QLineEdit::Password);
    pEdit->setReadOnly((item.dwStyle & ES_READONLY) != 0);
    if (item.dwStyle & ES_CENTER)
        pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (item.dwStyle & ES_RIGHT)
        pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(pEdit, &QLineEdit::textEdited, pEdit, [this] { OnTextEdited(); });
    SetText(item.strText);
}

std::unique_ptr<HWND__> CEditWindow::Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
{
    return std::make_unique<CEditWindow>(pHost, item, pParent);
}

CString CEditWindow::GetText() const
{
    QLineEdit* pEdit = QtWidget();
    if (!pEdit)
        return CString();
    return m_bTextPending ? m_shown.Stored() : m_shown.Read(pEdit->text());
}

void CEditWindow::SetText(const CString& str)
{
    if (!QtWidget())
        return;
    m_shown = CShownText(str);
    if (CDeferredUpdates::Deferring()) {
        m_bTextPending = true;
        CDeferredUpdates::Add(this);
        return;
    }
    m_bTextPending = false;
    ShowText();
}

void CEditWindow::ApplyDeferred()
{
    if (!m_bTextPending)
        return;
    m_bTextPending = false;
    if (QtWidget())
        ShowText();
}

void CEditWindow::ShowText()
{
    QLineEdit* pEdit = QtWidget();
    const QString shown = m_shown.Shown();
    if (pEdit->text() == shown && !pEdit->isUndoAvailable() && !pEdit->isRedoAvailable()) {
        // The field shows this text already, with nothing to undo: what
        // setText would change is only the caret and the selection. Qt
        // would lay the same text out anew, the dearest part of clearing
        // a form's fields.
        pEdit->deselect();
        pEdit->setModified(false);
        if (pEdit->hasFocus())
            pEdit->end(false);
        else
            pEdit->home(false);
        return;
    }
    pEdit->setText(shown);
    // A text set by the program shows from its first character, as on the
    // platform; Qt would put the caret at the end and scroll the start out
    // of a narrow field. While the operator is typing in the field the
    // caret stays where Qt puts it, after the text.
    if (!pEdit->hasFocus())
        pEdit->home(false);
}

void CEditWindow::SetSel(int nStartChar, int nEndChar)
{
    ApplyDeferred();
    QLineEdit* pEdit = QtWidget();
    if (!pEdit)
        return;
    if (nStartChar == -1) {
        pEdit->deselect();
        return;
    }
    const int nLength = static_cast<int>(pEdit->text().size());
    const int nEnd = nEndChar < 0 || nEndChar > nLength ? nLength : nEndChar;
    const int nStart = std::min(std::max(nStartChar, 0), nLength);
    pEdit->setSelection(nStart, nEnd - nStart);
}

void CEditWindow::GetSel(int& nStartChar, int& nEndChar)
{
    ApplyDeferred();
    nStartChar = nEndChar = 0;
    QLineEdit* pEdit = QtWidget();
    if (!pEdit)
        return;
    if (pEdit->hasSelectedText()) {
        nStartChar = pEdit->selectionStart();
        nEndChar = pEdit->selectionEnd();
    } else {
        nStartChar = nEndChar = pEdit->cursorPosition();
    }
}

bool CEditWindow::SetReadOnly(bool bReadOnly)
{
    QLineEdit* pEdit = QtWidget();
    if (!pEdit)
        return false;
    pEdit->setReadOnly(bReadOnly);
    return true;
}

void CEditWindow::OnTextEdited()
{
    AfxRemoveZeroCharacters(QtWidget());
}
