/*
 * Runs SQL over one plain ODBC connection held for the session's lifetime, either a single
 * statement as given or a timed series of nine prepared inserts, with each ODBC result passed to
 * bench::Ok.
 */
#include "bench/goals/RawSession.h"
#include "bench/PlainOdbc.h"

#include <chrono>

namespace goals {

// Defined here so that RawSession.h needs no ODBC header.
struct RawSession::Impl {
    bench::PlainConnection db;
    explicit Impl(const std::string& connect) : db(connect) {}
};

RawSession::RawSession(const std::string& connect) : m_pImpl(std::make_unique<Impl>(connect)) {}
// Defaulted here, where Impl is complete, because unique_ptr must be able to delete it.
RawSession::~RawSession() = default;

void RawSession::Exec(const std::string& sql)
{
    bench::PlainStatement st(m_pImpl->db);
    bench::Ok(SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, st.h, sql.substr(0, 60).c_str());
}

double RawSession::NineInserts(const std::string& insertSql)
{
    // The clock starts before the statement is made, so preparing and binding count in the result.
    const auto start = std::chrono::steady_clock::now();
    bench::PlainStatement st(m_pImpl->db);
    // maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, reserve2
    char texts[6][64] = {"8000001", "", "03-15-2027 07:05:00", "张三", "", ""};
    // Index into texts for each parameter; -1 marks one taken from numbers instead.
    const int textOf[9] = {0, -1, -1, -1, 1, 2, 3, 4, 5};
    SQLSMALLINT numbers[3] = {0, 1, 1};
    SQLLEN ind[9];
    bench::Ok(SQLPrepare(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(insertSql.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, st.h, "SQLPrepare");
    // ODBC reads bound buffers at execution, so texts, numbers and ind must stay alive and in
    // place until the last SQLExecute.
    for (int c = 0, n = 0; c < 9; ++c) {
        auto p = static_cast<SQLUSMALLINT>(c + 1);
        if (textOf[c] >= 0) {
            ind[c] = SQL_NTS;
            bench::Ok(SQLBindParameter(st.h, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, texts[textOf[c]], 64,
                                       &ind[c]),
                      SQL_HANDLE_STMT, st.h, "SQLBindParameter");
        } else {
            ind[c] = 0;
            bench::Ok(SQLBindParameter(st.h, p, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &numbers[n++], 0,
                                       &ind[c]),
                      SQL_HANDLE_STMT, st.h, "SQLBindParameter");
        }
    }
    for (int i = 0; i < 9; ++i) {
        // Changes the command column, 0 to 8, without binding again.
        numbers[0] = static_cast<SQLSMALLINT>(i);
        bench::Ok(SQLExecute(st.h), SQL_HANDLE_STMT, st.h, "SQLExecute");
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace goals
