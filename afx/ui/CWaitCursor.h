// CWaitCursor: the wait cursor for as long as the object lives, while the
// program works without looking at its windows (a database that is slow to
// answer, a pass word being checked). Objects nest; the last one to go
// restores the cursor. A message box shown meanwhile has the usual cursor.
#pragma once

#include <afx/core/AfxTypes.h>

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows the wait cursor again, after something changed the cursor.
    void Restore();

    // TRUE while a CWaitCursor lives in this process.
    static BOOL IsWaiting();

private:
    bool m_bShown = false;
};
