#include <afx/core/Trace.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

struct CTraceSink::Impl {
    std::mutex mutex;
    std::vector<CString> texts;
    bool bEcho = std::getenv("TOLVANE_TRACE") != nullptr;
};

CTraceSink::CTraceSink() : m_pImpl(new Impl) {}

CTraceSink& CTraceSink::Instance()
{
    // Never destroyed: modules write their unload line from static destructors.
    static CTraceSink* pSink = new CTraceSink;
    return *pSink;
}

void CTraceSink::Write(const char* text)
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->texts.emplace_back(text);
    if (m_pImpl->bEcho) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

std::vector<CString> CTraceSink::Texts() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->texts;
}

CString CTraceSink::Joined() const
{
    CString all;
    for (const CString& t : Texts())
        all += t;
    return all;
}

void CTraceSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->texts.clear();
}

void AfxTraceText(const char* lpszText)
{
    CTraceSink::Instance().Write(lpszText ? lpszText : "");
}

void AfxTrace(const char* lpszFormat, ...)
{
    // Formatted at its full length: a trace line is never cut short.
    va_list args;
    va_start(args, lpszFormat);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, lpszFormat, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        text.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), lpszFormat, args);
        text.resize(static_cast<size_t>(n));
    } else if (n < 0) {
        text = std::string("(trace format failed: ") + lpszFormat + ")";
    }
    va_end(args);
    AfxTraceText(text.c_str());
}
