// The chain of registered modules and the look-up of resources in it.
#include "ModuleTestSupport.h"

#include <afx/module/DialogTemplate.h>

#include "phone/Quenby/resource.h"

namespace {

// Registers modules in the one chain that all look-ups share, then checks which module answers for
// a type and id, and feeds hand-built .res images to the reader. A module handle here is the
// address of its image record, so comparing pointers tells which module won. The image holds only
// pointers into a byte vector, so the vector has to outlive both the image and its registration.
// The chain outlasts a single test, so a registration left behind would upset later tests that
// compare the whole chain or expect it empty.
const WORD kEnglishUs = 0x0409;

// A second module that also holds a dialog 129, and some data.
std::vector<BYTE> OtherModuleRes()
{
    // The look-up hands back raw bytes without parsing them, so 1, 2, 3 can pose as a dialog and
    // serve purely as a mark of this module.
    return ResImage({
        {WORD(RT_DIALOG), WORD(IDD_FUNCSET), kEnglishUs, {1, 2, 3}},
        {WORD(10), WORD(7), kEnglishUs, {4, 5, 6, 7}},
    });
}

TEST(ModuleChain, NewestModuleIsSearchedFirst)
{
    const std::vector<BYTE> otherRes = OtherModuleRes();
    const AFX_MODULE_IMAGE other = ImageOf("other", otherRes);

    CScopedRegistration quenby(QuenbyImage());
    {
        // The inner block ends this registration before the outer one, which lets the checks after
        // it see the chain shrink from two modules to one.
        CScopedRegistration second(&other);
        EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{&other, QuenbyImage()}));

        // Both hold dialog 129: the newer module's wins.
        const AFX_RESOURCE dialog = AfxFindResource(RT_DIALOG, IDD_FUNCSET);
        EXPECT_EQ(dialog.hModule, &other);
        EXPECT_EQ(std::vector<BYTE>(dialog.pData, dialog.pData + dialog.nSize), (std::vector<BYTE>{1, 2, 3}));
        // Only the older one holds the list data.
        EXPECT_EQ(AfxFindResource(RT_DLGINIT, IDD_FUNCSET).hModule, QuenbyImage());
        EXPECT_EQ(AfxFindResource(10, 7).hModule, &other);
    }
    // Ending the newer registration leaves the older one in place.
    EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{QuenbyImage()}));
    EXPECT_EQ(AfxFindResource(RT_DIALOG, IDD_FUNCSET).hModule, QuenbyImage());
    EXPECT_EQ(AfxFindResource(10, 7).pData, nullptr);
}

TEST(ModuleChain, TermOfOneModuleLeavesTheOthers)
{
    const std::vector<BYTE> otherRes = OtherModuleRes();
    const AFX_MODULE_IMAGE other = ImageOf("other", otherRes);

    // Registered first, so it is the oldest and ends up last in the chain, behind both
    // registrations made below.
    CScopedRegistration second(&other);
    AFX_EXTENSION_MODULE state = {};
    ASSERT_TRUE(AfxInitExtensionModule(state, QuenbyImage()));
    new CDynLinkLibrary(state);
    new CDynLinkLibrary(state);  // one module may have several registrations
    EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{QuenbyImage(), QuenbyImage(), &other}));

    // One call ends both registrations made from this record, although they stand in front of the
    // other module's.
    AfxTermExtensionModule(state);
    EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{&other}));
    EXPECT_FALSE(state.bInitialized);
    EXPECT_EQ(state.hModule, nullptr);
    // Only the module just ended held this init data, so a hit here would mean that a stale
    // registration is still being searched.
    EXPECT_EQ(AfxFindResource(RT_DLGINIT, IDD_FUNCSET).pData, nullptr);
}

TEST(ModuleChain, TermOfAllEmptiesTheChain)
{
    const std::vector<BYTE> otherRes = OtherModuleRes();
    const AFX_MODULE_IMAGE other = ImageOf("other", otherRes);

    AFX_EXTENSION_MODULE first = {}, second = {};
    ASSERT_TRUE(AfxInitExtensionModule(first, QuenbyImage()));
    ASSERT_TRUE(AfxInitExtensionModule(second, &other));
    new CDynLinkLibrary(first);
    new CDynLinkLibrary(second, TRUE);
    // With TRUE the call clears the whole chain, including the registration made from the other
    // record, whereas the plain call above removes only its own module's.
    AfxTermExtensionModule(first, TRUE);
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
    EXPECT_FALSE(first.bInitialized);
    AfxTermExtensionModule(second);  // nothing of it left to end
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
}

