/*
 * Reads table and index names from the connected engine's own catalog and turns results and
 * failures into text for the commands. Each catalog query has a form per engine and goes through
 * QueryTexts as one text column. Table names are then matched under that engine's case rules,
 * while index names go back as found. The helpers at the end keep no state.
 */
#include "PhoneDb.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <schema/PhoneTables.h>

#include <iterator>

namespace {

// Whether a catalog's table name is the one the layer reaches for a
// bracketed name: SQLite's names ignore case, PostgreSQL folds the unquoted
// name to lower case, MariaDB's table names keep their case.
bool IsNameOf(CDatabase::Engine engine, const std::string& strCatalogName, const char* pszTable)
{
    // With the table phoneRoom, SQLite accepts PHONEROOM, PostgreSQL accepts only phoneroom, and
    // MariaDB accepts only phoneRoom.
    switch (engine) {
    case CDatabase::engineSQLite: return CString(strCatalogName).CompareNoCase(pszTable) == 0;
    case CDatabase::enginePostgreSQL: {
        CString folded(pszTable);
        folded.MakeLower();
        return strCatalogName == folded.str();
    }
    case CDatabase::engineMariaDB: return strCatalogName == pszTable;
    }
    return false;
}

}  // namespace

std::vector<CString> ExistingPhoneTables(CDatabase& db, CDatabase::Engine engine)
{
    // The query texts are fixed; nothing from outside enters them.
    const char* sql = nullptr;
    switch (engine) {
    case CDatabase::engineSQLite: sql = "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"; break;
    // The relkind letters take in ordinary tables, views, materialized views, partitioned tables
    // and foreign tables, since each of these occupies its name in the schema.
    case CDatabase::enginePostgreSQL:
        // The catalog itself, which shows every table whatever this login's rights.
        sql = "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
              "WHERE n.nspname = 'dbo' AND c.relkind IN ('r', 'v', 'm', 'p', 'f')";
        break;
    case CDatabase::engineMariaDB:
        sql = "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()";
        break;
    }
    std::vector<const tolvane::schema::Table*> tables(std::begin(tolvane::schema::kDeskTables),
                                                      std::end(tolvane::schema::kDeskTables));
    tables.insert(tables.end(), std::begin(tolvane::schema::kOutcomeTables), std::end(tolvane::schema::kOutcomeTables));
    // One flag for each schema table, so the result follows the schema's order whatever order the
    // catalog returns, and a name matched twice is still listed once.
    std::vector<bool> found(tables.size(), false);
    for (const auto& row : QueryTexts(db, sql, 1))
        for (size_t i = 0; i < tables.size(); ++i)
            if (IsNameOf(engine, row[0], tables[i]->pszName))
                found[i] = true;

    std::vector<CString> existing;
    // The schema's spelling is returned, not the catalog's: a PostgreSQL phoneroom comes back as
    // phoneRoom.
    for (size_t i = 0; i < tables.size(); ++i)
        if (found[i])
            existing.emplace_back(tables[i]->pszName);
    return existing;
}

std::vector<CString> ExistingIndexes(CDatabase& db, CDatabase::Engine engine)
{
    // The query texts are fixed; nothing from outside enters them.
    const char* sql = nullptr;
    switch (engine) {
    case CDatabase::engineSQLite: sql = "SELECT name FROM sqlite_master WHERE type = 'index'"; break;
    case CDatabase::enginePostgreSQL:
        sql = "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
              "WHERE n.nspname = 'dbo' AND c.relkind IN ('i', 'I')";
        break;
    // The statistics view has a row for each column of an index, so without DISTINCT an index on
    // two columns would be listed twice.
    case CDatabase::engineMariaDB:
        sql = "SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = DATABASE()";
        break;
    }
    std::vector<CString> names;
    for (const auto& row : QueryTexts(db, sql, 1))
        names.push_back(row[0]);
    return names;
}

std::string RollbackAfterFailure(CDatabase& db)
{
    // A CDBException from the rollback becomes text instead of leaving here, so it cannot displace
    // the failure the caller is already handling.
    try {
        db.Rollback();
        return "nothing was changed (rolled back)";
    } catch (const CDBException& e) {
        return "the rollback failed as well: " + e.m_strError.str();
    }
}

std::string Joined(const std::vector<CString>& items)
{
    std::string out;
    for (const CString& item : items) {
        if (!out.empty())
            out += ", ";
        out += item.str();
    }
    return out;
}

std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // The backslash is doubled so the output stays unambiguous: a stored tab gives \t, while a
        // stored backslash followed by t gives \\t.
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    return out;
}
