// The load and unload glue: probe modules loaded with dlopen and unloaded
// with dlclose, their DllMain calls seen in the trace.
#include "ModuleTestSupport.h"

#include <afx/core/Trace.h>
#include <afx/module/DialogTemplate.h>
#include <afx/ui/WindowStyles.h>

#include <dlfcn.h>

#include <thread>

namespace {

const UINT kProbeDialog = 300;

// A loaded probe module, unloaded when the object goes.
class CLoadedProbe {
public:
    explicit CLoadedProbe(const char* pszPath) : m_pszPath(pszPath), m_handle(dlopen(pszPath, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~CLoadedProbe() { Unload(); }
    CLoadedProbe(const CLoadedProbe&) = delete;
    CLoadedProbe& operator=(const CLoadedProbe&) = delete;

    void Unload()
    {
        if (m_handle) {
            EXPECT_EQ(dlclose(m_handle), 0) << dlerror();
            m_handle = nullptr;
        }
    }
    // Whether the shared object is still mapped into the process.
    bool IsMapped() const
    {
        void* h = dlopen(m_pszPath, RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
    using DllMainFn = int (*)(HINSTANCE, DWORD, LPVOID);
    DllMainFn DllMain() const { return reinterpret_cast<DllMainFn>(dlsym(m_handle, "DllMain")); }

private:
    const char* m_pszPath;
    void* m_handle;
};

class ModuleEntry : public ::testing::Test {
protected:
    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        for (const CString& text : m_trace.Texts())
            lines.push_back(text.str());
        return lines;
    }

    CTraceRecorder m_trace;
};

TEST_F(ModuleEntry, LoadRegistersAndUnloadEndsTheRegistration)
{
    CLoadedProbe probe(PROBE_ACCEPT_PATH);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "probe: statics constructed\n",
                                "PROBE.DLL Initializing! tolvane_probe_accept\n",
                            }));
    // Registered, newest first, with the module's own resources.
    CDynLinkLibrary* pFirst = AfxGetFirstDynLinkLibrary();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_pNextDLL, nullptr);
    EXPECT_STREQ(pFirst->m_hModule->pszName, "tolvane_probe_accept");
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, kProbeDialog);
    EXPECT_EQ(res.hModule, pFirst->m_hModule);
    EXPECT_NE(res.pData, nullptr);

    m_trace.Clear();
    probe.Unload();
    EXPECT_FALSE(probe.IsMapped());
    // The terminating line is written while the module is still registered;
    // the module's statics go after DllMain has been told.
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "PROBE.DLL Terminating! registered=1\n",
                                "probe: statics destroyed\n",
                            }));
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
    EXPECT_EQ(AfxFindResource(RT_DIALOG, kProbeDialog).pData, nullptr);
}

TEST_F(ModuleEntry, RefusedLoadLeavesNoRegistration)
{
    CLoadedProbe probe(PROBE_REFUSE_PATH);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                                "probe: statics constructed\n",
                                "PROBE.DLL Initializing! tolvane_probe_refuse\n",
                                "tolvane_probe_refuse: load refused by DllMain; the module is not registered\n",
                            }));
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);
    EXPECT_EQ(AfxFindResource(RT_DIALOG, kProbeDialog).pData, nullptr);

    // A refused module hears nothing at unload.
    m_trace.Clear();
    probe.Unload();
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"probe: statics destroyed\n"}));
}

TEST_F(ModuleEntry, TwoModulesNewestFirst)
{
    CScopedRegistration quenby(QuenbyImage());
    CLoadedProbe probe(PROBE_ACCEPT_PATH);
    const std::vector<HMODULE> modules = ChainModules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_STREQ(modules[0]->pszName, "tolvane_probe_accept");
    EXPECT_EQ(modules[1], QuenbyImage());
    probe.Unload();
    EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{QuenbyImage()}));
}

