// tolvane_goals_qtsql: the peer in the goal benchmark, the same work
// written with Qt SQL over its ODBC driver (QODBC), as a Qt developer
// writes it: forward-only queries read with next() and value(), the texts
// sorted once and given to addItems, a prepared query with one bound value
// for a pick. See GoalRun.h.
#include "bench/goals/GoalRun.h"
#include "bench/goals/PlainForm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

void Run(QSqlQuery& q, const std::string& sql)
{
    q.setForwardOnly(true);
    if (!q.exec(QString::fromStdString(sql))) {
        std::fprintf(stderr, "tolvane_goals_qtsql: %s\n", q.lastError().text().toUtf8().constData());
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    goals::Stamps();
    const goals::RunOptions options = goals::ParseRunOptions(argc, argv);
    QApplication app(argc, argv);
    goals::Stamps().appNs = goals::MonotonicNs();
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC");
    QString connect = QString::fromStdString(options.connect);
    while (connect.endsWith(';'))
        connect.chop(1);
    db.setDatabaseName(connect);
    if (!db.open()) {
        std::fprintf(stderr, "tolvane_goals_qtsql: %s\n", db.lastError().text().toUtf8().constData());
        return 2;
    }
    goals::Stamps().connectedNs = goals::MonotonicNs();

    const goals::Clock::time_point start = goals::Clock::now();
    goals::PlainForm form;
    QStringList rooms, grades;
    {
        QSqlQuery q(db);
        Run(q, options.roomsSql);
        while (q.next())
            rooms << q.value(0).toString();
        QSqlQuery g(db);
        Run(g, options.gradesSql);
        while (g.next())
            grades << g.value(1).toString();
    }
    form.Fill(std::move(rooms), std::move(grades));
    form.op->setText("bench");

    QSqlQuery pick(db);
    pick.setForwardOnly(true);
    pick.prepare(QString::fromStdString(options.pickSql));
    QObject::connect(form.maincode, &QComboBox::activated, &form, [&](int index) {
        pick.bindValue(0, form.maincode->itemText(index));
        if (!pick.exec() || !pick.next())
            return;
        goals::RoomState r;
        r.checkStatus = pick.value(2).toInt();
        r.gradeStatus = pick.value(3).toInt();
        r.keyStatus = pick.value(4).toInt();
        r.keyword = pick.value(5).toString();
        r.dndStatus = pick.value(6).toInt();
        r.mwStatus = pick.value(7).toInt();
        r.wakeupStatus = pick.value(8).toInt();
        r.wakeup = pick.value(9).toDateTime();
        r.roomStatus = pick.value(10).toString();
        form.Show(r, "bench");
        pick.finish();
    });

    goals::RunAndReport(form, options, start);
    return 0;
}
