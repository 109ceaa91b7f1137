/*
 * Holds one ODBC connection per session and runs each query on its own short-lived statement, with
 * ODBC errors thrown as exceptions.
 */
#include "bench/PlainQueries.h"
#include "bench/PlainOdbc.h"

namespace bench {

struct CPlainSession::Impl {
    explicit Impl(const std::string& connect) : connection(connect) {}
    PlainConnection connection;
};

CPlainSession::CPlainSession(const std::string& connect) : m_pImpl(std::make_unique<Impl>(connect)) {}

// Defined here because unique_ptr can delete Impl only where its type is complete.
CPlainSession::~CPlainSession() = default;

void CPlainSession::FetchFirstColumn(const char* sql, std::vector<std::string>& texts)
{
    PlainStatement stmt(m_pImpl->connection);
    Ok(SQLExecDirect(stmt.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_HANDLE_STMT, stmt.h,
       "SQLExecDirect");
    char text[1021];
    SQLLEN ind = 0;
    Ok(SQLBindCol(stmt.h, 1, SQL_C_CHAR, text, sizeof text, &ind), SQL_HANDLE_STMT, stmt.h, "SQLBindCol");
    // Ok lets SQL_NO_DATA pass, so the loop itself must detect the end.
    for (SQLRETURN rc; (rc = SQLFetch(stmt.h)) != SQL_NO_DATA;) {
        Ok(rc, SQL_HANDLE_STMT, stmt.h, "SQLFetch");
        // NULL becomes an empty string.
        texts.emplace_back(text, ind == SQL_NULL_DATA ? 0 : static_cast<size_t>(ind));
    }
}

} // namespace bench
