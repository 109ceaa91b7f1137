// Fetching a hotel's phoneRoom rows through CPhRoomSet (Open, then MoveNext
// to the end) next to a plain ODBC loop over the same statement, on SQLite
// and on a throwaway PostgreSQL server. The record set runs with several
// block sizes, to choose the layer's default; the plain loop reads the same
// values into its own buffers, once with SQLGetData and once with bound
// columns. The time zone is the machine's, as at a desk.
//
//   tolvane_bench [--benchmark_filter=...]
//
// After the table it prints one line per engine:
//   CPhRoomSet/plain ODBC = x.xx on SQLite
#include "phone/Quenby/PhRoomSet.h"
#include "tests/support/DbServers.h"

#include "bench/PlainOdbc.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using tolvane::test::Engine;

namespace {

constexpr long kRows = 100000;

using bench::Ok;
using bench::PlainConnection;

// The kinds of the 13 columns, in order: text, byte or date.
enum Kind { T, B, D };
const Kind kKinds[13] = {T, T, B, B, B, T, B, B, B, D, T, B, D};

struct Fixture {
    Engine engine;
    tolvane::test::TestDatabase tdb;
    std::unique_ptr<CDatabase> db;
    std::unique_ptr<PlainConnection> plain;
    std::string sql;  // the statement CPhRoomSet runs
};

// Fills phoneRoom with kRows extensions in one statement on the server,
// every column set, the dates spread over a year, in shuffled order (as a
// hotel's rooms are added over the years), so that ORDER BY maincode walks
// its index out of the table's order.
void Fill(CDatabase& db, Engine engine)
{
    const char* rows =
        engine == Engine::SQLite
            ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
              "SELECT printf('%06d', i), '房间 ' || i, i % 2, 1 + i % 4, i % 3 = 0, 'k' || i, i % 2, (i + 1) % 2, "
              "i % 5 = 0, datetime('2024-01-01', printf('+%d seconds', (i * 7919) % 31536000)), 'VCI', i % 2, "
              "datetime('2023-01-01', printf('+%d seconds', (i * 104729) % 31536000)) FROM n ORDER BY random()"
            : "SELECT lpad(i::text, 6, '0'), '房间 ' || i, i % 2, 1 + i % 4, (i % 3 = 0)::int, 'k' || i, i % 2, "
              "(i + 1) % 2, (i % 5 = 0)::int, TIMESTAMP '2024-01-01' + ((i::bigint * 7919) % 31536000) * interval "
              "'1 second', 'VCI', i % 2, TIMESTAMP '2023-01-01' + ((i::bigint * 104729) % 31536000) * interval "
              "'1 second' FROM generate_series(1, 100000) AS g(i) ORDER BY random()";
    db.ExecuteSQL((std::string("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], "
                               "[KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], "
                               "[RoomStatus], [InRoom], [DateTime]) ") + rows)
                      .c_str());
}

std::unique_ptr<Fixture> MakeFixture(Engine engine)
{
    auto f = std::make_unique<Fixture>();
    f->engine = engine;
    f->tdb = tolvane::test::CreateTestDatabase(engine);
    f->db = std::make_unique<CDatabase>();
    f->db->OpenEx(f->tdb.connect.c_str());
    Fill(*f->db, engine);
    CPhRoomSet probe(f->db.get());
    probe.m_strSort = "maincode";
    probe.Open(CRecordset::snapshot);
    if (probe.GetRecordCount() != kRows)
        throw std::runtime_error("the table holds " + std::to_string(probe.GetRecordCount()) + " rows");
    f->sql = probe.GetSQL().str();
    f->plain = std::make_unique<PlainConnection>(f->tdb.connect);
    return f;
}

void RecordSetFetch(benchmark::State& state, Fixture* f, DWORD rowset)
{
    long rows = 0;
    for (auto _ : state) {
        CPhRoomSet rs(f->db.get());
        if (rowset)
            rs.SetRowsetSize(rowset);
        rs.m_strSort = "maincode";
        rs.Open(CRecordset::snapshot);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            benchmark::DoNotOptimize(rs.m_Maincode);
            ++rows;
        }
        rs.Close();
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// The plain loop is what a program on the ODBC C API writes: the values
// land in its buffers, and it reads them there.
void PlainFetch(benchmark::State& state, Fixture* f, bool bound)
{
    long rows = 0;
    for (auto _ : state) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        Ok(SQLAllocHandle(SQL_HANDLE_STMT, f->plain->dbc, &h), SQL_HANDLE_DBC, f->plain->dbc, "SQLAllocHandle");
        Ok(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(f->sql.c_str())), SQL_NTS), SQL_HANDLE_STMT,
           h, "SQLExecDirect");
        char text[13][1021];
        SQLBIGINT number[13];
        SQL_TIMESTAMP_STRUCT ts[13];
        SQLLEN ind[13];
        if (bound) {
            for (SQLUSMALLINT c = 0; c < 13; ++c) {
                if (kKinds[c] == T)
                    Ok(SQLBindCol(h, c + 1, SQL_C_CHAR, text[c], sizeof text[c], &ind[c]), SQL_HANDLE_STMT, h, "bind");
                else if (kKinds[c] == B)
                    Ok(SQLBindCol(h, c + 1, SQL_C_SBIGINT, &number[c], 0, &ind[c]), SQL_HANDLE_STMT, h, "bind");
                else
                    Ok(SQLBindCol(h, c + 1, SQL_C_TYPE_TIMESTAMP, &ts[c], sizeof ts[c], &ind[c]), SQL_HANDLE_STMT, h,
                       "bind");
            }
        }
        for (;;) {
            SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA)
                break;
            Ok(rc, SQL_HANDLE_STMT, h, "SQLFetch");
            for (SQLUSMALLINT c = 0; c < 13; ++c) {
                if (!bound) {
                    if (kKinds[c] == T)
                        Ok(SQLGetData(h, c + 1, SQL_C_CHAR, text[c], sizeof text[c], &ind[c]), SQL_HANDLE_STMT, h,
                           "SQLGetData");
                    else if (kKinds[c] == B)
                        Ok(SQLGetData(h, c + 1, SQL_C_SBIGINT, &number[c], 0, &ind[c]), SQL_HANDLE_STMT, h,
                           "SQLGetData");
                    else
                        Ok(SQLGetData(h, c + 1, SQL_C_TYPE_TIMESTAMP, &ts[c], sizeof ts[c], &ind[c]), SQL_HANDLE_STMT,
                           h, "SQLGetData");
                }
            }
            benchmark::DoNotOptimize(text[0]);
            benchmark::DoNotOptimize(number[2]);
            benchmark::DoNotOptimize(ts[9]);
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    tolvane::test::UseLocalOdbcConfig();
    tolvane::test::UseBenchmarkServers();
    bench::InitializeSideBySide(&argc, argv, 7);

