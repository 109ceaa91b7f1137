#include <afx/module/DialogTemplate.h>

#include "private/ResBytes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>

using afx_res::AlignDword;
using afx_res::CResBytes;

IMPLEMENT_DYNAMIC(CResourceFormatError, CException)

namespace {

// The template's style bit that says a font follows the caption.
const DWORD kSetFont = 0x40;

// ---------------------------------------------------------------------------
// Texts: NUL-terminated UTF-16 in the template, UTF-8 in the layer.

// One iconv descriptor from UTF-16 to UTF-8, closed when it goes out of scope.
class CUtf16Decoder {
public:
    CUtf16Decoder() : m_cd(iconv_open("UTF-8", "UTF-16LE"))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw CResourceFormatError(CString(std::string("iconv cannot decode UTF-16: ") + std::strerror(errno)));
    }
    ~CUtf16Decoder() { iconv_close(m_cd); }
    CUtf16Decoder(const CUtf16Decoder&) = delete;
    CUtf16Decoder& operator=(const CUtf16Decoder&) = delete;

    // Decodes the bytes; returns false at the first invalid unit, whose
    // byte position is left in nBad.
    bool Decode(std::string in, std::string& out, size_t& nBad)
    {
        out.assign(in.size() * 2, '\0');  // a UTF-16 unit gives at most three UTF-8 bytes
        char* pIn = in.data();
        size_t nIn = in.size();
        char* pOut = out.data();
        size_t nOut = out.size();
        const bool bOk = iconv(m_cd, &pIn, &nIn, &pOut, &nOut) != static_cast<size_t>(-1);
        out.resize(out.size() - nOut);
        nBad = in.size() - nIn;
        return bOk;
    }

private:
    iconv_t m_cd;
};

// Decodes the UTF-16 string at offset; returns the offset after its NUL.
size_t ReadString(const CResBytes& res, size_t offset, const char* pszField, CString& str)
{
    const size_t end = res.EndOfString(offset, pszField);
    const size_t nBytes = end - 2 - offset;
    str.Empty();
    if (nBytes == 0)
        return end;
    std::string utf8;
    size_t nBad = 0;
    if (!CUtf16Decoder().Decode(std::string(reinterpret_cast<const char*>(res.Bytes(offset, nBytes, pszField)), nBytes),
                                utf8, nBad))
        res.Fail(offset + nBad, pszField, "is not valid UTF-16");
    str = CString(std::move(utf8));
    return end;
}

// A sz_Or_Ord field: 0x0000 for none, 0xFFFF followed by an ordinal, or a
// string. Returns the offset after the field.
size_t ReadSzOrOrd(const CResBytes& res, size_t offset, const char* pszField, CString& str, WORD& wOrdinal)
{
    str.Empty();
    wOrdinal = 0;
    switch (res.Word(offset, pszField)) {
    case 0x0000:
        return offset + 2;
    case 0xFFFF:
        wOrdinal = res.Word(offset + 2, pszField);
        return offset + 4;
    default:
        return ReadString(res, offset, pszField, str);
    }
}

