// What every program of the goal benchmark shares: its command line, the
// moment the form is ready, and the figures it reports to tolvane_goals.
//
// Each program runs the dialog's work once in a process of its own:
//   <program> --connect-file FILE --rooms-sql SQL --grades-sql SQL
//             --pick-sql SQL --rooms N --picks K
// FILE holds the connection (a private file: it has the server's password).
// and prints, on standard output:
//   ready_ms <milliseconds from the start of the dialog's work to ready>
//   pick_ms <mean milliseconds of one pick, over K picks after a first one>
//   main_ns, app_ns, connected_ns, ready_ns <moments on the system's
//     monotonic clock: main entered, the application made, connected, ready>
//   peak_kb <the process's peak resident memory once the picks are done>
// "Ready" is the moment the dialog is shown and active with all N
// extensions in its list. The moments let tolvane_goals, which notes when
// it started the process, tell the whole process from exec to ready and
// where its start-up time goes.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace goals {

struct RunOptions {
    std::string connect, roomsSql, gradesSql, pickSql;
    int nRooms = 0;
    int nPicks = 0;
};

// The first line of a file, without its line end; empty when unreadable.
inline std::string FirstLine(const char* path)
{
    std::string line;
    if (std::FILE* f = std::fopen(path, "r")) {
        char buf[4096];
        if (std::fgets(buf, sizeof buf, f))
            line = buf;
        std::fclose(f);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

inline RunOptions ParseRunOptions(int argc, char** argv)
{
    RunOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--connect-file")
            o.connect = FirstLine(value);
        else if (key == "--rooms-sql") o.roomsSql = value;
        else if (key == "--grades-sql")
            o.gradesSql = value;
        else if (key == "--pick-sql") o.pickSql = value;
        else if (key == "--rooms") o.nRooms = std::atoi(value);
        else if (key == "--picks") o.nPicks = std::atoi(value);
    }
    if (o.connect.empty() || o.roomsSql.empty()) {
        std::fprintf(stderr, "%s: --connect-file and the statements are needed\n", argv[0]);
        std::exit(2);
    }
    return o;
}

using Clock = std::chrono::steady_clock;

// Nanoseconds on CLOCK_MONOTONIC, the one clock every process of the
// machine shares.
inline long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The moments of a program's start-up, noted as it passes them.
struct StartStamps {
    long long mainNs = MonotonicNs(), appNs = 0, connectedNs = 0;
};

inline StartStamps& Stamps()
{
    static StartStamps stamps;
    return stamps;
}

inline double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls onReady once, from the event loop, when window is shown and active
// and list holds nRooms items. window and list are looked up on each poll,
// since the dialog under test makes its widgets only when it runs.
inline void WhenReady(std::function<QWidget*()> window, std::function<QComboBox*()> list, int nRooms,
                      std::function<void()> onReady)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* w = window();
        QComboBox* c = list();
        if (!w || !c || !w->isVisible() || !w->isActiveWindow() || c->count() != nRooms)
            return;
        poll->stop();
        poll->deleteLater();
        onReady();
    });
    poll->start(0);
}

// K picks in the extension list, each a Down key as the operator presses
// it; returns the mean milliseconds of one. One pick before them is not
// timed: it holds what every program does once (preparing the statement,
// laying out the first texts), which the raw program does before its picks.
inline double TimePicks(QComboBox* list, int nPicks)
{
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < nPicks; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    return nPicks ? MillisecondsSince(start) / nPicks : 0.0;
}

// readyNs: the moment the program was ready, noted when it was.
// The process's peak resident memory so far, in KB (VmHWM), 0 when unknown.
// Read by the process itself: the ru_maxrss that waiting for a child gives
// counts the parent's memory at the fork as well, as Linux carries the
// high-water mark of the forked copy over the exec.
inline long PeakResidentKb()
{
    long kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}

inline void Report(double readyMs, double pickMs, long long readyNs)
{
    const StartStamps& s = Stamps();
    std::printf(
        "ready_ms %.3f\npick_ms %.4f\nmain_ns %lld\napp_ns %lld\nconnected_ns %lld\nready_ns %lld\npeak_kb %ld\n",
        readyMs, pickMs, s.mainNs, s.appNs, s.connectedNs, readyNs, PeakResidentKb());
    std::fflush(stdout);
}

} // namespace goals
