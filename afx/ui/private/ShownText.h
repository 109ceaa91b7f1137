// A text the program gives a control, with what the control shows for it.
//
// A stored text need not be UTF-8: an older program may have stored GB2312
// bytes, or bytes that are no text at all, a zero byte among them (which
// Qt's and the class library's zero-ended texts would cut off, making
// "80\0 1" read as another extension's "80"). The control shows it readably
// (AfxReadableText), and reading the control gives back the program's own
// bytes for as long as it still shows what was set: a field the operator did
// not edit reads as it was stored, byte for byte, so comparing it with the
// stored value finds no change that nobody made.
#pragma once

#include <QString>

class QLineEdit;

#include <afx/core/CString.h>

class CShownText {
public:
    CShownText() = default;
    explicit CShownText(const CString& strSet);

    const QString& Shown() const { return m_shown; }
    // The program's bytes while the control shows them; what the control
    // shows (as UTF-8) once that differs.
    CString Read(const QString& shownNow) const;
    // The program's bytes.
    CString Stored() const { return Read(m_shown); }

private:
    QString m_shown;
    CString m_strSet;  // kept only when it is not plain text (AfxIsPlainText)
    bool m_bKept = false;
};

// Removes every zero character the operator typed or pasted into an edit
// field, keeping the caret where it was among the others.
void AfxRemoveZeroCharacters(QLineEdit* pEdit);
