// The dialog's own window: a Qt dialog whose keys and close box go to the
// dialog host, and which closes only when the run ends.
#pragma once

#include <QDialog>

#include <afx/ui/CDialog.h>

#include "QtWindow.h"

class CQtDialog : public CQtControl<QDialog> {
public:
    CQtDialog(HWND__* pWindow, QWidget* pOwner, Qt::WindowFlags flags);
    // Ends exec(); the only way the dialog closes.
    void EndModal(int nResult);

    void accept() override;
    void reject() override;
    void done(int nResult) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_bEnding = false;
};

class CDialogWindow : public CQtWindow<QDialog, CDialog, &QWidget::windowTitle, &QWidget::setWindowTitle> {
public:
    CDialogWindow(CDialogHost* pHost, DWORD dwStyle) : CQtWindow(pHost, 0, dwStyle) {}
    // Makes the Qt dialog, owned by the caller.
    std::unique_ptr<CQtDialog> CreateDialog(QWidget* pOwner, Qt::WindowFlags flags)
    {
        return std::unique_ptr<CQtDialog>(CreateWidget<CQtDialog>(pOwner, flags));
    }
};
