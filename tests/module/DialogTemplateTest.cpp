// The dialog-template reader: damaged templates and init data, and dialog
// units to pixels.
#include "ModuleTestSupport.h"

#include <afx/module/DialogTemplate.h>
#include <afx/ui/DialogUnits.h>
#include <afx/ui/WindowStyles.h>

#include "phone/Quenby/resource.h"

#include <climits>

namespace {

// A classic template of one control, small enough to damage by hand.
// Offsets: the item count at 8; the control record starts at 36 (after
// padding), its class at 54, its text at 58, its creation data count at 60.
CBytes OneControlTemplate(WORD wClassAtom, char16_t captionFirst, WORD nCreationData)
{
    CBytes b;
    b.Dword(WS_POPUP | DS_SETFONT).Dword(0).Word(1).Word(0).Word(0).Word(40).Word(20);  // 18 bytes
    b.Word(0).Word(0).Text(std::u16string(1, captionFirst) + u"x");                   // menu, class, caption
    b.Word(8).Text(u"F");                                                              // font
    b.AlignDword();
    b.Dword(WS_CHILD).Dword(0).Word(1).Word(2).Word(3).Word(4).Word(100);              // control
    b.Word(0xFFFF).Word(wClassAtom).Word(0).Word(nCreationData);
    for (WORD i = 0; i < nCreationData; ++i)
        b.Raw({BYTE(i)});
    return b;
}

TEST(DialogTemplateReader, SmallTemplate)
{
    const CBytes b = OneControlTemplate(0x83, u'\u00e9', 3);
    ASSERT_EQ(b.Size(), 62u + 3u);
    const CDialogTemplate dlg = AfxReadDialogTemplate(b.Get().data(), b.Size());
    EXPECT_EQ(dlg.strCaption.str(), "\xC3\xA9x");
    EXPECT_EQ(dlg.wPointSize, 8);
    EXPECT_EQ(dlg.strFaceName.str(), "F");
    ASSERT_EQ(dlg.items.size(), 1u);
    EXPECT_EQ(dlg.items[0].strClass.str(), "LISTBOX");
    EXPECT_EQ(dlg.items[0].wId, 100);
    EXPECT_EQ(dlg.items[0].creationData, (std::vector<BYTE>{0, 1, 2}));
}

TEST(DialogTemplateReader, DamagedTemplateRaises)
{
    // Table of damaged templates and the reason each gives.
    struct CDamage {
        const char* pszCase;
        std::vector<BYTE> bytes;
        const char* pszMessage;
    };
    std::vector<CDamage> damage;
    damage.push_back({"class atom past the predefined ones", OneControlTemplate(0x86, u'C', 0).Get(),
                      "control class is not a predefined class atom"});
    damage.push_back({"lone surrogate in the caption", OneControlTemplate(0x80, u'\xD800', 0).Get(),
                      "caption is not valid UTF-16"});
    {
        std::vector<BYTE> v = OneControlTemplate(0x80, u'C', 2).Get();
        v[60] = 3;  // claims one creation data byte more than there is
        damage.push_back({"creation data past the end", v, "creation data truncated"});
    }
    {
        std::vector<BYTE> v = OneControlTemplate(0x80, u'C', 0).Get();
        v[54] = 0;  // class field 0x0000: none, which a control cannot be
        v[55] = 0;
        damage.push_back({"control without a class", v, "control class is not a predefined class atom"});
    }
    {
        std::vector<BYTE> v = OneControlTemplate(0x80, u'C', 0).Get();
        v[8] = 2;  // two controls claimed, one present
        damage.push_back({"fewer controls than counted", v, "control style truncated"});
    }
    for (const CDamage& d : damage) {
        SCOPED_TRACE(d.pszCase);
        try {
            AfxReadDialogTemplate(d.bytes.data(), d.bytes.size());
            ADD_FAILURE() << "no CResourceFormatError";
        } catch (const CResourceFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(d.pszMessage), std::string::npos) << e.what();
        }
    }
}

class RegisteredQuenby : public ::testing::Test {
protected:
    CScopedRegistration m_registration{QuenbyImage()};
};