    std::vector<std::unique_ptr<Fixture>> fixtures;
    try {
        for (Engine engine : {Engine::SQLite, Engine::PostgreSQL})
            fixtures.push_back(MakeFixture(engine));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane_bench: setting up failed: %s\n", e.what());
        return 1;
    }

    const DWORD defaultRowset = CPhRoomSet(nullptr).GetRowsetSize();
    for (auto& f : fixtures) {
        std::string engine = tolvane::test::EngineName(f->engine);
        Fixture* p = f.get();
        // The machine may be busy with other work: each figure is taken over
        // seven repetitions, interleaved with the others', as their median and
        // as their minimum (other work only ever adds time).
        auto add = [](benchmark::internal::Benchmark* b) {
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->ReportAggregatesOnly(true);
            b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
        };
        add(benchmark::RegisterBenchmark(("PlainOdbc/GetData/" + engine).c_str(), PlainFetch, p, false));
        add(benchmark::RegisterBenchmark(("PlainOdbc/Bound/" + engine).c_str(), PlainFetch, p, true));
        for (DWORD rowset : {1u, 16u, 64u, 256u, 1024u, 4096u})
            add(benchmark::RegisterBenchmark(("CPhRoomSet/rowset:" + std::to_string(rowset) + "/" + engine).c_str(),
                                             RecordSetFetch, p, rowset));
    }

    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%ld rows a fetch; the record set's default block is %u rows\n", kRows, defaultRowset);
    for (const char* statistic : {"median", "min"}) {
        for (auto& f : fixtures) {
            std::string engine = tolvane::test::EngineName(f->engine);
            double set = reporter.Time(statistic, "CPhRoomSet/rowset:" + std::to_string(defaultRowset) + "/" + engine);
            double getData = reporter.Time(statistic, "PlainOdbc/GetData/" + engine);
            double bound = reporter.Time(statistic, "PlainOdbc/Bound/" + engine);
            if (set > 0 && getData > 0 && bound > 0)
                std::printf("CPhRoomSet/plain ODBC = %.2f on %s (%s; against SQLGetData %.2f, against bound columns "
                            "%.2f)\n",
                            set / std::min(getData, bound), engine.c_str(), statistic, set / getData, set / bound);
        }
    }
    fixtures.clear();
    tolvane::test::StopServers();
    return 0;
}