TEST(ModuleChain, RegistrationRecordAndObject)
{
    AFX_EXTENSION_MODULE state = {};
    ASSERT_TRUE(AfxInitExtensionModule(state, QuenbyImage()));
    EXPECT_TRUE(state.bInitialized);
    EXPECT_EQ(state.hModule, QuenbyImage());
    EXPECT_EQ(state.hResource, QuenbyImage());
    // A second initialisation of the same record changes nothing.
    EXPECT_TRUE(AfxInitExtensionModule(state, QuenbyImage()));

    // The chain owns the object, so this pointer is good only until the record is terminated below
    // and must not be deleted here.
    CDynLinkLibrary* pLibrary = new CDynLinkLibrary(state);
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), pLibrary);
    EXPECT_EQ(pLibrary->m_hModule, QuenbyImage());
    EXPECT_EQ(pLibrary->m_hResource, QuenbyImage());
    EXPECT_FALSE(pLibrary->m_bSystem);
    EXPECT_TRUE(pLibrary->IsKindOf(RUNTIME_CLASS(CDynLinkLibrary)));
    AfxTermExtensionModule(state);
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
}

// The embedded resources have no entry point to register them, so the chain is empty unless a test
// fills it.
TEST(ModuleChain, EmptyChainFindsNothing)
{
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, IDD_FUNCSET);
    EXPECT_EQ(res.pData, nullptr);
    EXPECT_EQ(res.nSize, 0u);
    EXPECT_EQ(res.hModule, nullptr);
}

// ---------------------------------------------------------------------------
// The .res image: names step over, alignment, languages.

TEST(ResImage, NumericLookUpStepsOverNamedEntries)
{
    // Both dialogs numbered 1 differ in language, and the first in file order wins whatever its
    // language. The 3-byte dialog takes one byte of padding, and a reader that failed to skip it
    // would start the next entry one byte early.
    const std::vector<BYTE> bytes = ResImage({
        {u"PROBETYPE", WORD(1), kEnglishUs, {9}},          // named type
        {WORD(RT_DIALOG), u"NAMED", kEnglishUs, {8, 8}},   // named dialog
        {WORD(RT_DIALOG), WORD(2), kEnglishUs, {1, 2, 3}}, // odd size: padded
        {WORD(RT_DIALOG), WORD(1), 0x0804, {4, 5}},
        {WORD(RT_DIALOG), WORD(1), kEnglishUs, {6}},       // same id, later: never found
    });
    const AFX_MODULE_IMAGE image = ImageOf("named", bytes);

    // Empty data stands for "not found" in this table. The id 0x10000 + 2 would become 2 if cut to
    // 16 bits and would then wrongly find the 3-byte dialog.
    const struct {
        UINT nType, nId;
        std::vector<BYTE> data;
        WORD wLanguage;
    } cases[] = {
        {RT_DIALOG, 2, {1, 2, 3}, kEnglishUs},
        {RT_DIALOG, 1, {4, 5}, 0x0804},
        {1, 1, {}, 0},                        // the named type is not type 1
        {RT_DIALOG, 0x10000 + 2, {}, 0},      // ids are 16-bit ordinals
        {RT_DLGINIT, 2, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.nType) + " id " + std::to_string(c.nId));
        const AFX_RESOURCE res = AfxFindResourceInModule(&image, c.nType, c.nId);
        // A miss gives a null pointer, and the length is then forced to 0 so that the range is
        // empty.
        EXPECT_EQ(std::vector<BYTE>(res.pData, res.pData + (res.pData ? res.nSize : 0)), c.data);
        EXPECT_EQ(res.hModule, c.data.empty() ? nullptr : &image);
        EXPECT_EQ(res.wLanguage, c.wLanguage);
    }
}

