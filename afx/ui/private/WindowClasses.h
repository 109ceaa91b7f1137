// The window classes that dialog templates name, and the maker of each.
#pragma once

#include <afx/module/DialogTemplate.h>

#include <memory>

struct HWND__;
class CDialogHost;
class QWidget;

// Makes the window of one template control, its widget a child of pParent.
using AfxWindowMaker = std::unique_ptr<HWND__> (*)(CDialogHost* pHost, const CDialogItemTemplate& item,
                                                   QWidget* pParent);

struct AFX_WINDOW_CLASS {
    const char* pszName;  // as templates name it; letter case is ignored
    AfxWindowMaker pfnMake;
};

// The maker registered for the class; the plain window's maker for a class
// that the layer does not draw.
AfxWindowMaker AfxFindWindowClass(const CString& strClass);
