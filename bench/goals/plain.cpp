// tolvane_goals_plain: the raw baseline of the goal benchmark, a plain C++
// program on the ODBC C API and Qt Widgets, as a competent programmer
// writes it. It runs the dialog's two list queries, fetching every column
// into bound column-wise arrays a block of rows at a time
// (SQL_ATTR_ROW_ARRAY_SIZE), sorts the texts once with the user's collation,
// fills the lists with addItems and shows the form; it does not read the
// command queue, to which a desk only appends. Picking an extension runs
// one prepared select with a bound parameter and sets the same widgets.
// See GoalRun.h.
#include "bench/PlainOdbc.h"
#include "bench/goals/GoalRun.h"
#include "bench/goals/PlainForm.h"

#include <algorithm>
#include <vector>

namespace {

using bench::Ok;

// Rows a block fetch asks for: on 100,000 rooms 16 to 1,024 rows are alike
// on SQLite and 16 to 64 are best on PostgreSQL (bench/fetch_bench.cpp).
constexpr SQLULEN kBlockRows = 64;

// A statement's bound columns: kinds[c] 't' text, 'n' number, 'd' date,
// each an array of nRows values with their length indicators.
struct BoundRows {
    std::vector<char> kinds;
    std::vector<SQLLEN> textBytes;
    std::vector<std::vector<char>> text;
    std::vector<std::vector<SQLLEN>> ind;
    std::vector<std::vector<SQLBIGINT>> number;
    std::vector<std::vector<SQL_TIMESTAMP_STRUCT>> time;
    SQLULEN nFetched = 0;

    QString Text(size_t r, size_t c) const
    {
        const SQLLEN n = ind[c][r];
        return n == SQL_NULL_DATA ? QString()
                                  : QString::fromUtf8(text[c].data() + r * static_cast<size_t>(textBytes[c]),
                                                      static_cast<int>(std::min(n, textBytes[c] - 1)));
    }
    int Number(size_t r, size_t c) const { return ind[c][r] == SQL_NULL_DATA ? 0 : static_cast<int>(number[c][r]); }
};

// Binds the columns of h column-wise for nRows rows a fetch, each text
// buffer as wide as the column's declared size in UTF-8.
void Bind(SQLHSTMT h, const char* kinds, SQLULEN nRows, BoundRows& rows)
{
    const size_t n = std::strlen(kinds);
    rows.kinds.assign(kinds, kinds + n);
    rows.textBytes.assign(n, 0);
    rows.text.assign(n, {});
    rows.ind.assign(n, std::vector<SQLLEN>(nRows));
    rows.number.assign(n, {});
    rows.time.assign(n, {});
    Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0), SQL_HANDLE_STMT,
       h, "SQL_ATTR_ROW_BIND_TYPE");
    Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(nRows), 0), SQL_HANDLE_STMT, h,
       "SQL_ATTR_ROW_ARRAY_SIZE");
    Ok(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &rows.nFetched, 0), SQL_HANDLE_STMT, h,
       "SQL_ATTR_ROWS_FETCHED_PTR");
    for (size_t c = 0; c < n; ++c) {
        const auto col = static_cast<SQLUSMALLINT>(c + 1);
        if (kinds[c] == 't') {
            SQLULEN size = 0;
            Ok(SQLDescribeCol(h, col, nullptr, 0, nullptr, nullptr, &size, nullptr, nullptr), SQL_HANDLE_STMT, h,
               "SQLDescribeCol");
            rows.textBytes[c] = static_cast<SQLLEN>(std::clamp<SQLULEN>(size, 1, 1024) * 4 + 1);
            rows.text[c].resize(nRows * static_cast<size_t>(rows.textBytes[c]));
            Ok(SQLBindCol(h, col, SQL_C_CHAR, rows.text[c].data(), rows.textBytes[c], rows.ind[c].data()),
               SQL_HANDLE_STMT, h, "SQLBindCol");
        } else if (kinds[c] == 'n') {
            rows.number[c].resize(nRows);
            Ok(SQLBindCol(h, col, SQL_C_SBIGINT, rows.number[c].data(), 0, rows.ind[c].data()), SQL_HANDLE_STMT, h,
               "SQLBindCol");
        } else {
            rows.time[c].resize(nRows);
            Ok(SQLBindCol(h, col, SQL_C_TYPE_TIMESTAMP, rows.time[c].data(), sizeof(SQL_TIMESTAMP_STRUCT),
                          rows.ind[c].data()),
               SQL_HANDLE_STMT, h, "SQLBindCol");
        }
    }
}

