#include <afx/module/AfxModule.h>
#include "private/ResBytes.h"

#include <afx/core/Trace.h>

#include <mutex>
#include <type_traits>
#include <vector>

using afx_res::AlignDword;
using afx_res::CResBytes;

namespace {

// ---------------------------------------------------------------------------
// The .res image: a sequence of entries, each a header followed by the
// resource's bytes, every entry starting on a DWORD boundary. The header:
//   DWORD DataSize, DWORD HeaderSize, TYPE, NAME (each an ordinal, 0xFFFF and
//   the number, or a NUL-terminated UTF-16 name), padding to a DWORD, then
//   DWORD DataVersion, WORD MemoryFlags, WORD LanguageId, DWORD Version,
//   DWORD Characteristics.
// The first entry is empty (no data, type and name 0): it marks the file.

// A type or a name: an ordinal, or a string that numeric look-ups never match.
struct CResId {
    bool bOrdinal = false;
    WORD wOrdinal = 0;
};

struct CResEntry {
    CResId type;
    CResId name;
    WORD wLanguage = 0;
    const BYTE* pData = nullptr;
    size_t nSize = 0;
};

const size_t kEntryFixedPart = 8;  // DataSize and HeaderSize
const size_t kEntryTrailer = 16;   // DataVersion to Characteristics

// Reads a type or a name at offset; returns the offset after it.
size_t ReadResId(const CResBytes& res, size_t offset, CResId& id)
{
    if (res.Word(offset, "resource type or name") == 0xFFFF) {
        id.bOrdinal = true;
        id.wOrdinal = res.Word(offset + 2, "resource ordinal");
        return offset + 4;
    }
    id.bOrdinal = false;
    id.wOrdinal = 0;
    return res.EndOfString(offset, "resource type or name");
}

// Reads the entry at offset; returns where the next entry begins.
size_t ReadResEntry(const CResBytes& res, size_t offset, CResEntry& entry)
{
    const DWORD dwDataSize = res.Dword(offset, "entry data size");
    const DWORD dwHeaderSize = res.Dword(offset + 4, "entry header size");
    size_t pos = ReadResId(res, offset + kEntryFixedPart, entry.type);
    pos = ReadResId(res, pos, entry.name);
    pos = AlignDword(pos);
    if (pos + kEntryTrailer != offset + dwHeaderSize)
        res.Fail(offset + 4, "entry header size", "does not match the entry's type and name");
    entry.wLanguage = res.Word(pos + 6, "entry language");
    entry.pData = res.Bytes(offset + dwHeaderSize, dwDataSize, "entry data");
    entry.nSize = dwDataSize;
    return AlignDword(offset + dwHeaderSize + dwDataSize);
}

// Calls fn(entry) for each resource of the image, after the empty first
// entry; stops early when fn returns true. Raises CResourceFormatError for
// an image that is not a valid .res file.
template <class Fn>
void ForEachResource(HMODULE hModule, Fn fn)
{
    CResBytes res(hModule->pResBegin, static_cast<size_t>(hModule->pResEnd - hModule->pResBegin),
                  hModule->pszName ? hModule->pszName : "module resources");
    CResEntry entry;
    size_t offset = ReadResEntry(res, 0, entry);
    if (entry.nSize != 0 || !entry.type.bOrdinal || entry.type.wOrdinal != 0 ||
        !entry.name.bOrdinal || entry.name.wOrdinal != 0)
        res.Fail(0, "first entry", "is not the empty entry that starts a .res file");
    while (offset < res.Size()) {
        offset = ReadResEntry(res, offset, entry);
        if (fn(entry))
            return;
    }
}

// ---------------------------------------------------------------------------
// The chain of registered modules. It lives in static storage, is constant-
// initialised and has no destructor, so it is usable before any other static
// object of the process is constructed and after all of them are destroyed:
// a module's unload runs at process exit in no fixed order with them.
struct CModuleChain {
    std::mutex mutex;
    CDynLinkLibrary* pHead = nullptr;
};
static_assert(std::is_trivially_destructible<CModuleChain>::value,
              "the module chain must outlive every static destructor");

CModuleChain g_chain;

// Takes p out of the chain if it is there; the caller holds the lock.
void Unlink(CDynLinkLibrary* p)
{
    for (CDynLinkLibrary** pp = &g_chain.pHead; *pp; pp = &(*pp)->m_pNextDLL) {
        if (*pp == p) {
            *pp = p->m_pNextDLL;
            p->m_pNextDLL = nullptr;
            return;
        }
    }
}

} // namespace

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule)
{
    if (state.bInitialized)
        return TRUE;  // a module registers once; a second call changes nothing
    if (!hModule || !hModule->pResBegin || hModule->pResBegin == hModule->pResEnd) {
        TRACE("AfxInitExtensionModule: module %s has no resources\n",
              hModule && hModule->pszName ? hModule->pszName : "(null)");
        return FALSE;
    }
    size_t nResources = 0;
    try {
        ForEachResource(hModule, [&](const CResEntry&) { ++nResources; return false; });
    } catch (const CResourceFormatError& e) {
        TRACE("AfxInitExtensionModule: %s\n", e.what());
        return FALSE;
    }
    if (nResources == 0) {
        TRACE("AfxInitExtensionModule: module %s has no resources\n", hModule->pszName ? hModule->pszName : "");
        return FALSE;
    }
    state.bInitialized = TRUE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.pFirstSharedClass = nullptr;
    state.pFirstSharedFactory = nullptr;
    return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll)
{
    std::vector<CDynLinkLibrary*> doomed;
    {
        std::lock_guard<std::mutex> lock(g_chain.mutex);
        CDynLinkLibrary** pp = &g_chain.pHead;
        while (*pp) {
            CDynLinkLibrary* p = *pp;
            if (bAll || (state.hModule && p->m_hModule == state.hModule)) {
                *pp = p->m_pNextDLL;
                p->m_pNextDLL = nullptr;
                doomed.push_back(p);
            } else {
                pp = &p->m_pNextDLL;
            }
        }
    }
    // Deleted outside the lock: each destructor takes it to leave the chain.
    for (CDynLinkLibrary* p : doomed)
        delete p;
    state = AFX_EXTENSION_MODULE{};
}

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CObject)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem), m_pNextDLL(nullptr)
{
    ASSERT(state.bInitialized);
    std::lock_guard<std::mutex> lock(g_chain.mutex);
    m_pNextDLL = g_chain.pHead;
    g_chain.pHead = this;
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    std::lock_guard<std::mutex> lock(g_chain.mutex);
    Unlink(this);
}

