// The diagnostic trace.
//
// TRACE formats one text and hands it to the trace handler. The standard
// handler copies the text to standard error when the environment variable
// TOLVANE_TRACE is set and otherwise drops it: the trace keeps nothing, so
// a host that runs for months does not grow. A program (a test) installs a
// handler of its own to see the lines, as it can for the message boxes;
// CTraceRecorder is one that records them for its lifetime.
#pragma once

#include <afx/core/CString.h>

#include <functional>
#include <memory>
#include <vector>

void AfxTrace(const char* lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void AfxTraceText(const char* lpszText);

#define TRACE(...) AfxTrace(__VA_ARGS__)
#define TRACE0(sz) AfxTraceText(sz)

// Receives each trace text, whole, on the thread that wrote it; calls are
// serialised.
using AfxTraceHandler = std::function<void(const char* lpszText)>;

// Replaces the handler; returns the one it replaces. An empty handler
// restores the standard one. The handler is still called for lines written
// from static destructors at process exit.
AfxTraceHandler AfxSetTraceHandler(AfxTraceHandler handler);

// Installs itself as the trace handler and keeps every text written while
// it lives; puts the handler it replaced back when it goes.
class CTraceRecorder {
public:
    CTraceRecorder();
    ~CTraceRecorder();
    CTraceRecorder(const CTraceRecorder&) = delete;
    CTraceRecorder& operator=(const CTraceRecorder&) = delete;

    // The texts written since construction or the last Clear, in order.
    std::vector<CString> Texts() const;
    CString Joined() const;
    void Clear();

private:
    struct Impl;
    std::shared_ptr<Impl> m_pImpl;
    AfxTraceHandler m_previous;
};
