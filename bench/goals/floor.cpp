// tolvane_goals_sqlite3: the floor in the goal benchmark, on SQLite only:
// the same statements through the sqlite3 C API directly, with the same
// sorting, list fill and pick as the raw baseline. The connection argument
// is the database file. See GoalRun.h.
#include "bench/goals/GoalRun.h"
#include "bench/goals/PlainForm.h"

#include <sqlite3.h>

namespace {

// Ends the process with status 2 when the SQL does not compile; otherwise the caller owns the
// statement and must finalize it.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "tolvane_goals_sqlite3: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    return st;
}

QString Text(sqlite3_stmt* st, int c)
{
    // The text is fetched before its byte count, since fetching may convert the value. SQL NULL
    // becomes a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, c)) : QString();
}

// Every column read as its value, as the ODBC programs fetch all of them.
template <typename OnRow>
void Query(sqlite3* db, const std::string& sql, OnRow onRow)
{
    sqlite3_stmt* st = Prepare(db, sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            (void)sqlite3_column_text(st, c);
        // The row's column data lasts only until the next step, so onRow must copy what it keeps,
        // as Text does.
        onRow(st);
    }
    sqlite3_finalize(st);
}

} // namespace

int main(int argc, char** argv)
{
    // The first call constructs the stamps and so notes mainNs; it has to come before any other
    // work.
    goals::Stamps();
    const goals::RunOptions options = goals::ParseRunOptions(argc, argv);
    QApplication app(argc, argv);
    goals::Stamps().appNs = goals::MonotonicNs();
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(options.connect.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    goals::Stamps().connectedNs = goals::MonotonicNs();

    // Building the form, both queries, sorting and filling all count towards ready_ms.
    const goals::Clock::time_point start = goals::Clock::now();
    goals::PlainForm form;
    QStringList rooms, grades;
    Query(db, options.roomsSql, [&](sqlite3_stmt* st) { rooms << Text(st, 0); });
    Query(db, options.gradesSql, [&](sqlite3_stmt* st) { grades << Text(st, 1); });
    form.Fill(std::move(rooms), std::move(grades));
    form.op->setText("bench");

    sqlite3_stmt* pick = Prepare(db, options.pickSql);
    // The activated signal comes from user input such as TimePicks' Down key, not from
    // setCurrentIndex, so Fill caused no query.
    QObject::connect(form.maincode, &QComboBox::activated, &form, [&](int index) {
        const QByteArray key = form.maincode->itemText(index).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the key, which dies with this call.
        sqlite3_bind_text(pick, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(pick) == SQLITE_ROW) {
            goals::RoomState r;
            r.checkStatus = sqlite3_column_int(pick, 2);
            r.gradeStatus = sqlite3_column_int(pick, 3);
            r.keyStatus = sqlite3_column_int(pick, 4);
            r.keyword = Text(pick, 5);
            r.dndStatus = sqlite3_column_int(pick, 6);
            r.mwStatus = sqlite3_column_int(pick, 7);
            r.wakeupStatus = sqlite3_column_int(pick, 8);
            r.wakeup = QDateTime::fromString(Text(pick, 9), "yyyy-MM-dd HH:mm:ss");
            r.roomStatus = Text(pick, 10);
            form.Show(r, "bench");
        }
        // A stepped statement must be reset before the next pick can bind to it.
        sqlite3_reset(pick);
    });

    goals::RunAndReport(form, options, start);
    // Finalized first, because sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(pick);
    sqlite3_close(db);
    return 0;
}
