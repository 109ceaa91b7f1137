/*
 * Shows the wait cursor while an object lives, and counts the live objects in s_nWaiting even
 * without a GUI application.
 */
#include <afx/ui/CWaitCursor.h>

#include <QApplication>
#include <QCursor>

namespace {

int s_nWaiting = 0;

bool HaveGui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

CWaitCursor::CWaitCursor()
{
    ++s_nWaiting;
    if (HaveGui()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_bShown = true;
    }
}

CWaitCursor::~CWaitCursor()
{
    --s_nWaiting;
    // Qt stacks override cursors, so an object that pushed none must not pop another's.
    if (m_bShown && HaveGui())
        QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore()
{
    if (m_bShown && HaveGui())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
}

BOOL CWaitCursor::IsWaiting()
{
    return s_nWaiting > 0 ? TRUE : FALSE;
}
