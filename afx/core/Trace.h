// The diagnostic trace.
//
// TRACE writes one text into the trace sink, which keeps what was written so
// that tests can read it, and also copies it to standard error when the
// environment variable TOLVANE_TRACE is set.
#pragma once

#include <afx/core/CString.h>

#include <vector>

void AfxTrace(const char* lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void AfxTraceText(const char* lpszText);

#define TRACE(...) AfxTrace(__VA_ARGS__)
#define TRACE0(sz) AfxTraceText(sz)

class CTraceSink {
public:
    static CTraceSink& Instance();

    void Write(const char* text);
    // Everything written since the last Clear, as separate texts.
    std::vector<CString> Texts() const;
    CString Joined() const;
    void Clear();

private:
    CTraceSink();
    struct Impl;
    Impl* m_pImpl;  // lives for the whole process, so writes from static destructors still land
};
