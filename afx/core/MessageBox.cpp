/*
 * Shows a message through a replaceable handler, or prints it to standard error and answers IDOK
 * when no handler is set; one mutex guards the handler and the application name.
 */
#include <afx/core/MessageBox.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
AfxMessageBoxHandler g_handler;
CString g_appName = "Tolvane";

int DefaultMessageBox(const CString& text, const CString& caption, UINT)
{
    std::fprintf(stderr, "%s: %s\n", caption.GetString(), text.GetString());
    return IDOK;
}

} // namespace

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT)
{
    AfxMessageBoxHandler handler;
    CString caption;
    {
        // Both are copied under the lock and used after it is released, so a handler may itself
        // call AfxMessageBox or AfxSetMessageBoxHandler without deadlocking.
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        caption = g_appName;
    }
    CString text(lpszText);
    return handler ? handler(text, caption, nType) : DefaultMessageBox(text, caption, nType);
}

AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    AfxMessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

CString AfxGetAppName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_appName;
}

void AfxSetAppName(const CString& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_appName = name;
}
