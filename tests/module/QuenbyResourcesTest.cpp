// The extension library's resources as compiled from Quenby.rc and read
// back through the module chain: dialog template 129, its list init data
// and the version resource.
#include "ModuleTestSupport.h"

#include <afx/core/CodePage.h>
#include <afx/module/DialogTemplate.h>
#include <afx/ui/WindowStyles.h>
#include "phone/Quenby/resource.h"

#include <schema/PhoneTables.h>

#include <map>

namespace {

// A macro rather than a constant, because kControls joins it to each label by literal
// concatenation. The escapes are the character's three UTF-8 bytes.
#define FULLWIDTH_COLON "\xEF\xBC\x9A"  // U+FF1A, which ends every label

// A language id keeps the primary language in the low 10 bits and the sublanguage above them: (2
// << 10) | 4 gives 0x0804 here, and (1 << 10) | 9 gives 0x0409 below.
const WORD kChinesePrc = (SUBLANG_CHINESE_SIMPLIFIED << 10) | LANG_CHINESE;
const WORD kEnglishUs = (SUBLANG_ENGLISH_US << 10) | LANG_ENGLISH;

// The tests compare whole style words, so these sets must name each bit the template stores. A
// missing or extra bit fails the control.
const DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP;
const DWORD kField = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD kEdit = kField | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
// With CBS_SORT the box places added items alphabetically. The room-status list, 1024, leaves the
// flag out, since its item positions carry meaning and must stay in stored order.
const DWORD kSortedList = kField | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT;

// One row of the expected template. Positions and sizes are in dialog units, and pszText is UTF-8,
// compared with the text after the reader has converted it.
struct CExpectedControl {
    WORD wId;
    short x, y, cx, cy;
    const char* pszClass;
    DWORD dwStyle;
    const char* pszText;
};

// The 26 controls in template (and tab) order.
const CExpectedControl kControls[] = {
    {1069, 18, 10, 33, 8, "STATIC", kLabel, "主叫号" FULLWIDTH_COLON},
    {1070, 18, 24, 33, 8, "STATIC", kLabel, "IN/OUT" FULLWIDTH_COLON},
    {1073, 18, 38, 33, 8, "STATIC", kLabel, "等    级" FULLWIDTH_COLON},
    {1072, 18, 52, 33, 8, "STATIC", kLabel, "叫    醒" FULLWIDTH_COLON},
    {1071, 18, 66, 33, 8, "STATIC", kLabel, "留    言" FULLWIDTH_COLON},
    {1079, 18, 80, 33, 8, "STATIC", kLabel, "不打扰" FULLWIDTH_COLON},
    {1085, 18, 94, 33, 8, "STATIC", kLabel, "换    房" FULLWIDTH_COLON},
    {1081, 18, 108, 33, 8, "STATIC", kLabel, "密    码" FULLWIDTH_COLON},
    {1083, 18, 122, 33, 8, "STATIC", kLabel, "房    态" FULLWIDTH_COLON},
    {1087, 18, 136, 33, 8, "STATIC", kLabel, "信    息" FULLWIDTH_COLON},
    {1089, 18, 150, 33, 8, "STATIC", kLabel, "操作员" FULLWIDTH_COLON},
    {1091, 18, 164, 33, 8, "STATIC", kLabel, "口    令" FULLWIDTH_COLON},
    {1041, 52, 7, 59, 69, "COMBOBOX", kField | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, ""},
    {1044, 52, 21, 59, 39, "COMBOBOX", kSortedList, ""},
    {1045, 52, 35, 59, 71, "COMBOBOX", kSortedList, ""},
    {1004, 52, 49, 59, 12, "EDIT", kEdit, ""},
    {1049, 52, 63, 59, 40, "COMBOBOX", kSortedList, ""},
    {1050, 52, 77, 59, 39, "COMBOBOX", kSortedList, ""},
    {1007, 52, 91, 59, 12, "EDIT", kEdit, ""},
    {1008, 52, 105, 59, 12, "EDIT", kEdit, ""},
    {1024, 52, 119, 59, 54, "COMBOBOX", kField | WS_VSCROLL | CBS_DROPDOWNLIST, ""},
    {1011, 52, 133, 59, 12, "EDIT", kEdit, ""},
    {1090, 52, 147, 59, 12, "EDIT", kEdit, ""},
    {1013, 52, 161, 59, 12, "EDIT", kEdit | ES_PASSWORD, ""},
    {IDOK, 125, 7, 46, 14, "BUTTON", kField | BS_DEFPUSHBUTTON, "确定"},
    {IDCANCEL, 125, 24, 46, 14, "BUTTON", kField | BS_PUSHBUTTON, "取消"},
};

// One list entry, with its text in UTF-8. The resource holds it in GB2312, so each test converts
// one side before comparing.
struct CListItem {
    WORD wControlId;
    std::string text;
};

// The fixed list items in stored order, as the operator reads them: the
// two-item lists, then the room-status codes in the order of the phone
// tables' list, whose positions the room-status commands carry.
std::vector<CListItem> ListItems()
{
    // The order across controls counts too, as both list tests match the stored records one after
    // another: 1044, 1049, 1050, then 1024.
    std::vector<CListItem> items = {
        {1044, "0 - Check Out"}, {1044, "1 - Check In"}, {1049, "0 - 取消"},
        {1049, "1 - 设置"},      {1050, "0 - 取消"},     {1050, "1 - 设置"},
    };
    // Taken from the schema table instead of being repeated here, so reordering or changing that
    // table fails these tests until the resource agrees with it.
    for (const tolvane::schema::RoomStatusInfo& info : tolvane::schema::kRoomStatusCodes)
        items.push_back({1024, info.pszCode});
    return items;
}

class QuenbyResources : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so each body runs with its own
    // registration of the image in place before its first AfxFindResource.
    CScopedRegistration m_registration{QuenbyImage()};
};

