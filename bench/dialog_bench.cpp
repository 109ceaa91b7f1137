// The dialog's open-to-ready time with 10,000 extensions and a queue of
// 100,000 command rows, next to the plain queries that read what its lists
// show, on SQLite, PostgreSQL and MariaDB: realistic rows (every column
// filled, dates set, the extensions inserted in shuffled order), the three
// measures taken in turn in each round, in one process, and the median of
// the rounds' ratios reported.
//
// "Ready" is the moment the dialog is shown and active with its lists
// filled: from DoModal's start until then the dialog reads its template,
// opens the three record sets, adds every extension and grade to its lists
// and shows the window. The plain query is the same SELECT of the
// extensions and of the grades through bare ODBC calls, the first column
// of each row copied to a string. The whole dialog against a whole plain
// program (goal G1) is measured by tolvane_goals. The command set's open,
// as the dialog opens it (to append, sorted by serialNo), is timed on its
// own over the queue: the plain program reads nothing of the queue, so
// that time is the queue's whole cost to the dialog's open.
//
//   tolvane_dialog_bench [--rounds N]
#include "bench/PlainQueries.h"
#include "bench/goals/Hotel.h"
#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/support/DbServers.h"

#include <afx/ui/QtBridge.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tolvane::test::Engine;

namespace {

constexpr int kExtensions = 10000;
constexpr int kQueue = 100000;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double PlainQuery(bench::CPlainSession& session, const std::string& rooms, const std::string& grades)
{
    bench::CStopwatch watch;
    std::vector<std::string> texts;
    session.FetchFirstColumn(rooms.c_str(), texts);
    session.FetchFirstColumn(grades.c_str(), texts);
    if (texts.size() != kExtensions + 4)
        std::fprintf(stderr, "tolvane_dialog_bench: the plain query read %zu rows\n", texts.size());
    return watch.Seconds();
}

// The record sets' share of the dialog's work: the two sets opened sorted
// and walked to their ends, as initialisation does, without the window.
double RecordSets(CDatabase& db)
{
    bench::CStopwatch watch;
    std::vector<CString> texts;
    CPhRoomSet rooms(&db);
    rooms.m_strSort = "maincode";
    rooms.Open(CRecordset::snapshot);
    for (; !rooms.IsEOF(); rooms.MoveNext())
        texts.push_back(rooms.m_Maincode);
    CPhLevel grades(&db);
    grades.m_strSort = "phoneGrade";
    grades.Open(CRecordset::snapshot);
    for (; !grades.IsEOF(); grades.MoveNext())
        texts.push_back(grades.m_Description);
    return watch.Seconds();
}

// The dialog's first step: the command set opened to append to the queue.
double CommandSetOpen(CDatabase& db)
{
    bench::CStopwatch watch;
    CPhCtlSet ctl(&db);
    ctl.m_strSort = "serialNo";
    ctl.Open(CRecordset::snapshot, nullptr, CRecordset::appendOnly);
    return watch.Seconds();
}

double DialogOpenToReady(CDatabase& db)
{
    CFuncSet dlg(&db, "bench", 0, NULL);
    bench::CStopwatch watch;
    double seconds = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* pWindow = qobject_cast<QDialog*>(AfxWidgetFromHandle(dlg.GetSafeHwnd()));
        if (!pWindow || !pWindow->isVisible() || !pWindow->isActiveWindow())
            return;
        seconds = watch.Seconds();
        poll.stop();
        QTest::keyClick(pWindow, Qt::Key_Escape);
    });
    poll.start(0);
    if (dlg.DoModal() != IDCANCEL)
        std::fprintf(stderr, "tolvane_dialog_bench: the dialog did not end with IDCANCEL\n");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    int nRounds = 11;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            nRounds = std::max(1, std::atoi(argv[i + 1]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app("tolvane_dialog_bench");
    if (!app.InitApplication(argc, argv))
        return 2;
    tolvane::test::UseLocalOdbcConfig();
    tolvane::test::UseBenchmarkServers();
    std::printf("%d extensions, %d queued commands, %d rounds; median of the rounds' ratios\n", kExtensions, kQueue,
                nRounds);
    for (Engine engine : tolvane::test::AllEngines()) {
        const std::string name = tolvane::test::EngineName(engine);
        tolvane::test::TestDatabase hotel = goals::MakeHotel(engine, kExtensions, kQueue);
        CDatabase db;
        db.OpenEx(hotel.connect.c_str());
        std::string roomsSql, gradesSql;
        {
            CPhRoomSet rooms(&db);
            rooms.m_strSort = "maincode";
            rooms.Open(CRecordset::snapshot);
            roomsSql = rooms.GetSQL().str();
            CPhLevel grades(&db);
            grades.m_strSort = "phoneGrade";
            grades.Open(CRecordset::snapshot);
            gradesSql = grades.GetSQL().str();
        }
        bench::CPlainSession session(hotel.connect);
        std::vector<double> plain, sets, dialog, setsRatio, dialogRatio, commands;
        for (int round = 0; round < nRounds; ++round) {
            plain.push_back(PlainQuery(session, roomsSql, gradesSql));
            sets.push_back(RecordSets(db));
            dialog.push_back(DialogOpenToReady(db));
            commands.push_back(CommandSetOpen(db));
            setsRatio.push_back(sets.back() / plain.back());
            dialogRatio.push_back(dialog.back() / plain.back());
        }
        std::printf("%s: plain query %.1f ms, record sets %.1f ms (%.2f), open-to-ready %.1f ms (%.2f), "
                    "command set's open %.2f ms\n",
                    name.c_str(), Median(plain) * 1e3, Median(sets) * 1e3, Median(setsRatio), Median(dialog) * 1e3,
                    Median(dialogRatio), Median(commands) * 1e3);
        db.Close();
    }
    tolvane::test::StopServers();
    return 0;
}
