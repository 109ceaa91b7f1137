#include "tools/phonedb/PhoneDb.h"

#include "tools/phonedb/EmbeddedSql.h"
#include "tools/phonedb/SqlScript.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The phone tables in the order they are defined and reported.
const char* const kPhoneTables[] = {"phoneRoom", "phoneGrade", "phoneCtrl", "phoneOperator"};

// One text column of a catalog query.
class CNameSet : public CRecordset {
public:
    explicit CNameSet(CDatabase* pDatabase) : CRecordset(pDatabase)
    {
        m_nFields = 1;
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "[name]", m_name);
    }
    CString m_name;
};

// Every column of phoneCtrl, serialNo first. Numbers are read as whole
// numbers so that any stored value is shown as it is.
class CCtrlRowSet : public CRecordset {
public:
    explicit CCtrlRowSet(CDatabase* pDatabase) : CRecordset(pDatabase)
    {
        m_nFields = 10;
        m_nDefaultType = forwardOnly;
    }
    CString GetDefaultSQL() override { return "[dbo].[phoneCtrl]"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[serialNo]", m_serialNo);
        RFX_Text(pFX, "[maincode]", m_maincode);
        RFX_Long(pFX, "[command]", m_command);
        RFX_Long(pFX, "[process]", m_process);
        RFX_Long(pFX, "[newStatus]", m_newStatus);
        RFX_Text(pFX, "[toMaincode]", m_toMaincode);
        RFX_Text(pFX, "[comment]", m_comment);
        RFX_Text(pFX, "[operator]", m_operator);
        RFX_Text(pFX, "[reserve1]", m_reserve1);
        RFX_Text(pFX, "[reserve2]", m_reserve2);
    }

    long m_serialNo = 0;
    CString m_maincode;
    long m_command = 0;
    long m_process = 0;
    long m_newStatus = 0;
    CString m_toMaincode;
    CString m_comment;
    CString m_operator;
    CString m_reserve1;
    CString m_reserve2;
};

// Whether a catalog's table name is the one the layer reaches for a
// bracketed name: SQLite's names ignore case, PostgreSQL folds the unquoted
// name to lower case, MariaDB's table names keep their case.
bool IsNameOf(PhoneEngine engine, const CString& strCatalogName, const char* pszTable)
{
    switch (engine) {
    case PhoneEngine::sqlite:
        return strCatalogName.CompareNoCase(pszTable) == 0;
    case PhoneEngine::postgresql: {
        CString folded(pszTable);
        folded.MakeLower();
        return strCatalogName == folded;
    }
    case PhoneEngine::mariadb:
        return strCatalogName == pszTable;
    }
    return false;
}

// Lists the tables (and views, whose names a table cannot take) where the
// phone tables go: the main database on SQLite, the schema dbo on
// PostgreSQL, the connection's database on MariaDB. The query texts are
// fixed; nothing from outside enters them.
std::vector<CString> ExistingPhoneTables(CDatabase& db, PhoneEngine engine)
{
    const char* sql = nullptr;
    switch (engine) {
    case PhoneEngine::sqlite:
        sql = "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')";
        break;
    case PhoneEngine::postgresql:
        sql = "SELECT table_name FROM information_schema.tables WHERE table_schema = 'dbo'";
        break;
    case PhoneEngine::mariadb:
        sql = "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()";
        break;
    }
    std::vector<bool> found(std::size(kPhoneTables), false);
    CNameSet set(&db);
    set.Open(CRecordset::forwardOnly, sql, CRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext())
        for (size_t i = 0; i < std::size(kPhoneTables); ++i)
            if (IsNameOf(engine, set.m_name, kPhoneTables[i]))
                found[i] = true;
    set.Close();

    std::vector<CString> existing;
    for (size_t i = 0; i < std::size(kPhoneTables); ++i)
        if (found[i])
            existing.emplace_back(kPhoneTables[i]);
    return existing;
}

const char* SchemaScript(PhoneEngine engine)
{
    switch (engine) {
    case PhoneEngine::sqlite:
        return g_szSchemaSqlite;
    case PhoneEngine::postgresql:
        return g_szSchemaPostgresql;
    case PhoneEngine::mariadb:
        return g_szSchemaMariadb;
    }
    return g_szSchemaSqlite;
}

