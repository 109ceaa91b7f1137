// Dialog templates and dialog init data, read from compiled resources.
#pragma once

#include <afx/core/CString.h>
#include <afx/module/ResourceFormatError.h>

#include <string>
#include <vector>

// One control of a dialog template (DLGITEMTEMPLATE).
struct CDialogItemTemplate {
    DWORD dwStyle = 0;
    DWORD dwExtendedStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WORD wId = 0;
    // The window class: "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR" or
    // "COMBOBOX" for the predefined class atoms 0x80 to 0x85, else the name.
    CString strClass;
    CString strText;                     // UTF-8; empty for a resource-id text
    WORD wTextResourceId = 0;            // non-zero when the text is an ordinal
    std::vector<BYTE> creationData;
    DWORD dwHelpId = 0;                  // extended templates only
};

// A dialog template (DLGTEMPLATE, or the extended DLGTEMPLATEEX, with
// DS_SETFONT), texts decoded to UTF-8.
struct CDialogTemplate {
    DWORD dwStyle = 0;
    DWORD dwExtendedStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    CString strMenu;                     // empty: no menu
    CString strClass;                    // empty: the standard dialog class
    CString strCaption;
    WORD wPointSize = 0;                 // only with DS_SETFONT
    CString strFaceName;
    std::vector<CDialogItemTemplate> items;
    WORD wMenuId = 0;                    // non-zero when the menu is an ordinal
    WORD wClassAtom = 0;                 // non-zero when the class is an atom
    // Only an extended template holds these; a classic one leaves them zero.
    BOOL bExtended = FALSE;
    DWORD dwHelpId = 0;
    WORD wWeight = 0;
    BYTE bItalic = 0;
    BYTE bCharSet = 0;
};

// One record of dialog init data (resource type 240): a message sent to a
// control when the dialog initialises, with its data as stored.
struct CDlgInitEntry {
    WORD wControlId = 0;
    WORD wMessage = 0;      // 0x0403: add the data, a code-page text, to a combo box
    std::string data;       // the stored bytes, including the terminating zero
};

// Read a resource's bytes; CResourceFormatError when they are truncated or
// do not form the record.
CDialogTemplate AfxReadDialogTemplate(const BYTE* pData, size_t nSize);
// The records up to the one with control id zero, in stored order.
std::vector<CDlgInitEntry> AfxReadDlgInit(const BYTE* pData, size_t nSize);