TEST(ResImage, ModuleWithoutResourcesIsRefused)
{
    // This image is just the 32-byte empty entry: 8 bytes of sizes, 8 of type and name, 16 of
    // fixed fields.
    const std::vector<BYTE> headerOnly = ResImage({});
    const std::vector<BYTE> nothing;
    const AFX_MODULE_IMAGE images[] = {
        ImageOf("empty", nothing),
        ImageOf("header only", headerOnly),
        {"no bytes", nullptr, nullptr},
    };
    for (const AFX_MODULE_IMAGE& image : images) {
        SCOPED_TRACE(image.pszName);
        AFX_EXTENSION_MODULE state = {};
        EXPECT_FALSE(AfxInitExtensionModule(state, &image));
        EXPECT_FALSE(state.bInitialized);
        EXPECT_EQ(state.hModule, nullptr);
        // Having no resources is not damage: the look-up returns null here instead of throwing.
        EXPECT_EQ(AfxFindResourceInModule(&image, RT_DIALOG, 1).pData, nullptr);
    }
    AFX_EXTENSION_MODULE state = {};
    EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
    EXPECT_FALSE(state.bInitialized);
}

// Damaged images: not registered, and a look-up says what is wrong.
TEST(ResImage, DamagedImageIsRefusedAndReported)
{
    // The whole image is 68 bytes: 32 for the empty entry, 32 for the dialog's header and 4 of
    // data.
    const std::vector<BYTE> good = ResImage({{WORD(RT_DIALOG), WORD(1), kEnglishUs, {1, 2, 3, 4}}});
    // Offsets in the good image: the empty entry is 32 bytes; the dialog
    // entry's DataSize at 32, HeaderSize at 36, its data at 64.
    auto patched = [&](size_t offset, BYTE value) {
        std::vector<BYTE> v = good;
        v.at(offset) = value;
        return v;
    };
    auto cut = [&](size_t size) { return std::vector<BYTE>(good.begin(), good.begin() + long(size)); };
    // Each damage is small: a data size of 5 ends at 64 + 5 = 69, one past the 68 bytes, and
    // header sizes 0x1C and 0x24 are 28 and 36 around the proper 32. The cuts at 34, 50 and 66
    // fall inside the data size, the header and the data.
    const struct {
        const char* pszCase;
        std::vector<BYTE> bytes;
        const char* pszMessage;
    } cases[] = {
        {"first entry has data", patched(0, 4), "first entry"},
        {"data runs past the end", patched(32, 5), "entry data truncated"},
        {"header size too small", patched(36, 0x1C), "entry header size"},
        {"header size too large", patched(36, 0x24), "entry header size"},
        {"header cut short", cut(50), "truncated"},
        {"data cut short", cut(66), "entry data truncated"},
        {"entry size cut short", cut(34), "entry data size truncated"},
        {"name never ends", [] {  // a named type whose string runs to the end
             CBytes b;
             // The first word is not 0xFFFF, so the type is read as a string, and the bytes stop
             // after "AB" with no terminating zero.
             b.Raw(ResImage({})).Dword(0).Dword(0x40).Word('A').Word('B');
             return b.Get();
         }(), "resource type or name truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const AFX_MODULE_IMAGE image = ImageOf(c.pszCase, c.bytes);
        AFX_EXTENSION_MODULE state = {};
        // Registration reports damage by returning false, while the direct look-up below throws.
        EXPECT_FALSE(AfxInitExtensionModule(state, &image));
        try {
            AfxFindResourceInModule(&image, RT_DIALOG, 1);
            ADD_FAILURE() << "no CResourceFormatError";
        } catch (const CResourceFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.pszMessage), std::string::npos) << e.what();
            // The image is named after its case, so this checks that the message says which module
            // is damaged.
            EXPECT_NE(std::string(e.what()).find(c.pszCase), std::string::npos) << e.what();
        }
    }
    // The undamaged image itself is fine.
    const AFX_MODULE_IMAGE image = ImageOf("good", good);
    // Shows that the unpatched bytes can be read, so the failures above come from the damage and
    // not from the way the image is built.
    EXPECT_EQ(AfxFindResourceInModule(&image, RT_DIALOG, 1).nSize, 4u);
}

} // namespace
