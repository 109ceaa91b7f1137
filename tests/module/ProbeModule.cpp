// A probe module: a shared library with its own resources whose DllMain
// registers it the way an extension library does, writing a trace line for
// each step so that the tests can see what the loader glue called and when.
// Built twice: as is, and with PROBE_REFUSE, whose DllMain refuses the load.
#include <afx/module/AfxModule.h>

#include <afx/core/Trace.h>

namespace {

AFX_EXTENSION_MODULE g_probeModule = {};

BOOL IsRegistered(HINSTANCE hInstance)
{
    for (CDynLinkLibrary* p = AfxGetFirstDynLinkLibrary(); p; p = p->m_pNextDLL)
        if (p->m_hModule == hInstance)
            return TRUE;
    return FALSE;
}

// A static object with a constructor and a destructor: the trace shows
// whether DllMain runs after the module's statics are built and before they
// are destroyed.
struct CProbeStatics {
    CProbeStatics() { TRACE0("probe: statics constructed\n"); }
    ~CProbeStatics() { TRACE0("probe: statics destroyed\n"); }
} g_statics;

} // namespace

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        TRACE("PROBE.DLL Initializing! %s\n", hInstance->pszName);
#ifdef PROBE_REFUSE
        return 0;
#else
        if (!AfxInitExtensionModule(g_probeModule, hInstance))
            return 0;
        new CDynLinkLibrary(g_probeModule);  // the chain owns it
#endif
    } else if (dwReason == DLL_PROCESS_DETACH) {
        TRACE("PROBE.DLL Terminating! registered=%d\n", IsRegistered(hInstance));
        AfxTermExtensionModule(g_probeModule);
    }
    return 1;
}
