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
// Exits 0 when closed, 2 for a usage mistake.
#include "BoardWindow.h"

#include "ConnectSource.h"
#include "CoreDumps.h"
#include "TolvaneVersion.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char szUsage[] =
    "usage: deskboard [--connect CONN | --connect-file FILE] [--wakeup-overdue-min N] [Qt options]\n"
    "  --connect CONN         ODBC connection string (default: TOLVANE_CONNECT, else ODBC;DSN=vorlenphone)\n"
    "  --connect-file FILE    a file readable by its owner only holding the connection string on one line\n"
    "  --wakeup-overdue-min N a sent wakeup without an answer N minutes after its time shows as overdue\n"
    "                         (default 10, as phonectl's wakeup_overdue_min)\n"
    "  --screenshot FILE      read once, save the window as a PNG image in FILE and exit\n"
    "  --version              print the version and exit\n";

const char szDefaultConnect[] = "ODBC;DSN=vorlenphone";

struct Options {
    std::optional<std::string> connect, connectFile;
    int nOverdueMin = 10;
    std::string screenshot;
};

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "deskboard: %s (see deskboard --help)\n", message.c_str());
    return false;
}

// Takes the board's own options out of argv and leaves the rest (Qt's).
bool ParseOptions(int& argc, char** argv, Options& options)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool bInline = false;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            bInline = true;
        }
        auto take = [&](std::string& out) {
            if (bInline) {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return Fail(arg + " needs a value");
            out = argv[++i];
            return true;
        };
        if (arg == "--connect" || arg == "--connect-file") {
            std::string v;
            if (!take(v))
                return false;
            (arg == "--connect" ? options.connect : options.connectFile) = v;
        } else if (arg == "--wakeup-overdue-min") {
            std::string v;
            if (!take(v))
                return false;
            if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos)
                return Fail("--wakeup-overdue-min takes a number of minutes, not \"" + v + "\"");
            options.nOverdueMin = std::stoi(v);
        } else if (arg == "--screenshot") {
            if (!take(options.screenshot))
                return false;
            if (options.screenshot.empty())
                return Fail("--screenshot needs a file name");
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(szUsage, stdout);
            std::exit(0);
        } else if (arg.rfind("--", 0) == 0) {
            return Fail("unknown option " + arg);
        } else {
            rest.push_back(argv[i]);  // Qt's own (-platform offscreen, ...)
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
    // deskboard holds the database's password: it leaves no core dump.
    try {
        TurnOffCoreDumps();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "deskboard: %s\n", e.what());
        return 2;
    }
    if (TolvaneVersionRequested(argc, argv, "deskboard"))
        return 0;
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    std::string connect;
    try {
        connect = ResolveConnect(options.connect, options.connectFile).value_or(szDefaultConnect);
    } catch (const CConnectSourceError& e) {
        std::fprintf(stderr, "deskboard: %s\n", e.what());
        return 2;
    }

    QApplication app(argc, argv);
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
