// frontdesk: a front-desk host program. Opens the connection, runs the
// extension dialog once and reports how it ended.
//
//   frontdesk [--connect CONN | --connect-file FILE] [--operator NAME] [--ask-operator] [Qt options]
//   frontdesk --version
//
// The connection comes from --connect, else --connect-file, else the
// environment variable TOLVANE_CONNECT, else the data source vorlenphone.
//
// Prints IDOK or IDCANCEL when the dialog ends; exits 0 for IDOK, 1 for
// IDCANCEL and 2 when the dialog could not run. When it cannot connect, the
// reason goes to standard error and, on a display, into a message box.
#include <afx/afxwin.h>
#include <afx/afxdb.h>

#include <FunSet.h>
#include "ConnectFailure.h"
#include "ConnectSource.h"

#include <afx/core/MessageBox.h>

#include "TolvaneVersion.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

const char szUsage[] =
    "usage: frontdesk [--connect CONN | --connect-file FILE] [--operator NAME] [--ask-operator] [Qt options]\n"
    "  --connect CONN   ODBC connection string (default: TOLVANE_CONNECT, else ODBC;DSN=vorlenphone)\n"
    "  --connect-file FILE  a file readable by its owner only holding the connection string\n"
    "                   on one line: a password there is not shown by ps, as one in --connect is\n"
    "  --operator NAME  the operator's name (default: the login name)\n"
    "  --ask-operator   leave the operator field empty for the operator to type\n"
    "  --version        print the version and exit\n";

CString LoginName()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return CString(pw->pw_name);
    const char* user = std::getenv("USER");
    return CString(user ? user : "");
}

// The data source a desk uses when it is told no other.
const char szDefaultConnect[] = "ODBC;DSN=vorlenphone";

// The dialog's caption for notices: driver errors shown to the operator
// carry it, as the dialog's own notices do.
const char szNoticeCaption[] = "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf";  // 提示信息

struct CHostOptions {
    std::optional<std::string> connect;
    std::optional<std::string> connectFile;
    CString strOperator = LoginName();
    int bAskOperator = 0;
};

// Takes the host's own options out of argv and leaves the rest (Qt's) in it.
bool ParseOptions(int& argc, char** argv, CHostOptions& options)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "frontdesk: %s needs a value\n%s", name, szUsage);
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--connect") == 0) {
            const char* v = value(arg);
            if (!v)
                return false;
            options.connect = v;
        } else if (std::strcmp(arg, "--connect-file") == 0) {
            const char* v = value(arg);
            if (!v)
                return false;
            options.connectFile = v;
        } else if (std::strcmp(arg, "--operator") == 0) {
            const char* v = value(arg);
            if (!v)
                return false;
            options.strOperator = v;
        } else if (std::strcmp(arg, "--ask-operator") == 0) {
            options.bAskOperator = 1;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(szUsage, stdout);
            std::exit(0);
        } else {
            rest.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(rest.size());
    for (int i = 0; i < argc; ++i)
        argv[i] = rest[static_cast<size_t>(i)];
    argv[argc] = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (TolvaneVersionRequested(argc, argv, "frontdesk"))
        return 0;
    CHostOptions options;
    if (!ParseOptions(argc, argv, options))
        return 2;

    CString strConnect;
    try {
        strConnect = ResolveConnect(options.connect, options.connectFile).value_or(szDefaultConnect);
    } catch (const CConnectSourceError& e) {
        std::fprintf(stderr, "frontdesk: %s\n", e.what());
        return 2;
    }

    CWinApp app("frontdesk");
    if (!app.InitApplication(argc, argv)) {
        std::fprintf(stderr, "frontdesk: the user interface could not start\n");
        return 2;
    }
    // The program keeps its name; the operator's boxes get the dialog's caption.
    AfxSetAppName(szNoticeCaption);

    CDatabase database;
    try {
        database.OpenEx(strConnect, CDatabase::noOdbcDialog);
    } catch (const CDBException& e) {
        // A desk started from an icon has no terminal: the box says it too.
        ReportConnectFailure(e, app.HasDisplay());
        return 2;
    }

    INT_PTR nResult;
    {
        CFuncSet dialog(&database, options.strOperator, options.bAskOperator, NULL);
        nResult = dialog.DoModal();
    }
    database.Close();

    switch (nResult) {
    case IDOK:
        std::puts("IDOK");
        return 0;
    case IDCANCEL:
        std::puts("IDCANCEL");
        return 1;
    default:
        std::fprintf(stderr, "frontdesk: the dialog could not be shown\n");
        return 2;
    }
}
