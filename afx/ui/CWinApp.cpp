/*
 * Holds the process's application object and, when no other exists, the QApplication that dialogs
 * need. The constructor registers the object in g_pApp, which AfxGetApp and AfxGetMainWnd read.
 * InitApplication then checks for a display before it creates the QApplication, which the
 * destructor releases.
 */
#include <QApplication>

#include <afx/core/MessageBox.h>
#include <afx/core/Trace.h>
#include <afx/ui/CWinApp.h>

#include "private/QtMessages.h"
#include "private/QtWindow.h"

#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

CWinApp* g_pApp = nullptr;

// Whether Qt will find a display: a platform named on the command line or in
// QT_QPA_PLATFORM, else an X or Wayland display in the environment. Without
// one, QApplication would end the process instead of failing.
bool HasPlatform(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // The lengths 10 and 11 take in the equals sign, so "-platform=offscreen" matches by its
        // prefix.
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0 || std::strncmp(argv[i], "--platform=", 11) == 0)
            return true;
    }
    for (const char* pszVar : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* pszValue = std::getenv(pszVar);
        // A variable that is set but empty counts as absent.
        if (pszValue && *pszValue)
            return true;
    }
    return false;
}

} // namespace

struct CWinApp::Impl {
    std::unique_ptr<QApplication> pApplication;  // null until InitApplication, or when another owns it
};

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_strAppName(lpszAppName ? CString(lpszAppName) : AfxGetAppName()),
      m_pszAppName(nullptr),
      m_pMainWnd(nullptr),
      m_pImpl(std::make_unique<Impl>())
{
    // Points into m_strAppName's own buffer, so code that changes that string must fetch this
    // pointer again.
    m_pszAppName = m_strAppName.GetString();
    if (lpszAppName)
        AfxSetAppName(m_strAppName);
    if (g_pApp)
        TRACE("CWinApp: a second application object replaces the first\n");
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // Qt shuts down first, while AfxGetApp still returns this object. The pointer is null when
    // another owner created the QApplication.
    m_pImpl->pApplication.reset();
    // A later application object may have taken the slot, and its registration must survive.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitApplication(int& argc, char** argv)
{
    if (QCoreApplication* pExisting = QCoreApplication::instance()) {
        // An existing QApplication is used but not owned.
        if (qobject_cast<QApplication*>(pExisting))
            return TRUE;
        AfxMessageBox("the program's Qt application has no widgets; dialogs cannot run", MB_ICONHAND);
        return FALSE;
    }
    if (!HasPlatform(argc, argv)) {
        AfxMessageBox("no display: set DISPLAY, or run with -platform offscreen", MB_ICONHAND);
        return FALSE;
    }
    // Comes before the constructor so that messages from Qt's own startup are routed too.
    AfxRouteQtMessages();
    m_pImpl->pApplication = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(AfxToQString(m_strAppName));
    return TRUE;
}

BOOL CWinApp::HasDisplay() const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return FALSE;
    const QString strPlatform = QGuiApplication::platformName();
    return strPlatform != "offscreen" && strPlatform != "minimal" && strPlatform != "minimalegl";
}

CWinApp* AFXAPI AfxGetApp()
{
    return g_pApp;
}

CWnd* AFXAPI AfxGetMainWnd()
{
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}
