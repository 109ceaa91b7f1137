// The module entry of the extension library: registers it with the class
// library when it is loaded, so that dialogs find template 129 and its list
// items among its resources, and ends the registration when it is unloaded.
#include "StdAfx.h"

static AFX_EXTENSION_MODULE QuenbyDLL = { FALSE, NULL, NULL, NULL, NULL };

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    (void)lpReserved;

    if (dwReason == DLL_PROCESS_ATTACH) {
        TRACE0("QUENBY.DLL Initializing!\n");

        // Extension module one-time initialisation; refuses the load when the
        // module carries no resources.
        if (!AfxInitExtensionModule(QuenbyDLL, hInstance))
            return 0;

        // Joins the chain of extension modules, which owns it from here on and
        // deletes it in AfxTermExtensionModule.
        new CDynLinkLibrary(QuenbyDLL);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        TRACE0("QUENBY.DLL Terminating!\n");
        // Ends the registration of this module alone.
        AfxTermExtensionModule(QuenbyDLL);
    }
    return 1;
}
