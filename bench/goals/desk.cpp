// tolvane_goals_desk: the Tolvane side of the goal benchmark. It does what
// frontdesk does (the application, the connection, the dialog run modally
// and destroyed), and reports when the dialog is ready, how long picking an
// extension takes, and then cancels. See GoalRun.h.
#include "bench/goals/GoalRun.h"

#include <afx/afxdb.h>
#include <afx/afxwin.h>
#include <afx/ui/QtBridge.h>

#include <FunSet.h>

#include <QDialog>

int main(int argc, char** argv)
{
    goals::Stamps();
    const goals::RunOptions options = goals::ParseRunOptions(argc, argv);
    CWinApp app("tolvane_goals_desk");
    if (!app.InitApplication(argc, argv))
        return 2;
    goals::Stamps().appNs = goals::MonotonicNs();
    CDatabase database;
    database.OpenEx(options.connect.c_str(), CDatabase::noOdbcDialog);
    goals::Stamps().connectedNs = goals::MonotonicNs();

    INT_PTR nResult = 0;
    {
        const goals::Clock::time_point start = goals::Clock::now();
        CFuncSet dialog(&database, "bench", 0, NULL);
        auto window = [&]() -> QWidget* { return AfxWidgetFromHandle(dialog.GetSafeHwnd()); };
        auto list = [&]() -> QComboBox* {
            CWnd* item = dialog.GetSafeHwnd() ? dialog.GetDlgItem(1041) : nullptr;
            return item ? qobject_cast<QComboBox*>(AfxWidgetFromHandle(item->GetSafeHwnd())) : nullptr;
        };
        goals::WhenReady(window, list, options.nRooms, [&] {
            const long long readyNs = goals::MonotonicNs();
            const double readyMs = goals::MillisecondsSince(start);
            const double pickMs = goals::TimePicks(list(), options.nPicks);
            goals::Report(readyMs, pickMs, readyNs);
            QTest::keyClick(window(), Qt::Key_Escape);
        });
        nResult = dialog.DoModal();
    }
    database.Close();
    return nResult == IDCANCEL ? 0 : 1;
}