// Runs sql and calls onRow(rows, r) for each fetched row.
template <typename OnRow>
void Query(bench::PlainConnection& db, const std::string& sql, const char* kinds, OnRow onRow)
{
    bench::PlainStatement st(db);
    BoundRows rows;
    Ok(SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT, st.h,
       "SQLExecDirect");
    Bind(st.h, kinds, kBlockRows, rows);
    for (;;) {
        SQLRETURN rc = SQLFetchScroll(st.h, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA)
            break;
        Ok(rc, SQL_HANDLE_STMT, st.h, "SQLFetchScroll");
        for (size_t r = 0; r < rows.nFetched; ++r)
            onRow(rows, r);
    }
}

// The phoneRoom columns in the record class's order.
const char kRoomKinds[] = "ttnnntnnndtnd";
const char kGradeKinds[] = "nt";

} // namespace

int main(int argc, char** argv)
{
    goals::Stamps();
    const goals::RunOptions options = goals::ParseRunOptions(argc, argv);
    QApplication app(argc, argv);
    goals::Stamps().appNs = goals::MonotonicNs();
    bench::PlainConnection db(options.connect);
    goals::Stamps().connectedNs = goals::MonotonicNs();

    const goals::Clock::time_point start = goals::Clock::now();
    goals::PlainForm form;
    QStringList rooms, grades;
    Query(db, options.roomsSql, kRoomKinds, [&](const BoundRows& rows, size_t r) { rooms.push_back(rows.Text(r, 0)); });
    Query(db, options.gradesSql, kGradeKinds,
          [&](const BoundRows& rows, size_t r) { grades.push_back(rows.Text(r, 1)); });
    form.Fill(std::move(rooms), std::move(grades));
    form.op->setText("bench");

    // Picking: one prepared select, its parameter bound once.
    bench::PlainStatement pick(db);
    std::vector<char> key(1024);
    SQLLEN keyInd = SQL_NTS;
    BoundRows row;
    Ok(SQLPrepare(pick.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(options.pickSql.c_str())), SQL_NTS),
       SQL_HANDLE_STMT, pick.h, "SQLPrepare");
    Ok(SQLBindParameter(pick.h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, key.data(), 1024, &keyInd),
       SQL_HANDLE_STMT, pick.h, "SQLBindParameter");
    Bind(pick.h, kRoomKinds, 1, row);
    QObject::connect(form.maincode, &QComboBox::activated, &form, [&](int index) {
        const QByteArray text = form.maincode->itemText(index).toUtf8();
        std::memcpy(key.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
        Ok(SQLExecute(pick.h), SQL_HANDLE_STMT, pick.h, "SQLExecute");
        SQLRETURN rc = SQLFetch(pick.h);
        Ok(rc, SQL_HANDLE_STMT, pick.h, "SQLFetch");
        if (rc != SQL_NO_DATA) {
            goals::RoomState r;
            r.checkStatus = row.Number(0, 2);
            r.gradeStatus = row.Number(0, 3);
            r.keyStatus = row.Number(0, 4);
            r.keyword = row.Text(0, 5);
            r.dndStatus = row.Number(0, 6);
            r.mwStatus = row.Number(0, 7);
            r.wakeupStatus = row.Number(0, 8);
            if (row.ind[9][0] != SQL_NULL_DATA) {
                const SQL_TIMESTAMP_STRUCT& t = row.time[9][0];
                r.wakeup = QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
            }
            r.roomStatus = row.Text(0, 10);
            form.Show(r, "bench");
        }
        SQLCloseCursor(pick.h);
    });

    goals::RunAndReport(form, options, start);
    return 0;
}
