// The host of a dialog's modal run (CDialogHost).
#pragma once

#include <QWheelEvent>

#include <afx/module/DialogTemplate.h>

#include "DialogFont.h"
#include "DialogWindow.h"
#include "QtWindow.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDialog;

// One modal run of a CDialog: the Qt dialog, its controls and their windows,
// the focus within the dialog, keys, and the notifications under way.
class CDialogHost {
public:
    CDialogHost(CDialog& rDialog, const CDialogTemplate& tmpl, QWidget* pOwner);
    // Detaches every object from its window, then destroys the widgets.
    ~CDialogHost();
    CDialogHost(const CDialogHost&) = delete;
    CDialogHost& operator=(const CDialogHost&) = delete;

    HWND__* DialogWindow() const { return m_windows.front().get(); }
    HWND__* FindControl(int nId) const;
    CQtDialog* QtDialog() const { return m_pQtDialog.get(); }
    const CDialogMetrics& Metrics() const { return m_metrics; }

    void FocusFirstTabStop();
    // Runs the dialog until EndModal; returns its result.
    int Exec();
    void EndModal(int nResult);
    bool IsEnded() const { return m_bEnded; }
    int Result() const { return m_nResult; }
    // Runs one of the dialog's handlers (OnInitDialog, or a notification's)
    // under the one policy for exceptions that escape them:
    // - a CException is reported in a message box, with a trace line naming
    //   pszWhere, and the dialog goes on, as the class library's window
    //   procedure does; the handler's work stops where it was thrown;
    // - anything else means the program is in a state the layer knows
    //   nothing of, and Qt cannot carry it through its event loop: the run
    //   ends at once and DoModal raises it again once the window is gone.
    // Returns true when fn returned normally.
    bool RunHandler(const char* pszWhere, const std::function<void()>& fn);
    // The exception that ended the run, for DoModal to raise again.
    std::exception_ptr TakeException() { return std::exchange(m_pException, nullptr); }

    // The one way into the dialog's message map for every notification.
    void SendCommand(int nId, UINT nCode, HWND__* pFrom);
    void FocusEvent(HWND__* pWindow, bool bIn, Qt::FocusReason reason);
    // Sends wheel input that reached pWindow to the control with the focus;
    // true when pWindow is not that control.
    bool RouteWheel(HWND__* pWindow, QWheelEvent* e);

    // Keys and the close box, as the dialog manager routes them.
    void OnEnterKey();
    void OnEscapeKey();
    void OnCloseBox();

private:
    void CreateControls(const CDialogTemplate& tmpl);

    CDialog& m_rDialog;
    CDialogMetrics m_metrics;
    std::unique_ptr<CQtDialog> m_pQtDialog;
    std::vector<std::unique_ptr<HWND__>> m_windows;  // the dialog first, then the controls in template order
    int m_nDefaultButtonId = 0;
    HWND__* m_pFocus = nullptr;                      // the control that has the focus within the dialog
    bool m_bRoutingWheel = false;
    std::vector<std::pair<int, UINT>> m_inFlight;    // notifications whose handlers are running
    bool m_bEnded = false;
    bool m_bReleased = false;
    int m_nResult = -1;
    std::exception_ptr m_pException;
};
