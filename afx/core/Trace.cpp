#include <afx/core/Trace.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
    va_list args;
    va_start(args, lpszFormat);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, lpszFormat, args);
    va_end(args);
    AfxTraceText(buf);
}
