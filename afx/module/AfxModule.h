// Extension modules and the chain of registered modules.
//
// A module is a shared library that carries compiled resources. When it is
// loaded, its entry point registers it (AfxInitExtensionModule, then a
// CDynLinkLibrary on the heap); from then on resource look-ups search it.
// Unloading ends the registration (AfxTermExtensionModule).
#pragma once

#include <afx/core/AfxTypes.h>
#include <afx/core/CObject.h>

#include <cstddef>

// Resource types.
#define RT_DIALOG 5u
#define RT_VERSION 16u
#define RT_DLGINIT 240u

// A loaded module's image: its name and its compiled resources (the bytes of
// a standard .res file embedded in the shared object).
struct AFX_MODULE_IMAGE {
    const char* pszName;
    const BYTE* pResBegin;
    const BYTE* pResEnd;
};
typedef const AFX_MODULE_IMAGE* HINSTANCE;
typedef HINSTANCE HMODULE;

// One extension module's registration record; all zero until initialised.
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
    const CRuntimeClass* pFirstSharedClass;
    void* pFirstSharedFactory;
};

// Fills the record for the module; FALSE when the module carries no resources.
BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Ends the registration of this module alone (bAll FALSE), or of every
// registered extension module (bAll TRUE).
void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// A registered module in the chain that resource look-ups search, newest first.
// Created on the heap; from its construction on the chain owns it, and
// AfxTermExtensionModule deletes it.
class CDynLinkLibrary : public CObject {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    ~CDynLinkLibrary() override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
    CDynLinkLibrary* m_pNextDLL;
};

// A resource's bytes; pData is null when nothing was found.
struct AFX_RESOURCE {
    const BYTE* pData;
    size_t nSize;
    HMODULE hModule;
    WORD wLanguage;  // (sub-language << 10) | primary language
};

// Searches the chain of registered modules, newest first, for a resource
// with a numeric type and id, in any language. Raises CResourceFormatError
// (afx/module/ResourceFormatError.h) for resources that are not a valid .res
// image.
AFX_RESOURCE AFXAPI AfxFindResource(UINT nType, UINT nId);
// The same, in one module's resources only.
AFX_RESOURCE AFXAPI AfxFindResourceInModule(HMODULE hModule, UINT nType, UINT nId);

// The registered modules, newest first (for diagnostics and tests).
CDynLinkLibrary* AFXAPI AfxGetFirstDynLinkLibrary();
