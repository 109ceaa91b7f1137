#include "private/DialogWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <afx/ui/WindowStyles.h>

#include "private/DialogHost.h"
#include "private/WindowFrame.h"

CQtDialog::CQtDialog(HWND__* pWindow, QWidget* pOwner, Qt::WindowFlags flags) : CQtControl<QDialog>(pWindow, pOwner)
{
    setWindowFlags(flags);
}

void CQtDialog::EndModal(int nResult)
{
    m_bEnding = true;
    QDialog::done(nResult);
    m_bEnding = false;
}

void CQtDialog::accept()
{
    // Nothing but EndDialog closes the dialog; Enter is routed in keyPressEvent.
}

void CQtDialog::reject()
{
    if (m_pWindow)
        m_pWindow->Host()->OnEscapeKey();
}

void CQtDialog::done(int nResult)
{
    if (m_bEnding)
        QDialog::done(nResult);
}

void CQtDialog::keyPressEvent(QKeyEvent* e)
{
    const bool bPlain = e->modifiers() == Qt::NoModifier ||
                        (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    if (m_pWindow && bPlain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        m_pWindow->Host()->OnEnterKey();
        return;
    }
    if (m_pWindow && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        m_pWindow->Host()->OnEscapeKey();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CQtDialog::closeEvent(QCloseEvent* e)
{
    e->ignore();
    if (m_pWindow)
        m_pWindow->Host()->OnCloseBox();
}

void CQtDialog::showEvent(QShowEvent* e)
{
    // The window exists now and is not mapped yet: the window manager reads
    // the frame's hints when it maps it.
    AfxDeclareModalFrame(this, m_pWindow && (m_pWindow->Style() & WS_SYSMENU));
    QDialog::showEvent(e);
    activateWindow();
}