TEST_F(QuenbyResources, DialogTemplateHeader)
{
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    // The lookup names no module, so this shows that the template came from the extension library
    // and not from another module in the chain.
    EXPECT_EQ(res.hModule, QuenbyImage());
    EXPECT_EQ(res.wLanguage, kChinesePrc);

    const CDialogTemplate dlg = AfxReadDialogTemplate(res.pData, res.nSize);
    EXPECT_FALSE(dlg.bExtended);
    // DS_SETFONT tells that a point size and a face name follow the caption in the template; both
    // are checked below.
    EXPECT_EQ(dlg.dwStyle, DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(dlg.dwExtendedStyle, 0u);
    EXPECT_EQ(dlg.x, 0);
    EXPECT_EQ(dlg.y, 0);
    EXPECT_EQ(dlg.cx, 186);
    EXPECT_EQ(dlg.cy, 192);
    EXPECT_TRUE(dlg.strMenu.IsEmpty());
    // A template can give its menu and its class either by name or by number, so both forms have
    // to be absent.
    EXPECT_EQ(dlg.wMenuId, 0);
    EXPECT_TRUE(dlg.strClass.IsEmpty());
    EXPECT_EQ(dlg.wClassAtom, 0);
    EXPECT_EQ(dlg.strCaption.str(), "按主叫号设置");
    EXPECT_EQ(dlg.wPointSize, 10);
    EXPECT_EQ(dlg.strFaceName.str(), "System");
    EXPECT_EQ(dlg.items.size(), 26u);
}

TEST_F(QuenbyResources, DialogTemplateControls)
{
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    const CDialogTemplate dlg = AfxReadDialogTemplate(res.pData, res.nSize);
    // Stops the test on a different count, because the loop indexes both sequences with the same
    // i.
    ASSERT_EQ(dlg.items.size(), std::size(kControls));
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const CExpectedControl& want = kControls[i];
        const CDialogItemTemplate& got = dlg.items[i];
        SCOPED_TRACE("control #" + std::to_string(i + 1) + ", id " + std::to_string(want.wId));
        EXPECT_EQ(got.wId, want.wId);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        // Compared by name, so a predefined class that the template stores as an atom has to come
        // back from the reader as its class name.
        EXPECT_EQ(got.strClass.str(), want.pszClass);
        EXPECT_EQ(got.dwStyle, want.dwStyle) << std::hex << got.dwStyle << " vs " << want.dwStyle;
        EXPECT_EQ(got.dwExtendedStyle, 0u);
        EXPECT_EQ(got.strText.str(), want.pszText);
        EXPECT_EQ(got.wTextResourceId, 0);
        EXPECT_TRUE(got.creationData.empty());
    }
}

