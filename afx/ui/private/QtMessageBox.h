// Message boxes drawn with Qt: CWnd::MessageBox, and AfxMessageBox whenever
// a Qt application exists.
#pragma once

#include <afx/core/CString.h>

class QWidget;
struct HWND__;

// Shows a modal message box owned by pOwner's window (or no window) and
// returns the id of the button chosen. Afterwards the window that was
// active is active again, with the focus where it was.
int AfxShowQtMessageBox(QWidget* pOwner, const CString& strText, const CString& strCaption, UINT nType);

// CWnd::MessageBox: a box owned by the dialog of hOwner (or no window). In a
// program without a Qt application the text goes to AfxMessageBox instead.
int AfxShowWindowMessageBox(HWND__* hOwner, const CString& strText, const CString& strCaption, UINT nType);
