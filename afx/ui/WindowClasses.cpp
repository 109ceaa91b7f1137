#include "private/WindowClasses.h"

#include "private/ButtonWindow.h"
#include "private/ComboWindow.h"
#include "private/EditWindow.h"
#include "private/PlainWindow.h"
#include "private/StaticWindow.h"

namespace {

// The predefined classes the layer draws. A class that is not here (LISTBOX,
// SCROLLBAR, a custom class) keeps its place and its text in a plain window.
const AFX_WINDOW_CLASS kWindowClasses[] = {
    {"BUTTON", &CButtonWindow::Make},
    {"EDIT", &CEditWindow::Make},
    {"STATIC", &CStaticWindow::Make},
    {"COMBOBOX", &CComboWindow::Make},
};

} // namespace

AfxWindowMaker AfxFindWindowClass(const CString& strClass)
{
    for (const AFX_WINDOW_CLASS& cls : kWindowClasses) {
        if (strClass.CompareNoCase(cls.pszName) == 0)
            return cls.pfnMake;
    }
    return &CPlainWindow::Make;
}
