// deskboard: the desk's board of outcomes. Shows each controller's link and
// the queue, the alerts with their acknowledgement, today's wakeups and the
// last commands, until it is closed.
//
//   deskboard [--connect CONN | --connect-file FILE] [--wakeup-overdue-min N] [Qt options]
//   deskboard --screenshot FILE.png ...   reads once, saves the window and exits
//   deskboard --version
//
// The connection comes from --connect, else --connect-file, else the
// environment variable TOLVANE_CONNECT, else the data source vorlenphone.
// Exits 0 when closed, 2 for a usage mistake (one line and a pointer to --help).
#include "BoardWindow.h"

#include "ConnectOptions.h"
#include "ConnectSource.h"
#include "CoreDumps.h"
#include "OptionReader.h"
#include "TolvaneVersion.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char szUsage[] =
    "usage: deskboard [--connect CONN | --connect-file FILE] [--wakeup-overdue-min N] [--screenshot FILE]\n"
    "                 [Qt options]\n"
    "  (default connection: ODBC;DSN=vorlenphone)\n";
const char szOptions[] = "  --wakeup-overdue-min N  a sent wakeup without an answer N minutes after its time shows\n"
                         "                       as overdue (default 10, as phonectl's wakeup_overdue_min)\n"
                         "  --screenshot FILE    read once, save the window as a PNG image in FILE and exit\n"
                         "  --version            print the version and exit\n";

const char szDefaultConnect[] = "ODBC;DSN=vorlenphone";

struct Options {
    CConnectOptions connection;
    int nOverdueMin = 10;
    std::string screenshot;
    bool bHelp = false;
};

// Reads the board's own options; returns the rest, Qt's, in order.
std::vector<std::string> ParseOptions(int argc, char** argv, Options& options)
{
    COptionReader reader(COptionReader::Unknown::keep);
    options.connection.AddTo(reader);
    std::optional<std::string> overdue, screenshot;
    reader.AddValue("--wakeup-overdue-min", overdue, "a number of minutes");
    reader.AddValue("--screenshot", screenshot, "a file name");
    reader.AddFlag("--help", options.bHelp);
    reader.AddFlag("-h", options.bHelp);
    std::vector<std::string> rest = reader.Read(argc, argv);
    // What is left goes to Qt, whose options start with one dash
    // (-platform offscreen); a "--" option none of us knows is a mistake.
    for (const std::string& arg : rest)
        if (arg.rfind("--", 0) == 0 && arg.size() > 2)
            throw CUsageError("unknown option " + arg.substr(0, arg.find('=')));
    if (overdue) {
        if (overdue->empty() || overdue->size() > 4 || overdue->find_first_not_of("0123456789") != std::string::npos)
            throw CUsageError("--wakeup-overdue-min takes a number of minutes, not \"" + *overdue + "\"");
        options.nOverdueMin = std::stoi(*overdue);
    }
    if (screenshot) {
        if (screenshot->empty())
            throw CUsageError("--screenshot needs a file name");
        options.screenshot = *screenshot;
    }
    return rest;
}

}  // namespace

int main(int argc, char** argv)
{
    if (TolvaneVersionRequested(argc, argv, "deskboard"))
        return 0;
    // The process holds the connection's password and, while an alert is
    // acknowledged, an operator's pass word.
    try {
        TurnOffCoreDumps();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "deskboard: %s\n", e.what());
        return 2;
    }
    Options options;
    std::vector<std::string> qtArgs;
    try {
        qtArgs = ParseOptions(argc, argv, options);
    } catch (const CUsageError& e) {
        return ReportUsageError("deskboard", e);
    }
    if (options.bHelp) {
        std::fputs(szUsage, stdout);
        std::fputs(kConnectOptionsHelp, stdout);
        std::fputs(szOptions, stdout);
        return 0;
    }
    std::string connect;
    try {
        connect = ResolveConnect(options.connection.connect, options.connection.connectFile).value_or(szDefaultConnect);
    } catch (const CConnectSourceError& e) {
        std::fprintf(stderr, "deskboard: %s\n", e.what());
        return 2;
    }

    // Qt reads its own options from what is left; it keeps the vector's
    // pointers for as long as the application lives.
    std::vector<char*> qtArgv{argv[0]};
    for (std::string& arg : qtArgs)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("deskboard"));
    // The texts in the user's language: the board's own and Qt's buttons.
    QTranslator own, qt;
    if (own.load(QLocale(), QStringLiteral("deskboard"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QApplication::installTranslator(&own);
    if (qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);

    if (!options.screenshot.empty()) {
        board::CBoardWindow window(connect, options.nOverdueMin, 0);
        window.resize(1280, 800);
        window.show();
        window.Refresh();
        QApplication::processEvents();
        const QString file = QString::fromLocal8Bit(options.screenshot.c_str());
        if (!window.grab().save(file, "PNG")) {
            std::fprintf(stderr, "deskboard: cannot write %s\n", options.screenshot.c_str());
            return 1;
        }
        return window.Shown().problem.empty() ? 0 : 1;
    }
    board::CBoardWindow window(connect, options.nOverdueMin);
    window.show();
    return app.exec();
}
