/*
 * Finds the handler for a command in a chain of static message maps and calls it. OnCmdMsg starts
 * from the virtual GetMessageMap, and AfxFindCommandEntry follows pBaseMap until the root map
 * defined here, whose base is null, ends the search.
 */
#include <afx/ui/CCmdTarget.h>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* AfxFindCommandEntry(const AFX_MSGMAP* pMap, UINT nCode, UINT nID)
{
    for (; pMap; pMap = pMap->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end; ++pEntry) {
            // The first match wins, so a derived class's entry hides its base's.
            if (pEntry->nMessage == WM_COMMAND && pEntry->nCode == nCode && pEntry->nID <= nID &&
                nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* pEntry = AfxFindCommandEntry(GetMessageMap(), static_cast<UINT>(nCode), nID);
    if (!pEntry)
        return FALSE;
    (this->*pEntry->pfn)();
    return TRUE;
}