AFX_RESOURCE AFXAPI AfxFindResourceInModule(HMODULE hModule, UINT nType, UINT nId)
{
    AFX_RESOURCE found{nullptr, 0, nullptr, 0};
    if (!hModule || !hModule->pResBegin || hModule->pResBegin == hModule->pResEnd)
        return found;
    ForEachResource(hModule, [&](const CResEntry& entry) {
        if (entry.type.bOrdinal && entry.type.wOrdinal == nType && entry.name.bOrdinal &&
            entry.name.wOrdinal == nId) {
            found = AFX_RESOURCE{entry.pData, entry.nSize, hModule, entry.wLanguage};
            return true;
        }
        return false;
    });
    return found;
}

AFX_RESOURCE AFXAPI AfxFindResource(UINT nType, UINT nId)
{
    std::lock_guard<std::mutex> lock(g_chain.mutex);
    for (CDynLinkLibrary* p = g_chain.pHead; p; p = p->m_pNextDLL) {
        AFX_RESOURCE found = AfxFindResourceInModule(p->m_hResource, nType, nId);
        if (found.pData)
            return found;
    }
    return AFX_RESOURCE{nullptr, 0, nullptr, 0};
}

CDynLinkLibrary* AFXAPI AfxGetFirstDynLinkLibrary()
{
    std::lock_guard<std::mutex> lock(g_chain.mutex);
    return g_chain.pHead;
}
