/*
 * Hands back a text with the program's own bytes while the widget still shows it unaltered, and
 * strips U+0000 from line edits.
 */
#include "private/ShownText.h"
#include "private/QtWindow.h"

#include <afx/core/CodePage.h>

#include <QLineEdit>

CShownText::CShownText(const CString& strSet)
{
    m_shown = AfxToQString(strSet);
    if (!AfxIsPlainText(strSet.str())) {
        m_strSet = strSet;
        m_bKept = true;
    }
}

CString CShownText::Read(const QString& shownNow) const
{
    if (m_bKept && shownNow == m_shown)
        return m_strSet;
    return AfxFromQString(shownNow);
}

void AfxRemoveZeroCharacters(QLineEdit* pEdit)
{
    if (!pEdit)
        return;
    const QString text = pEdit->text();
    if (!text.contains(QChar(0)))
        return;
    const int nCursor = pEdit->cursorPosition();
    // Each zero left of the cursor moves it back by one: cursor 5 with two zeros before it ends at
    // 3.
    const int nBefore = static_cast<int>(text.left(nCursor).count(QChar(0)));
    QString cleaned = text;
    cleaned.remove(QChar(0));
    pEdit->setText(cleaned);
    pEdit->setCursorPosition(nCursor - nBefore);
}
