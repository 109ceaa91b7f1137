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
#include "ConnectOptions.h"
#include "ConnectSource.h"
#include "CoreDumps.h"
#include "OptionReader.h"

#include <afx/core/MessageBox.h>

#include "TolvaneVersion.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

const char szUsage[] =
    "usage: frontdesk [--connect CONN | --connect-file FILE] [--operator NAME] [--ask-operator] [Qt options]\n"
    "  (default connection: ODBC;DSN=vorlenphone)\n";
const char szOptions[] = "  --operator NAME      the operator's name (default: the login name)\n"
                         "  --ask-operator       leave the operator field empty for the operator to type\n"
                         "  --version            print the version and exit\n";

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
    CConnectOptions connection;
    CString strOperator = LoginName();
    int bAskOperator = 0;
    bool bHelp = false;
};

// Reads the host's own options; returns the rest (Qt's), in order.
std::vector<std::string> ParseOptions(int argc, char** argv, CHostOptions& options)
{
    COptionReader reader(COptionReader::Unknown::keep);
    options.connection.AddTo(reader);
    std::optional<std::string> strOperator;
    bool bAskOperator = false;
    reader.AddValue("--operator", strOperator, "a name");
    reader.AddFlag("--ask-operator", bAskOperator);
    reader.AddFlag("--help", options.bHelp);
    reader.AddFlag("-h", options.bHelp);
    std::vector<std::string> rest = reader.Read(argc, argv);
    if (strOperator)
        options.strOperator = CString(*strOperator);
    options.bAskOperator = bAskOperator ? 1 : 0;
    return rest;
}

} // namespace

int main(int argc, char** argv)
{
    if (TolvaneVersionRequested(argc, argv, "frontdesk"))
        return 0;
    // The process holds the connection's password and the operator's pass word.
    try {
        TurnOffCoreDumps();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "frontdesk: %s\n", e.what());
        return 2;
    }
    CHostOptions options;
    std::vector<std::string> qtArgs;
    try {
        qtArgs = ParseOptions(argc, argv, options);
    } catch (const CUsageError& e) {
        return ReportUsageError("frontdesk", e);
    }
    if (options.bHelp) {
        std::fputs(szUsage, stdout);
        std::fputs(kConnectOptionsHelp, stdout);
        std::fputs(szOptions, stdout);
        return 0;
    }
    // Qt reads its own options from what is left; it keeps the vector's
    // pointers for as long as the application lives.
    std::vector<char*> qtArgv{argv[0]};
    for (std::string& arg : qtArgs)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;

    CString strConnect;
    try {
        strConnect =
            ResolveConnect(options.connection.connect, options.connection.connectFile).value_or(szDefaultConnect);
    } catch (const CConnectSourceError& e) {
        std::fprintf(stderr, "frontdesk: %s\n", e.what());
        return 2;
    }

    CWinApp app("frontdesk");
    if (!app.InitApplication(qtArgc, qtArgv.data())) {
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
