// The dialog's open-to-ready time with 10,000 extensions, next to the plain
// query that lists them, measured side by side in one run on SQLite.
//
// "Ready" is the moment the dialog is shown and active with its lists
// filled: from DoModal's start until then the dialog reads its template,
// opens the three record sets, adds every extension and grade to its lists
// and shows the window. The plain query is the same SELECT of the extension
// column through bare ODBC calls, rows fetched and copied to strings.
//
//   tolvane_dialog_bench [--benchmark_filter=...]
//
// After the table it prints:
//   record sets / plain query = x.xx
//   open-to-ready / plain query = x.xx with 10000 extensions on SQLite
#include "bench/PlainQueries.h"
#include "phone/Quenby/FunSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"
#include "tests/support/DbServers.h"

#include <afx/ui/QtBridge.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tolvane::test::Engine;

namespace {

constexpr int kExtensions = 10000;

struct CHotel {
    tolvane::test::TestDatabase tdb;
    std::unique_ptr<CDatabase> pDb;
};

// A hotel of kExtensions extensions and four grades, made once per run.
CHotel& Hotel()
{
    static CHotel hotel = [] {
        CHotel h;
        h.tdb = tolvane::test::CreateTestDatabase(Engine::SQLite);
        h.pDb = std::make_unique<CDatabase>();
        h.pDb->OpenEx(h.tdb.connect.c_str());
        h.pDb->BeginTrans();
        CPhRoomSet rooms(h.pDb.get());
        rooms.Open(CRecordset::snapshot);
        for (int i = 0; i < kExtensions; ++i) {
            rooms.AddNew();
            rooms.m_Maincode = CString::FormatV("%05d", (i * 7919) % 100000);
            rooms.m_CheckStatus = static_cast<BYTE>(i % 2);
            rooms.m_GradeStatus = static_cast<BYTE>(1 + i % 4);
            rooms.m_RoomStatus = "VCI";
            rooms.Update();
        }
        rooms.Close();
        CPhLevel grades(h.pDb.get());
        grades.Open(CRecordset::snapshot);
        for (int g = 1; g <= 4; ++g) {
            grades.AddNew();
            grades.m_phoneGrade = static_cast<BYTE>(g);
            grades.m_Description = CString::FormatV("%d - grade", g);
            grades.Update();
        }
        grades.Close();
        h.pDb->CommitTrans();
        return h;
    }();
    return hotel;
}

std::map<std::string, double> g_meanSeconds;

void Record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    g_meanSeconds[name] += seconds / static_cast<double>(state.max_iterations);
}

void BM_PlainQuery(benchmark::State& state)
{
    bench::CPlainSession session(Hotel().tdb.connect);
    for (auto _ : state) {
        bench::CStopwatch watch;
        // What the dialog reads to fill its lists: the extensions, then the
        // grade names, each into a text of its own.
        std::vector<std::string> texts;
        session.FetchFirstColumn("SELECT Maincode FROM phoneRoom ORDER BY maincode", texts);
        session.FetchFirstColumn("SELECT Description FROM phoneGrade ORDER BY phoneGrade", texts);
        benchmark::DoNotOptimize(texts.data());
        Record(state, "plain", watch.Seconds());
    }
}

// The record sets' share of the dialog's work: the two sets opened sorted
// and walked to their ends, as initialisation does, without the window.
void BM_RecordSetsOnly(benchmark::State& state)
{
    CDatabase& db = *Hotel().pDb;
    for (auto _ : state) {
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
        benchmark::DoNotOptimize(texts.data());
        Record(state, "sets", watch.Seconds());
    }
}

void BM_DialogOpenToReady(benchmark::State& state)
{
    CDatabase& db = *Hotel().pDb;
    for (auto _ : state) {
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
            state.SkipWithError("the dialog did not end with IDCANCEL");
        Record(state, "dialog", seconds);
    }
}

BENCHMARK(BM_PlainQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecordSetsOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DialogOpenToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app("tolvane_dialog_bench");
    if (!app.InitApplication(argc, argv))
        return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_meanSeconds.count("plain") && g_meanSeconds.count("sets"))
        std::printf("record sets / plain query = %.2f (the sets read all 13 bound columns of phoneRoom)\n",
                    g_meanSeconds["sets"] / g_meanSeconds["plain"]);
    if (g_meanSeconds.count("plain") && g_meanSeconds.count("dialog"))
        std::printf("open-to-ready / plain query = %.2f with %d extensions on SQLite (%.1f ms / %.1f ms)\n",
                    g_meanSeconds["dialog"] / g_meanSeconds["plain"], kExtensions, g_meanSeconds["dialog"] * 1e3,
                    g_meanSeconds["plain"] * 1e3);
    return 0;
}