// Every control is required and nothing is padded at the end, so every
// proper prefix of the template is truncated, wherever it is cut.
TEST_F(RegisteredQuenby, EveryCutOfTheTemplateRaises)
{
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    EXPECT_EQ(AfxReadDialogTemplate(res.pData, res.nSize).items.size(), 26u);
    for (size_t n = 0; n < res.nSize; ++n)
        EXPECT_THROW(AfxReadDialogTemplate(res.pData, n), CResourceFormatError) << "cut at " << n;
    EXPECT_THROW(AfxReadDialogTemplate(nullptr, res.nSize), CResourceFormatError);
}

// Init data ends only with its zero control id: every cut raises.
TEST_F(RegisteredQuenby, EveryCutOfTheInitDataRaises)
{
    const AFX_RESOURCE res = AfxFindResource(RT_DLGINIT, IDD_FUNCSET);
    ASSERT_NE(res.pData, nullptr);
    EXPECT_EQ(AfxReadDlgInit(res.pData, res.nSize).size(), 16u);
    for (size_t n = 0; n < res.nSize; ++n)
        EXPECT_THROW(AfxReadDlgInit(res.pData, n), CResourceFormatError) << "cut at " << n;
}

TEST(DlgInitReader, RecordsUpToTheZeroId)
{
    CBytes b;
    b.Word(7).Word(0x403).Dword(3).Raw({'a', 'b', 0});
    b.Word(8).Word(0x1234).Dword(0);          // no data
    b.Word(0).Raw({0xEE, 0xEE});              // the end; what follows is ignored
    const std::vector<CDlgInitEntry> entries = AfxReadDlgInit(b.Get().data(), b.Size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].wControlId, 7);
    EXPECT_EQ(entries[0].wMessage, 0x403);
    EXPECT_EQ(entries[0].data, std::string("ab\0", 3));
    EXPECT_EQ(entries[1].wControlId, 8);
    EXPECT_EQ(entries[1].wMessage, 0x1234);
    EXPECT_TRUE(entries[1].data.empty());

    CBytes tooLong;
    tooLong.Word(7).Word(0x403).Dword(0xFFFFFFF0u).Raw({'a', 0}).Word(0);
    EXPECT_THROW(AfxReadDlgInit(tooLong.Get().data(), tooLong.Size()), CResourceFormatError);
}

// ---------------------------------------------------------------------------
// Dialog units to pixels: x * baseX / 4 and y * baseY / 8, a half rounded
// away from zero, -1 when the result does not fit in an int.

TEST(DialogUnits, ToPixelsRoundsAsMulDiv)
{
    const struct {
        int units, base, x, y;
    } cases[] = {
        {0, 7, 0, 0},
        {1, 6, 2, 1},          // 1.5 -> 2;  0.75 -> 1
        {-1, 6, -2, -1},       // -1.5 -> -2; -0.75 -> -1
        {1, 4, 1, 1},          // 1;         0.5 -> 1
        {-1, 4, -1, -1},       // -1;        -0.5 -> -1
        {1, 5, 1, 1},          // 1.25 -> 1; 0.625 -> 1
        {3, 6, 5, 2},          // 4.5 -> 5;  2.25 -> 2
        {-3, 6, -5, -2},
        {1, 3, 1, 0},          // 0.75 -> 1; 0.375 -> 0
        {5, 4, 5, 3},          // 5;         2.5 -> 3
        {-5, 4, -5, -3},
        {186, 7, 326, 163},    // 325.5 -> 326; 162.75 -> 163
        {192, 13, 624, 312},
        {125, 6, 188, 94},     // 187.5 -> 188; 93.75 -> 94
        {10, 0, 0, 0},
        {INT_MAX, 8, -1, INT_MAX},  // 2 * INT_MAX does not fit; INT_MAX * 8 / 8 does
        {INT_MIN, 8, -1, INT_MIN},
        {INT_MAX, 4, INT_MAX, 1073741824},  // INT_MAX / 2 = 1073741823.5 -> up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("units " + std::to_string(c.units) + ", base " + std::to_string(c.base));
        EXPECT_EQ(AfxDialogUnitsToPixelsX(c.units, c.base), c.x);
        EXPECT_EQ(AfxDialogUnitsToPixelsY(c.units, c.base), c.y);
    }
}

} // namespace
