// tolvane_goals_plain: the raw baseline of the goal benchmark, a plain C++
// program on the ODBC C API and Qt Widgets. It runs the same three
// statements as the dialog, fetching every column into bound buffers, sorts
// the texts once with the user's collation, fills the lists with addItems
// and shows the form; picking an extension runs one prepared select with a
// bound parameter and sets the same widgets. See GoalRun.h.
#include "bench/PlainOdbc.h"
#include "bench/goals/GoalRun.h"
#include "bench/goals/PlainForm.h"

#include <vector>

namespace {

using bench::Ok;

struct BoundRow {
    std::vector<std::vector<char>> text;
    std::vector<SQLLEN> ind;
    std::vector<SQLBIGINT> number;
    std::vector<SQL_TIMESTAMP_STRUCT> time;
};

// Binds nColumns columns of hstmt: kinds[c] 't' text, 'n' number, 'd' date.
void Bind(SQLHSTMT h, const char* kinds, BoundRow& row)
{
    const size_t n = std::strlen(kinds);
    row.text.assign(n, std::vector<char>(1024));
    row.ind.assign(n, 0);
    row.number.assign(n, 0);
    row.time.assign(n, SQL_TIMESTAMP_STRUCT{});
    for (size_t c = 0; c < n; ++c) {
        auto col = static_cast<SQLUSMALLINT>(c + 1);
        if (kinds[c] == 't')
            Ok(SQLBindCol(h, col, SQL_C_CHAR, row.text[c].data(), 1024, &row.ind[c]), SQL_HANDLE_STMT, h, "bind");
        else if (kinds[c] == 'n')
            Ok(SQLBindCol(h, col, SQL_C_SBIGINT, &row.number[c], 0, &row.ind[c]), SQL_HANDLE_STMT, h, "bind");
        else
            Ok(SQLBindCol(h, col, SQL_C_TYPE_TIMESTAMP, &row.time[c], sizeof row.time[c], &row.ind[c]),
               SQL_HANDLE_STMT, h, "bind");
    }
}

QString Text(const BoundRow& row, size_t c)
{
    return row.ind[c] == SQL_NULL_DATA ? QString() : QString::fromUtf8(row.text[c].data(), static_cast<int>(row.ind[c]));
}

int Number(const BoundRow& row, size_t c)
{
    return row.ind[c] == SQL_NULL_DATA ? 0 : static_cast<int>(row.number[c]);
}

// Runs sql and calls onRow for each fetched row.
template <typename OnRow>
void Query(bench::PlainConnection& db, const std::string& sql, const char* kinds, OnRow onRow)
{
    bench::PlainStatement st(db);
    BoundRow row;
    Ok(SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT, st.h,
       "SQLExecDirect");
    Bind(st.h, kinds, row);
    for (;;) {
        SQLRETURN rc = SQLFetch(st.h);
        if (rc == SQL_NO_DATA)
            break;
        Ok(rc, SQL_HANDLE_STMT, st.h, "SQLFetch");
        onRow(row);
    }
}

// The phoneRoom columns in the record class's order.
const char kRoomKinds[] = "ttnnntnnndtnd";
const char kGradeKinds[] = "nt";
const char kCtlKinds[] = "tnnnttttt";

} // namespace

int main(int argc, char** argv)
{
    const goals::RunOptions options = goals::ParseRunOptions(argc, argv);
    QApplication app(argc, argv);
    bench::PlainConnection db(options.connect);

    const goals::Clock::time_point start = goals::Clock::now();
    goals::PlainForm form;
    QStringList rooms, grades;
    Query(db, options.ctlSql, kCtlKinds, [](const BoundRow&) {});
    Query(db, options.roomsSql, kRoomKinds, [&](const BoundRow& row) { rooms.push_back(Text(row, 0)); });
    Query(db, options.gradesSql, kGradeKinds, [&](const BoundRow& row) { grades.push_back(Text(row, 1)); });
    form.Fill(std::move(rooms), std::move(grades));
    form.op->setText("bench");

    // Picking: one prepared select, its parameter bound once.
    bench::PlainStatement pick(db);
    std::vector<char> key(1024);
    SQLLEN keyInd = SQL_NTS;
    BoundRow row;
    Ok(SQLPrepare(pick.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(options.pickSql.c_str())), SQL_NTS),
       SQL_HANDLE_STMT, pick.h, "SQLPrepare");
    Ok(SQLBindParameter(pick.h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, key.data(), 1024, &keyInd),
       SQL_HANDLE_STMT, pick.h, "SQLBindParameter");
    Bind(pick.h, kRoomKinds, row);
    QObject::connect(form.maincode, &QComboBox::activated, &form, [&](int index) {
        const QByteArray text = form.maincode->itemText(index).toUtf8();
        std::memcpy(key.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
        Ok(SQLExecute(pick.h), SQL_HANDLE_STMT, pick.h, "SQLExecute");
        SQLRETURN rc = SQLFetch(pick.h);
        Ok(rc, SQL_HANDLE_STMT, pick.h, "SQLFetch");
        if (rc != SQL_NO_DATA) {
            goals::RoomState r;
            r.checkStatus = Number(row, 2);
            r.gradeStatus = Number(row, 3);
            r.keyStatus = Number(row, 4);
            r.keyword = Text(row, 5);
            r.dndStatus = Number(row, 6);
            r.mwStatus = Number(row, 7);
            r.wakeupStatus = Number(row, 8);
            if (row.ind[9] != SQL_NULL_DATA) {
                const SQL_TIMESTAMP_STRUCT& t = row.time[9];
                r.wakeup = QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
            }
            r.roomStatus = Text(row, 10);
            form.Show(r, "bench");
        }
        SQLCloseCursor(pick.h);
    });

    goals::RunAndReport(form, options, start);
    return 0;
}
