/*
 * Delivers diagnostic text to one process-wide handler, created on first use and guarded by one
 * lock. Formatted calls end in the same delivery step as plain ones, where the echo flag counts
 * only if no handler is installed. The recorder swaps itself in through the public setter and its
 * predecessor back on destruction.
 */
#include <afx/core/Trace.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The installed handler. Never destroyed, so that modules can still write
// their unload line from static destructors.
struct CTraceHandlerSlot {
    // Recursive, so that a handler which itself writes a trace line re-enters on its own thread
    // instead of deadlocking.
    std::recursive_mutex mutex;
    AfxTraceHandler handler;
    bool bEcho = std::getenv("TOLVANE_TRACE") != nullptr;
};

CTraceHandlerSlot& Slot()
{
    static CTraceHandlerSlot* pSlot = new CTraceHandlerSlot;
    return *pSlot;
}

} // namespace

AfxTraceHandler AfxSetTraceHandler(AfxTraceHandler handler)
{
    CTraceHandlerSlot& slot = Slot();
    std::lock_guard<std::recursive_mutex> lock(slot.mutex);
    AfxTraceHandler previous = std::move(slot.handler);
    slot.handler = std::move(handler);
    return previous;
}

void AfxTraceText(const char* lpszText)
{
    const char* pszText = lpszText ? lpszText : "";
    CTraceHandlerSlot& slot = Slot();
    // Called under the lock, so that a handler being replaced is never
    // called after its replacement returned.
    std::lock_guard<std::recursive_mutex> lock(slot.mutex);
    if (slot.handler) {
        slot.handler(pszText);
    } else if (slot.bEcho) {
        std::fputs(pszText, stderr);
        std::fflush(stderr);
    }
}

void AfxTrace(const char* lpszFormat, ...)
{
    // Formatted at its full length: a trace line is never cut short.
    va_list args;
    va_start(args, lpszFormat);
    // The measuring pass consumes its argument list, so it gets a copy and args stays fresh for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, lpszFormat, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One extra byte takes the terminator: for "abc" n is 3, the buffer 4, and the resize
        // drops the zero.
        text.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), lpszFormat, args);
        text.resize(static_cast<size_t>(n));
    } else if (n < 0) {
        text = std::string("(trace format failed: ") + lpszFormat + ")";
    }
    va_end(args);
    AfxTraceText(text.c_str());
}

struct CTraceRecorder::Impl {
    mutable std::mutex mutex;
    std::vector<CString> texts;
};

CTraceRecorder::CTraceRecorder() : m_pImpl(std::make_shared<Impl>())
{
    std::shared_ptr<Impl> pImpl = m_pImpl;
    m_previous = AfxSetTraceHandler([pImpl](const char* lpszText) {
        std::lock_guard<std::mutex> lock(pImpl->mutex);
        pImpl->texts.emplace_back(lpszText);
    });
}

CTraceRecorder::~CTraceRecorder()
{
    // Nested recorders must go in reverse order of construction, or the handler of a destroyed one
    // is installed again.
    AfxSetTraceHandler(std::move(m_previous));
}

std::vector<CString> CTraceRecorder::Texts() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->texts;
}

CString CTraceRecorder::Joined() const
{
    CString all;
    for (const CString& t : Texts())
        all += t;
    return all;
}

void CTraceRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->texts.clear();
}
