// CWinApp: the application object of a program with dialogs.
//
// A host program constructs one and calls InitApplication before it runs a
// dialog; the object owns the user-interface toolkit's application for as
// long as it lives.
#pragma once

#include <afx/ui/CWnd.h>

#include <memory>

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // lpszAppName becomes the caption of AfxMessageBox's boxes; null keeps
    // the current application name.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Starts the user interface. Takes the toolkit's own options from the
    // command line (such as -platform offscreen) and removes them from argc
    // and argv; argc must outlive this object. FALSE when no display can be
    // opened (the reason goes to AfxMessageBox, which writes it to standard
    // error).
    BOOL InitApplication(int& argc, char** argv);
    // TRUE when the user interface runs on a display that someone sees;
    // FALSE before InitApplication and on the offscreen and minimal
    // platforms, on which scripts and tests run programs.
    BOOL HasDisplay() const;

    CString m_strAppName;
    LPCTSTR m_pszAppName;     // m_strAppName's text
    CWnd* m_pMainWnd;

private:
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// The application object; null when none exists.
CWinApp* AFXAPI AfxGetApp();
// The application's main window; null for a program that only runs dialogs.
CWnd* AFXAPI AfxGetMainWnd();