// Threads are no business of a module's entry: starting and ending one
// calls nothing, and the thread notifications do nothing and return 1.
TEST_F(ModuleEntry, ThreadNotificationsDoNothing)
{
    CLoadedProbe probe(PROBE_ACCEPT_PATH);
    ASSERT_NE(probe.DllMain(), nullptr);
    const HMODULE hModule = AfxGetFirstDynLinkLibrary()->m_hModule;
    m_trace.Clear();

    std::thread([] {}).join();
    EXPECT_TRUE(TraceLines().empty());

    for (DWORD dwReason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)}) {
        SCOPED_TRACE("reason " + std::to_string(dwReason));
        EXPECT_EQ(probe.DllMain()(hModule, dwReason, nullptr), 1);
        EXPECT_TRUE(TraceLines().empty());
        EXPECT_EQ(ChainModules(), (std::vector<HMODULE>{hModule}));
    }
}

// The probe's dialog is an extended template (DIALOGEX) that windres
// compiled, found among named resources in the loaded module.
TEST_F(ModuleEntry, ExtendedTemplateFromALoadedModule)
{
    CLoadedProbe probe(PROBE_ACCEPT_PATH);
    const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, kProbeDialog);
    ASSERT_NE(res.pData, nullptr);
    EXPECT_EQ(res.wLanguage, 0x0409);

    const CDialogTemplate dlg = AfxReadDialogTemplate(res.pData, res.nSize);
    EXPECT_TRUE(dlg.bExtended);
    EXPECT_EQ(dlg.dwStyle, DWORD(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION));
    EXPECT_EQ(dlg.dwExtendedStyle, DWORD(WS_EX_TOOLWINDOW));
    EXPECT_EQ(dlg.x, 4);
    EXPECT_EQ(dlg.y, 6);
    EXPECT_EQ(dlg.cx, 120);
    EXPECT_EQ(dlg.cy, 60);
    EXPECT_EQ(dlg.wMenuId, 77);
    EXPECT_TRUE(dlg.strMenu.IsEmpty());
    EXPECT_EQ(dlg.strClass.str(), "PROBEDIALOG");  // windres stores class names in capitals
    EXPECT_EQ(dlg.strCaption.str(), "Probe \xCE\xA9");
    EXPECT_EQ(dlg.wPointSize, 9);
    EXPECT_EQ(dlg.wWeight, 700);
    EXPECT_EQ(dlg.bItalic, 1);
    EXPECT_EQ(dlg.bCharSet, 0x86);
    EXPECT_EQ(dlg.strFaceName.str(), "Probe Sans");

    const struct {
        WORD wId;
        short x, y, cx, cy;
        const char* pszClass;
        DWORD dwStyle, dwExStyle, dwHelpId;
        const char* pszText;
        WORD wTextResourceId;
        std::vector<BYTE> creationData;
    } controls[] = {
        {3001, 5, 5, 50, 12, "EDIT", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
         WS_EX_CLIENTEDGE, 41, "", 0, {}},
        {3002, 5, 20, 50, 12, "PROBECONTROL", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, "custom", 0, {1, 2, 3, 4}},
        // An icon sizes itself: windres stores no size for an ICON control.
        {3003, 70, 5, 0, 0, "STATIC", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, "", 9, {}},
        {0xFFFF, 70, 30, 40, 8, "STATIC", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 0, "static", 0, {}},
    };
    ASSERT_EQ(dlg.items.size(), std::size(controls));
    for (size_t i = 0; i < std::size(controls); ++i) {
        const auto& want = controls[i];
        const CDialogItemTemplate& got = dlg.items[i];
        SCOPED_TRACE("control " + std::to_string(want.wId));
        EXPECT_EQ(got.wId, want.wId);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.strClass.str(), want.pszClass);
        EXPECT_EQ(got.dwStyle, want.dwStyle) << std::hex << got.dwStyle;
        EXPECT_EQ(got.dwExtendedStyle, want.dwExStyle);
        EXPECT_EQ(got.dwHelpId, want.dwHelpId);
        EXPECT_EQ(got.strText.str(), want.pszText);
        EXPECT_EQ(got.wTextResourceId, want.wTextResourceId);
        EXPECT_EQ(got.creationData, want.creationData);
    }

    // Every cut of it is truncated as well.
    for (size_t n = 0; n < res.nSize; ++n)
        EXPECT_THROW(AfxReadDialogTemplate(res.pData, n), CResourceFormatError) << "cut at " << n;
}

} // namespace