CString Joined(const std::vector<CString>& items)
{
    CString out;
    for (const CString& item : items) {
        if (!out.IsEmpty())
            out += ", ";
        out += item;
    }
    return out;
}

// Ends a transaction that failed and says so; a rollback that fails as
// well is told too, since the database may then hold part of the work.
std::string RollbackAfterFailure(CDatabase& db)
{
    try {
        db.Rollback();
        return "nothing was changed (rolled back)";
    } catch (const CDBException& e) {
        return "the rollback failed as well: " + e.m_strError.str();
    }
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
        note = "dropped the tables this run had created: " + Joined(dropped).str();
    return note + failures;
}

void AppendEscaped(std::string& out, const CString& text)
{
    for (char c : text.str()) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
}

} // namespace

PhoneEngine EngineFromDBMSName(const CString& strDBMSName)
{
    CString name = strDBMSName.Trimmed();
    name.MakeLower();
    const std::string& n = name.str();
    if (n.rfind("sqlite", 0) == 0)
        return PhoneEngine::sqlite;
    if (n.rfind("postgresql", 0) == 0)
        return PhoneEngine::postgresql;
    if (n.rfind("mariadb", 0) == 0 || n.rfind("mysql", 0) == 0)
        return PhoneEngine::mariadb;
    throw CPhoneDbRefusal("no phone tables are defined for the database engine \"" + strDBMSName.str() +
                          "\" (known: SQLite, PostgreSQL, MariaDB)");
}

const char* EngineName(PhoneEngine engine)
{
    switch (engine) {
    case PhoneEngine::sqlite:
        return "SQLite";
    case PhoneEngine::postgresql:
        return "PostgreSQL";
    case PhoneEngine::mariadb:
        return "MariaDB";
    }
    return "?";
}

void InitPhoneTables(CDatabase& db, bool bSample, std::ostream& out)
{
    const PhoneEngine engine = EngineFromDBMSName(db.GetDBMSName());
    out << "database engine: " << EngineName(engine) << "\n";

    std::vector<CString> existing = ExistingPhoneTables(db, engine);
    if (!existing.empty())
        throw CPhoneDbRefusal("these phone tables exist already: " + Joined(existing).str() +
                              "; nothing was changed");

    std::vector<CString> statements = SplitSqlScript(SchemaScript(engine));
    if (bSample)
        for (CString& s : SplitSqlScript(g_szSampleHotel))
            statements.push_back(std::move(s));

    // Settings of the database file (SQLite's journal mode) cannot change
    // inside a transaction: they go first, on their own.
    for (const CString& s : statements)
        if (ClassifyStatement(s).nKind == CStatementKind::pragma) {
            db.ExecuteSQL(s);
            out << "set " << s << "\n";
        }

    // SQLite and PostgreSQL take table definitions back on a rollback.
    const bool bTransactional = engine != PhoneEngine::mariadb;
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

void SetOperatorPassword(CDatabase& db, const CString& strOperator, const CSecretString& password,
                         std::ostream& out)
{
    const CString strHash = AfxHashPassword(password);
    const bool bInTransaction = db.BeginTrans();
    try {
        db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator] WHERE [operator] = ?", CStringArray{strOperator});
        db.ExecuteSQL("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)",
                      CStringArray{strOperator, strHash});
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        if (!bInTransaction)
            throw;
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + RollbackAfterFailure(db));
    }
    out << "pass word of operator " << strOperator << " set\n";
}

void PrintCtrlRows(CDatabase& db, std::ostream& out)
{
    CCtrlRowSet set(&db);
    set.m_strSort = "serialNo";
    set.Open(CRecordset::forwardOnly, nullptr, CRecordset::readOnly);
    std::string line;
    for (; !set.IsEOF(); set.MoveNext()) {
        line.clear();
        line += std::to_string(set.m_serialNo);
        line += '\t';
        AppendEscaped(line, set.m_maincode);
        line += '\t' + std::to_string(set.m_command);
        line += '\t' + std::to_string(set.m_process);
        line += '\t' + std::to_string(set.m_newStatus);
        for (const CString* text : {&set.m_toMaincode, &set.m_comment, &set.m_operator, &set.m_reserve1,
                                    &set.m_reserve2}) {
            line += '\t';
            AppendEscaped(line, *text);
        }
        line += '\n';
        out << line;
    }
    set.Close();
}
