#include "private/DeferredUpdates.h"

#include "private/QtWindow.h"

#include <algorithm>
#include <vector>

// Qt's widgets live on the GUI thread alone, and so does this state.
namespace {

int g_nDepth = 0;                // handlers running since the last modal loop began
std::vector<HWND__*> g_pending;  // windows whose widgets lag behind them

} // namespace

bool CDeferredUpdates::Deferring()
{
    return g_nDepth > 0;
}

void CDeferredUpdates::Add(HWND__* pWindow)
{
    if (std::find(g_pending.begin(), g_pending.end(), pWindow) == g_pending.end())
        g_pending.push_back(pWindow);
}

void CDeferredUpdates::Remove(HWND__* pWindow)
{
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), pWindow), g_pending.end());
}

void CDeferredUpdates::ApplyAll()
{
    // A window's ApplyDeferred may change the focus, and a focus handler
    // may record more windows: take the list as it stands, until it is empty.
    while (!g_pending.empty()) {
        std::vector<HWND__*> pending;
        pending.swap(g_pending);
        for (HWND__* pWindow : pending)
            pWindow->ApplyDeferred();
    }
}

CDeferredUpdates::CHandlerScope::CHandlerScope()
{
    ++g_nDepth;
}

CDeferredUpdates::CHandlerScope::~CHandlerScope()
{
    if (--g_nDepth == 0)
        ApplyAll();
}

CDeferredUpdates::CModalLoop::CModalLoop() : m_nOuterDepth(g_nDepth)
{
    ApplyAll();
    g_nDepth = 0;
}

CDeferredUpdates::CModalLoop::~CModalLoop()
{
    g_nDepth = m_nOuterDepth;
}
