// Loading libTolvane.so registers it with the class library, so that its
// dialog template is found; unloading ends the registration. The program
// links only the class library and loads the extension library itself.
#include <gtest/gtest.h>

#include <afx/afxwin.h>

#include <dlfcn.h>

namespace {

const char* const szLibrary = TOLVANE_LIBRARY_PATH;

bool TraceHas(const CTraceRecorder& trace, const char* text)
{
    for (const CString& line : trace.Texts())
        if (line == text)
            return true;
    return false;
}

TEST(QuenbyModule, LoadRegistersTheTemplateAndUnloadEndsTheRegistration)
{
    CTraceRecorder trace;
    ASSERT_EQ(AfxFindResource(RT_DIALOG, 129).pData, nullptr);

    void* hLib = dlopen(szLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hLib, nullptr) << dlerror();
    EXPECT_TRUE(TraceHas(trace, "QUENBY.DLL Initializing!\n"));
    EXPECT_FALSE(TraceHas(trace, "QUENBY.DLL Terminating!\n"));
    AFX_RESOURCE dialog = AfxFindResource(RT_DIALOG, 129);
    EXPECT_NE(dialog.pData, nullptr);
    EXPECT_NE(AfxFindResource(RT_DLGINIT, 129).pData, nullptr);
    ASSERT_NE(AfxGetFirstDynLinkLibrary(), nullptr);
    EXPECT_EQ(AfxGetFirstDynLinkLibrary()->m_hModule, dialog.hModule);

    // The library exports the dialog class and nothing else of its own.
    EXPECT_NE(dlsym(hLib, "_ZN8CFuncSet7RefreshEv"), nullptr);   // CFuncSet::Refresh()
    EXPECT_EQ(dlsym(hLib, "DllMain"), nullptr);
    EXPECT_EQ(dlsym(hLib, "_ZN10CPhRoomSetC1EP9CDatabase"), nullptr);

    ASSERT_EQ(dlclose(hLib), 0);
    EXPECT_TRUE(TraceHas(trace, "QUENBY.DLL Terminating!\n"));
    EXPECT_EQ(AfxFindResource(RT_DIALOG, 129).pData, nullptr);
    EXPECT_EQ(AfxGetFirstDynLinkLibrary(), nullptr);

    // The lines came in the order of the two notifications.
    std::vector<CString> lines = trace.Texts();
    auto at = [&](const char* text) { return std::find(lines.begin(), lines.end(), CString(text)) - lines.begin(); };
    EXPECT_LT(at("QUENBY.DLL Initializing!\n"), at("QUENBY.DLL Terminating!\n"));
}

} // namespace
