// Qt's messages on a normal run are about the platform: a plugin that cannot
// raise a window, a keyboard grab another program holds, a runtime folder
// that root has none of. An operator can do nothing about them, so they go
// to the trace (TOLVANE_TRACE shows them). Critical and fatal messages are
// real errors and still reach standard error; a fatal one comes with the
// few warnings before it, which say why (a display that cannot be opened).
#include "private/QtMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <afx/core/Trace.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::deque<std::string> g_recent;  // the last warnings, for a fatal message
constexpr size_t kRecentKept = 8;

std::string Line(const QMessageLogContext& context, const QString& msg)
{
    std::string line = "Qt";
    if (context.category && std::strcmp(context.category, "default") != 0)
        line += std::string(" ") + context.category;
    line += ": ";
    line += msg.toUtf8().toStdString();
    return line;
}

void RouteQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    const std::string line = Line(context, msg);
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (type == QtFatalMsg) {
            for (const std::string& before : g_recent)
                std::fprintf(stderr, "%s\n", before.c_str());
            g_recent.clear();
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        return;
    }
    TRACE("%s\n", line.c_str());
    if (type == QtWarningMsg) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_recent.push_back(line);
        if (g_recent.size() > kRecentKept)
            g_recent.pop_front();
    }
}

}  // namespace

void AfxRouteQtMessages()
{
    qInstallMessageHandler(RouteQtMessage);
}
