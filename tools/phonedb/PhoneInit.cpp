#include "PhoneInit.h"

#include "EmbeddedSql.h"
#include "PhoneDb.h"
#include "SqlScript.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

#include <schema/PhoneTables.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* SchemaScript(CDatabase::Engine engine)
{
    switch (engine) {
    case CDatabase::engineSQLite: return g_szSchemaSqlite;
    case CDatabase::enginePostgreSQL: return g_szSchemaPostgresql;
    case CDatabase::engineMariaDB: return g_szSchemaMariadb;
    }
    return g_szSchemaSqlite;
}

// MariaDB commits every table definition at once, so a failed init drops
// the tables this run created, newest first.
std::string DropCreatedTables(CDatabase& db, const std::vector<CString>& created)
{
    if (created.empty())
        return "nothing was changed";
    std::vector<CString> dropped;
    std::string failures;
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        try {
            db.ExecuteSQL("DROP TABLE [dbo].[" + *it + "]");
            dropped.push_back(*it);
        } catch (const CDBException& e) {
            failures += "\ncould not drop table " + it->str() + " again: " + e.m_strError.str();
        }
    }
    std::string note;
    if (!dropped.empty())
        note = "dropped the tables this run had created: " + Joined(dropped);
    return note + failures;
}

// Settings of the database file (SQLite's journal mode) cannot change inside
// a transaction: they run first, on their own. They are persistent and say
// nothing the user could act on, so they are not reported.
void RunSettings(CDatabase& db, const std::vector<CString>& statements)
{
    for (const CString& s : statements)
        if (ClassifyStatement(s).nKind == CStatementKind::pragma)
            db.ExecuteSQL(s);
}

bool Contains(const std::vector<CString>& names, const CString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool ContainsNoCase(const std::vector<CString>& names, const CString& name)
{
    return std::any_of(names.begin(), names.end(), [&](const CString& n) { return n.CompareNoCase(name) == 0; });
}

}  // namespace

void InitPhoneTables(CDatabase& db, bool bSample, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    out << "database engine: " << CDatabase::GetEngineName(engine) << "\n";

    std::vector<CString> existing = ExistingPhoneTables(db, engine);
    if (!existing.empty())
        throw CPhoneDbRefusal("these phone tables exist already: " + Joined(existing) + "; nothing was changed");

    std::vector<CString> statements = SplitSqlScript(SchemaScript(engine));
    if (bSample)
        for (CString& s : SplitSqlScript(g_szSampleHotel))
            statements.push_back(std::move(s));
    RunSettings(db, statements);

    // SQLite and PostgreSQL take table definitions back on a rollback.
    const bool bTransactional = engine != CDatabase::engineMariaDB;
    const bool bInTransaction = bTransactional && db.BeginTrans();
    std::vector<CString> created;
    std::vector<std::pair<CString, int>> inserted;  // table, rows, in the order first met
    try {
        for (const CString& s : statements) {
            CStatementKind kind = ClassifyStatement(s);
            if (kind.nKind == CStatementKind::pragma)
                continue;
            db.ExecuteSQL(s);
            if (kind.nKind == CStatementKind::createTable) {
                created.push_back(kind.strTable);
            } else if (kind.nKind == CStatementKind::insertInto) {
                auto it = inserted.begin();
                while (it != inserted.end() && it->first.CompareNoCase(kind.strTable) != 0)
                    ++it;
                if (it == inserted.end())
                    inserted.emplace_back(kind.strTable, 1);
                else
                    ++it->second;
            }
        }
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        std::string note = bInTransaction ? RollbackAfterFailure(db) : DropCreatedTables(db, created);
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + note);
    }

    for (const CString& table : created)
        out << "created table " << table << "\n";
    if (bSample) {
        out << "loaded the sample hotel:";
        const char* sep = " ";
        for (const auto& [table, rows] : inserted) {
            out << sep << rows << (rows == 1 ? " row into " : " rows into ") << table;
            sep = ", ";
        }
        out << "\n";
    }
}

void UpgradePhoneTables(CDatabase& db, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    out << "database engine: " << CDatabase::GetEngineName(engine) << "\n";

    const std::vector<CString> before = ExistingPhoneTables(db, engine);
    std::vector<CString> missingDesk;
    for (const tolvane::schema::Table* pTable : tolvane::schema::kDeskTables)
        if (!Contains(before, pTable->pszName))
            missingDesk.emplace_back(pTable->pszName);
    if (!missingDesk.empty())
        throw CPhoneDbRefusal("this is no phone database to upgrade: it lacks " + Joined(missingDesk) +
                              "; a new one is made by phonedb init; nothing was changed");

    // A table missing is made with its indexes; one that is there keeps its
    // columns and gets the indexes it lacks (an index is known by its name).
    // Everything else in the definitions (the schema, functions and
    // triggers) is written to be run again, and replaces what is there.
    const std::vector<CString> statements = SplitSqlScript(SchemaScript(engine));
    const std::vector<CString> indexesBefore = ExistingIndexes(db, engine);
    std::vector<CString> indexesAdded;
    RunSettings(db, statements);
    const bool bInTransaction = engine != CDatabase::engineMariaDB && db.BeginTrans();
    try {
        for (const CString& s : statements) {
            const CStatementKind kind = ClassifyStatement(s);
            if (kind.nKind == CStatementKind::pragma)
                continue;
            const bool bTableThere = ContainsNoCase(before, kind.strTable);
            if (kind.nKind == CStatementKind::createTable && bTableThere)
                continue;
            if (kind.nKind == CStatementKind::createIndex && bTableThere) {
                if (ContainsNoCase(indexesBefore, kind.strIndex))
                    continue;
                indexesAdded.push_back(kind.strIndex + " on " + kind.strTable);
            }
            db.ExecuteSQL(s);
        }
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        // MariaDB keeps what was made before the failure; running upgrade
        // again after the cause is mended completes it.
        std::string note = bInTransaction ? RollbackAfterFailure(db)
                                          : "the definitions made before the failure stay; run upgrade again";
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + note);
    }

    bool bCreated = false;
    for (const CString& table : ExistingPhoneTables(db, engine))
        if (!Contains(before, table)) {
            out << "created table " << table << "\n";
            bCreated = true;
        }
    for (const CString& index : indexesAdded)
        out << "created index " << index << "\n";
    if (bCreated || !indexesAdded.empty())
        out << "the database has the current tables\n";
    else if (engine == CDatabase::engineSQLite)
        out << "the database had the current tables; nothing was changed\n";
    else
        out << "the database had the current tables; the queue's triggers were renewed\n";
}