// The predefined control classes, by atom.
const char* PredefinedClassName(WORD wAtom)
{
    static const char* const kNames[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    if (wAtom < 0x80 || wAtom > 0x85)
        return nullptr;
    return kNames[wAtom - 0x80];
}

// ---------------------------------------------------------------------------
// The dialog's own record.
//
// Classic DLGTEMPLATE: DWORD style, DWORD extended style, WORD item count,
// short x, y, cx, cy. Extended DLGTEMPLATEEX: WORD version 1, WORD 0xFFFF,
// DWORD help id, DWORD extended style, DWORD style, WORD item count, short
// x, y, cx, cy. Both go on with menu, class, caption and, with DS_SETFONT,
// the point size (extended: then WORD weight, BYTE italic, BYTE character
// set) and the face name.

bool IsExtended(const CResBytes& res)
{
    return res.Size() >= 4 && res.Word(0, "signature") == 1 && res.Word(2, "signature") == 0xFFFF;
}

// Reads the menu, class, caption and font; returns the offset after them.
size_t ReadDialogTail(const CResBytes& res, size_t offset, CDialogTemplate& dlg)
{
    offset = ReadSzOrOrd(res, offset, "menu", dlg.strMenu, dlg.wMenuId);
    offset = ReadSzOrOrd(res, offset, "class", dlg.strClass, dlg.wClassAtom);
    offset = ReadString(res, offset, "caption", dlg.strCaption);
    if (dlg.dwStyle & kSetFont) {
        dlg.wPointSize = res.Word(offset, "point size");
        offset += 2;
        if (dlg.bExtended) {
            dlg.wWeight = res.Word(offset, "font weight");
            const BYTE* p = res.Bytes(offset + 2, 2, "italic flag and character set");
            dlg.bItalic = p[0];
            dlg.bCharSet = p[1];
            offset += 4;
        }
        offset = ReadString(res, offset, "face name", dlg.strFaceName);
    }
    return offset;
}

size_t ReadDialogHeader(const CResBytes& res, CDialogTemplate& dlg, WORD& nItems)
{
    dlg.dwStyle = res.Dword(0, "style");
    dlg.dwExtendedStyle = res.Dword(4, "extended style");
    nItems = res.Word(8, "item count");
    dlg.x = res.Short(10, "x");
    dlg.y = res.Short(12, "y");
    dlg.cx = res.Short(14, "width");
    dlg.cy = res.Short(16, "height");
    return ReadDialogTail(res, 18, dlg);
}

size_t ReadDialogHeaderEx(const CResBytes& res, CDialogTemplate& dlg, WORD& nItems)
{
    dlg.bExtended = TRUE;
    dlg.dwHelpId = res.Dword(4, "help id");
    dlg.dwExtendedStyle = res.Dword(8, "extended style");
    dlg.dwStyle = res.Dword(12, "style");
    nItems = res.Word(16, "item count");
    dlg.x = res.Short(18, "x");
    dlg.y = res.Short(20, "y");
    dlg.cx = res.Short(22, "width");
    dlg.cy = res.Short(24, "height");
    return ReadDialogTail(res, 26, dlg);
}

// ---------------------------------------------------------------------------
// One control's record.
//
// Classic DLGITEMTEMPLATE: DWORD style, DWORD extended style, short x, y,
// cx, cy, WORD id. Extended: DWORD help id, DWORD extended style, DWORD
// style, short x, y, cx, cy, DWORD id. Both go on with class, text and a
// WORD count of creation data bytes that follow it.

// Reads the class, text and creation data; returns the offset after them.
size_t ReadItemTail(const CResBytes& res, size_t offset, CDialogItemTemplate& item)
{
    WORD wAtom = 0;
    offset = ReadSzOrOrd(res, offset, "control class", item.strClass, wAtom);
    if (item.strClass.IsEmpty()) {
        const char* pszName = PredefinedClassName(wAtom);
        if (!pszName)
            res.Fail(offset - 2, "control class", "is not a predefined class atom");
        item.strClass = pszName;
    }
    offset = ReadSzOrOrd(res, offset, "control text", item.strText, item.wTextResourceId);
    const WORD nData = res.Word(offset, "creation data size");
    const BYTE* pData = res.Bytes(offset + 2, nData, "creation data");
    item.creationData.assign(pData, pData + nData);
    return offset + 2 + nData;
}

size_t ReadItem(const CResBytes& res, size_t offset, CDialogItemTemplate& item)
{
    item.dwStyle = res.Dword(offset, "control style");
    item.dwExtendedStyle = res.Dword(offset + 4, "control extended style");
    item.x = res.Short(offset + 8, "control x");
    item.y = res.Short(offset + 10, "control y");
    item.cx = res.Short(offset + 12, "control width");
    item.cy = res.Short(offset + 14, "control height");
    item.wId = res.Word(offset + 16, "control id");
    return ReadItemTail(res, offset + 18, item);
}

size_t ReadItemEx(const CResBytes& res, size_t offset, CDialogItemTemplate& item)
{
    item.dwHelpId = res.Dword(offset, "control help id");
    item.dwExtendedStyle = res.Dword(offset + 4, "control extended style");
    item.dwStyle = res.Dword(offset + 8, "control style");
    item.x = res.Short(offset + 12, "control x");
    item.y = res.Short(offset + 14, "control y");
    item.cx = res.Short(offset + 16, "control width");
    item.cy = res.Short(offset + 18, "control height");
    // Control ids are 16-bit; the extended form widens the field only, so
    // that an id of -1 is stored as 0xFFFFFFFF and read as 0xFFFF.
    item.wId = static_cast<WORD>(res.Dword(offset + 20, "control id"));
    return ReadItemTail(res, offset + 24, item);
}

} // namespace

CDialogTemplate AfxReadDialogTemplate(const BYTE* pData, size_t nSize)
{
    const CResBytes res(pData, nSize, "dialog template");
    CDialogTemplate dlg;
    WORD nItems = 0;
    const bool bExtended = IsExtended(res);
    size_t offset = bExtended ? ReadDialogHeaderEx(res, dlg, nItems) : ReadDialogHeader(res, dlg, nItems);
    // The count is only what the header says: memory is taken for the
    // records as they are read, so a count larger than the bytes hold fails
    // at the first missing record without first taking room for 65535.
    for (WORD i = 0; i < nItems; ++i) {
        CDialogItemTemplate item;
        offset = AlignDword(offset);  // every control record starts on a DWORD
        offset = bExtended ? ReadItemEx(res, offset, item) : ReadItem(res, offset, item);
        dlg.items.push_back(std::move(item));
    }
    return dlg;
}

std::vector<CDlgInitEntry> AfxReadDlgInit(const BYTE* pData, size_t nSize)
{
    // Records follow each other without padding: WORD control id, WORD
    // message, DWORD data length, the data. A zero control id ends them.
    const CResBytes res(pData, nSize, "dialog init data");
    std::vector<CDlgInitEntry> entries;
    size_t offset = 0;
    while (const WORD wControlId = res.Word(offset, "control id")) {
        CDlgInitEntry entry;
        entry.wControlId = wControlId;
        entry.wMessage = res.Word(offset + 2, "message");
        const DWORD dwLength = res.Dword(offset + 4, "data length");
        entry.data.assign(reinterpret_cast<const char*>(res.Bytes(offset + 8, dwLength, "data")), dwLength);
        entries.push_back(std::move(entry));
        offset += 8 + static_cast<size_t>(dwLength);
    }
    return entries;
}
