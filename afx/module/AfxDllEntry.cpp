// A module's run-time entry point on Linux.
//
// Compiled into each shared object that tolvane_embed_resources(... ENTRY)
// builds, never into libafx. The loader runs the constructor below when it
// loads the shared object and the destructor when it unloads it; they call
// the module's DllMain with DLL_PROCESS_ATTACH and DLL_PROCESS_DETACH, passing
// the module's image (its name and its embedded resources) as the instance.
//
// The loader runs a shared object's initialisers in link order, and this
// object is linked after all of the module's own objects, so DllMain sees
// the module's static objects already constructed; at unload it is called
// before they are destroyed.
#include <afx/module/AfxModule.h>

#include <afx/core/Trace.h>

#include <exception>

extern "C" {
// The embedded .res image and the module's name, from the generated
// assembler file; hidden, so that each module sees its own.
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_begin[];
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_end[];
__attribute__((visibility("hidden"))) extern const char afx_module_name[];

// The module's own entry point.
int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
}

namespace {

const AFX_MODULE_IMAGE g_image = {afx_module_name, afx_module_res_begin, afx_module_res_end};

// Whether DllMain accepted the attach: only then is it told of the detach.
bool g_bAttached = false;

// An exception cannot leave a loader notification; it is reported and
// counts as a refusal.
int CallDllMain(DWORD dwReason)
{
    try {
        return DllMain(&g_image, dwReason, nullptr);
    } catch (const std::exception& e) {
        TRACE("%s: DllMain raised an exception: %s\n", g_image.pszName, e.what());
        return 0;
    }
}

__attribute__((constructor)) void AfxModuleAttach()
{
    g_bAttached = CallDllMain(DLL_PROCESS_ATTACH) != 0;
    // The loader cannot be stopped from here: the shared object stays
    // loaded, but unregistered, and DllMain hears nothing more.
    if (!g_bAttached)
        TRACE("%s: load refused by DllMain; the module is not registered\n", g_image.pszName);
}

__attribute__((destructor)) void AfxModuleDetach()
{
    if (g_bAttached) {
        g_bAttached = false;
        CallDllMain(DLL_PROCESS_DETACH);
    }
}

} // namespace