// The list data exactly as stored: per item the control id, message 0x403,
// a 32-bit length counting the terminating zero and the GB2312 text; then a
// zero control id.
TEST_F(QuenbyResources, ListInitDataBytes)
{
    // Builds the bytes by hand, without AfxReadDlgInit, so that an error in the reader cannot hide
    // one in the stored data.
    std::string expected;
    // Appends the low byte first, as the resource stores it: 0x403 becomes 03 04.
    auto putWord = [&](WORD w) { expected += char(w & 0xFF); expected += char(w >> 8); };
    for (const CListItem& item : ListItems()) {
        // The zero is appended before the size is taken, so the length counts it. "0 - Check Out"
        // has 13 characters and gives 14; its record begins 14 04 03 04 0E 00 00 00.
        const std::string text = AfxUtf8ToGB2312(item.text.c_str()) + '\0';
        putWord(item.wControlId);
        putWord(0x403);
        putWord(static_cast<WORD>(text.size()));
        // The high half of the 32-bit length, zero because these texts are far shorter than 65536
        // bytes.
        putWord(0);
        expected += text;
    }
    putWord(0);

    const AFX_RESOURCE res = AfxFindResource(RT_DLGINIT, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    EXPECT_EQ(res.wLanguage, kChinesePrc);
    // The explicit size is needed because the data contains zero bytes. It also makes extra bytes
    // after the closing zero id fail the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(res.pData), res.nSize), expected);
}

TEST_F(QuenbyResources, ListInitDataRecords)
{
    const AFX_RESOURCE res = AfxFindResource(RT_DLGINIT, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    const std::vector<CDlgInitEntry> entries = AfxReadDlgInit(res.pData, res.nSize);
    const std::vector<CListItem> items = ListItems();
    ASSERT_EQ(entries.size(), items.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(entries[i].wControlId, items[i].wControlId);
        EXPECT_EQ(entries[i].wMessage, CB_ADDSTRING_DLGINIT);
        // An assertion, since back() on an empty vector is undefined.
        ASSERT_FALSE(entries[i].data.empty());
        EXPECT_EQ(entries[i].data.back(), '\0');
        // The data still ends in its zero here, so the texts are equal only if the conversion
        // leaves that zero out.
        EXPECT_EQ(AfxGB2312ToUtf8(entries[i].data).str(), items[i].text);
    }
}

// ---------------------------------------------------------------------------
// The version resource: a tree of nodes, each WORD length, WORD value
// length, WORD type (0 binary, 1 text), a UTF-16 key, padding, the value,
// padding, then its children up to the length.

struct CVersionNode {
    std::string key;
    WORD wType = 0;
    // The raw bytes of the value; for text that means UTF-16, two bytes to a unit.
    std::vector<BYTE> value;
    std::vector<CVersionNode> children;
};

// Reads a little-endian word byte by byte, so p needs no alignment and the host's byte order does
// not matter. Two bytes must be readable.
WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Low word first: the bytes 00 00 01 00 give 0x00010000. The cast before the shift keeps the
// arithmetic unsigned.
DWORD Dword(const BYTE* p)
{
    return static_cast<DWORD>(Word(p)) | (static_cast<DWORD>(Word(p + 2)) << 16);
}

// The ASCII text of NUL-terminated UTF-16; fails the test on other text.
std::string AsciiOf(const BYTE* p, const BYTE* end, size_t* pBytes = nullptr)
{
    std::string s;
    const BYTE* q = p;
    // Testing q + 1 ensures that both bytes of a unit lie before end, so an odd last byte is not
    // read.
    for (; q + 1 < end && Word(q) != 0; q += 2) {
        EXPECT_LT(Word(q), 0x80);
        s += static_cast<char>(Word(q));
    }
    // Counts the two bytes of the terminator as well, because the caller goes on reading behind
    // it.
    if (pBytes)
        *pBytes = static_cast<size_t>(q + 2 - p);
    return s;
}

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
size_t Align(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Reads the node at offset within [0, size); returns its length.
size_t ReadVersionNode(const BYTE* base, size_t offset, size_t size, CVersionNode& node)
{
    const BYTE* p = base + offset;
    const size_t length = Word(p);
    const size_t valueLength = Word(p + 2);
    EXPECT_LE(offset + length, size);
    node.wType = Word(p + 4);
    size_t keyBytes = 0;
    node.key = AsciiOf(p + 6, base + offset + length, &keyBytes);
    // pos counts from the node's own start. For the root, 6 header bytes and 32 key bytes make 38,
    // so the value starts at 40. Children begin at aligned offsets, so aligning relative to the
    // node is the same as aligning within the resource.
    size_t pos = Align(6 + keyBytes);
    // Text values give their length in UTF-16 units, binary ones in bytes: "1, 0, 0, 1" with its
    // terminator is 11 units, thus 22 bytes.
    const size_t valueBytes = node.wType == 1 ? valueLength * 2 : valueLength;
    node.value.assign(p + pos, p + pos + valueBytes);
    pos = Align(pos + valueBytes);
    while (pos < length) {
        node.children.emplace_back();
        // A child's length leaves out the padding behind it, hence the Align before the next
        // sibling. After the last child this may carry pos beyond length, which also ends the
        // loop.
        pos = Align(pos + ReadVersionNode(base, offset + pos, size, node.children.back()));
    }
    return length;
}

// Returns the first child with this key, or null. The pointer leads into the node's own vector, so
// it holds only while the tree lives unchanged.
const CVersionNode* Child(const CVersionNode& node, const std::string& key)
{
    for (const CVersionNode& child : node.children)
        if (child.key == key)
            return &child;
    return nullptr;
}

TEST_F(QuenbyResources, VersionResource)
{
    const AFX_RESOURCE res = AfxFindResource(RT_VERSION, VS_VERSION_INFO);
    ASSERT_NE(res.pData, nullptr);
    EXPECT_EQ(res.wLanguage, kEnglishUs);

    CVersionNode root;
    // The root's length must cover the whole resource, leaving no bytes behind the tree.
    EXPECT_EQ(ReadVersionNode(res.pData, 0, res.nSize, root), res.nSize);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");

    // VS_FIXEDFILEINFO: signature, structure version, file version (MS,
    // LS), product version (MS, LS), flags mask, flags, OS, type, subtype.
    ASSERT_EQ(root.value.size(), 52u);
    const BYTE* fixed = root.value.data();
    EXPECT_EQ(Dword(fixed), DWORD(VS_FFI_SIGNATURE));
    EXPECT_EQ(Dword(fixed + 8), 0x00010000u);   // 1.0
    EXPECT_EQ(Dword(fixed + 12), 0x00000001u);  // .0.1
    EXPECT_EQ(Dword(fixed + 16), 0x00010000u);
    EXPECT_EQ(Dword(fixed + 20), 0x00000001u);
    EXPECT_EQ(Dword(fixed + 24), DWORD(VS_FFI_FILEFLAGSMASK));
    EXPECT_EQ(Dword(fixed + 28), DWORD(VS_FF_DEBUG));
    EXPECT_EQ(Dword(fixed + 32), DWORD(VOS__WINDOWS32));
    EXPECT_EQ(Dword(fixed + 36), DWORD(VFT_DLL));
    EXPECT_EQ(Dword(fixed + 40), DWORD(VFT2_UNKNOWN));

    const CVersionNode* pStrings = Child(root, "StringFileInfo");
    ASSERT_NE(pStrings, nullptr);
    // The table's key is the language and the code page in hex: 0409 is US English and 04B0 is
    // 1200, UTF-16. The Translation value below must name the same pair.
    const CVersionNode* pTable = Child(*pStrings, "040904B0");
    ASSERT_NE(pTable, nullptr);
    // A map, so the order of the strings in the resource does not matter, while a missing or
    // additional key still fails.
    std::map<std::string, std::string> strings;
    for (const CVersionNode& value : pTable->children) {
        EXPECT_EQ(value.wType, 1) << value.key;
        strings[value.key] = AsciiOf(value.value.data(), value.value.data() + value.value.size());
    }
    const std::map<std::string, std::string> expected = {
        {"CompanyName", ""},
        {"FileDescription", "Quenby DLL"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Quenby"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Quenby.DLL"},
        {"ProductName", "Quenby Dynamic Link Library"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    EXPECT_EQ(strings, expected);

    const CVersionNode* pVars = Child(root, "VarFileInfo");
    ASSERT_NE(pVars, nullptr);
    const CVersionNode* pTranslation = Child(*pVars, "Translation");
    ASSERT_NE(pTranslation, nullptr);
    // Two little-endian words, language first: 09 04 reads as 0x0409 and B0 04 as 0x04B0.
    EXPECT_EQ(pTranslation->value, (std::vector<BYTE>{0x09, 0x04, 0xB0, 0x04}));  // 0x409, 1200
}

} // namespace
