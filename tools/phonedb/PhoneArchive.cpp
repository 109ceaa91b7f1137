#include "PhoneArchive.h"

#include "PhoneDb.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

#include <schema/PhoneTables.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace schema = tolvane::schema;

namespace {

// Rows per transaction: short enough that no desk or controller waits
// long for a row the batch holds.
constexpr int kBatch = 1000;

std::string Columns()
{
    std::string list;
    for (const schema::Column& column : schema::phoneCtrl::kColumns)
        list += (list.empty() ? "[" : ", [") + std::string(column.pszName) + "]";
    return list;
}

// The finished rows whose last change is older than the cut-off, bound to
// its one marker. The pattern keeps to times written as the controller
// writes them, so the text comparison is a comparison of times.
std::string FinishedBefore()
{
    return "[process] IN (" + std::to_string(schema::kSent) + ", " + std::to_string(schema::kConfirmed) + ", " +
           std::to_string(schema::kFailed) + ") AND [reserve2] LIKE '____-__-__T__:__:__Z' AND [reserve2] < ?";
}

}  // namespace

std::string ArchiveCutoff(const std::string& strDate)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
    const char* p = strDate.c_str();
    if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10)
        return std::string();
    p += n;
    if (*p == ' ' || *p == 'T') {
        int m = 0;
        if (std::sscanf(p + 1, "%2d:%2d%n", &h, &mi, &m) != 2 || m != 5)
            return std::string();
        p += 1 + m;
        if (*p == ':') {
            if (std::sscanf(p + 1, "%2d%n", &s, &m) != 1 || m != 2)
                return std::string();
            p += 1 + m;
        }
        if (*p == 'Z')
            ++p;
    }
    if (*p != '\0' || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || y < 1970)
        return std::string();
    // A day that does not exist (2026-02-30) comes back as another one.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    const time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != d || back.tm_mon != mo - 1)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
    return text;
}

void ArchiveFinishedRows(CDatabase& db, const std::string& strCutoff, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    const std::string where = FinishedBefore();
    const std::string queue = schema::phoneCtrl::kSqlName;
    const std::string archive = schema::phoneCtrlArchive::kSqlName;
    long long nMoved = 0;
    for (;;) {
        const bool bInTransaction = db.BeginTrans();
        try {
            // The batch's rows, locked on the servers until the commit, so
            // that no controller changes one between the copy and the delete.
            const auto rows = QueryTexts(db,
                                         "SELECT [serialNo] FROM " + queue + " WHERE " + where +
                                             " ORDER BY [serialNo] LIMIT " + std::to_string(kBatch) +
                                             (engine == CDatabase::engineSQLite ? "" : " FOR UPDATE"),
                                         1, {strCutoff});
            if (rows.empty()) {
                if (bInTransaction)
                    db.CommitTrans();
                break;
            }
            // The serial numbers are whole numbers the database gave.
            std::string list;
            for (const auto& row : rows)
                list += (list.empty() ? "" : ", ") + std::to_string(std::stoll(row[0]));
            const std::string batch = " WHERE [serialNo] IN (" + list + ") AND " + where;
            db.ExecuteSQL(
                ("INSERT INTO " + archive + " (" + Columns() + ") SELECT " + Columns() + " FROM " + queue + batch)
                    .c_str(),
                CStringArray{CString(strCutoff)});
            db.ExecuteSQL(("DELETE FROM " + queue + batch).c_str(), CStringArray{CString(strCutoff)});
            if (bInTransaction)
                db.CommitTrans();
            nMoved += static_cast<long long>(rows.size());
            if (rows.size() < static_cast<size_t>(kBatch))
                break;
        } catch (const CDBException& e) {
            if (!bInTransaction)
                throw;
            throw CPhoneDbFailure(e.m_strError.str() + "\n" + RollbackAfterFailure(db) + " in the last batch; " +
                                  std::to_string(nMoved) + " rows had been moved before it");
        }
    }
    out << "moved " << nMoved << (nMoved == 1 ? " finished row" : " finished rows") << " changed before " << strCutoff
        << " into phoneCtrlArchive\n";
}
