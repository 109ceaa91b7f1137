// The application's message box.
//
// AfxMessageBox shows a modal box with the application's name as caption.
// The dialog layer installs the handler that draws it; until then, and in
// programs without a user interface, the text goes to standard error. Tests
// install a handler of their own to see what would be shown.
#pragma once

#include <afx/core/CString.h>

#include <functional>

using AfxMessageBoxHandler = std::function<int(const CString& text, const CString& caption, UINT nType)>;

int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// Replaces the handler; returns the one it replaces. An empty handler
// restores the standard-error default.
AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler);

// The caption AfxMessageBox gives its boxes.
CString AfxGetAppName();
void AfxSetAppName(const CString& name);
