#include "PhoneDb.h"

#include "EmbeddedSql.h"
#include "SqlScript.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <schema/PhoneTables.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace schema = tolvane::schema;

// The phone tables in the order they are defined and reported.
const auto& kPhoneTables = schema::kDeskTables;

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
            if (IsNameOf(engine, set.m_name, kPhoneTables[i]->pszName))
                found[i] = true;
    set.Close();

    std::vector<CString> existing;
    for (size_t i = 0; i < std::size(kPhoneTables); ++i)
        if (found[i])
            existing.emplace_back(kPhoneTables[i]->pszName);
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

namespace {

// Rows read per query: the queue is read block by block, each block the
// rows after the last one seen, so memory does not grow with the queue.
constexpr int kRowsBlock = 1000;

struct CCtrlRow {
    long nSerial = 0;
    std::vector<std::string> cells;  // the ten columns as text, in table order
};

// Up to kRowsBlock rows after serial nAfter (all rows when nAfter < 0).
std::vector<CCtrlRow> ReadCtrlBlock(CDatabase& db, long long nAfter)
{
    // nAfter is a number this program formats, never outside text.
    std::string sql =
        "SELECT [serialNo], [maincode], [command], [process], [newStatus], [toMaincode], [comment], [operator], "
        "[reserve1], [reserve2] FROM [dbo].[phoneCtrl]";
    if (nAfter >= 0)
        sql += " WHERE [serialNo] > " + std::to_string(nAfter);
    sql += " ORDER BY [serialNo] LIMIT " + std::to_string(kRowsBlock);

    std::vector<CCtrlRow> rows;
    CCtrlRowSet set(&db);
    set.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext()) {
        CCtrlRow row;
        row.nSerial = set.m_serialNo;
        row.cells = {std::to_string(set.m_serialNo), set.m_maincode.str(),      std::to_string(set.m_command),
                     std::to_string(set.m_process),  std::to_string(set.m_newStatus), set.m_toMaincode.str(),
                     set.m_comment.str(),            set.m_operator.str(),      set.m_reserve1.str(),
                     set.m_reserve2.str()};
        rows.push_back(std::move(row));
    }
    set.Close();
    return rows;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// How many terminal columns a UTF-8 text takes: East Asian wide characters
// (Chinese, full-width forms) take two.
size_t DisplayWidth(const std::string& text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned long cp = n == 1 ? c : (c & (0x7F >> n));
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += n;
    }
    return width;
}

// Writes one row (or the header) in the chosen format. A table's column
// widths are taken from the header and the first block; a longer text
// later on pushes its line out rather than being cut.
class CRowWriter {
public:
    CRowWriter(const CRowsOptions& options, std::ostream& out) : m_options(options), m_out(out) {}

    std::vector<std::string> Header() const
    {
        std::vector<std::string> cells;
        for (const schema::Column& column : schema::phoneCtrl::kColumns)
            cells.emplace_back(column.pszName);
        if (m_options.nFormat == CRowsOptions::table)
            cells.insert(cells.begin() + 3, "name");
        return cells;
    }

    std::vector<std::string> Cells(const CCtrlRow& row) const
    {
        std::vector<std::string> cells;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            if (m_options.nFormat == CRowsOptions::csv) {
                cells.push_back(row.cells[c]);
            } else {
                std::string escaped;
                AppendEscaped(escaped, CString(row.cells[c]));
                cells.push_back(std::move(escaped));
            }
        }
        if (m_options.nFormat == CRowsOptions::table)
            cells.insert(cells.begin() + 3, schema::CommandName(std::stoi(row.cells[2])));
        return cells;
    }

    void FitWidths(const std::vector<std::string>& cells)
    {
        m_widths.resize(cells.size(), 0);
        for (size_t c = 0; c < cells.size(); ++c)
            m_widths[c] = std::max(m_widths[c], DisplayWidth(cells[c]));
    }

    void Write(const std::vector<std::string>& cells)
    {
        std::string line;
        for (size_t c = 0; c < cells.size(); ++c) {
            switch (m_options.nFormat) {
            case CRowsOptions::tsv:
                line += (c ? "\t" : "") + cells[c];
                break;
            case CRowsOptions::csv:
                line += (c ? "," : "") + CsvField(cells[c]);
                break;
            case CRowsOptions::table: {
                line += c ? "  " : "";
                const size_t width = DisplayWidth(cells[c]);
                const bool bNumber = c == 0 || c == 2 || c == 4 || c == 5;
                const size_t pad = c < m_widths.size() && m_widths[c] > width ? m_widths[c] - width : 0;
                if (bNumber)
                    line += std::string(pad, ' ') + cells[c];
                else if (c + 1 < cells.size())
                    line += cells[c] + std::string(pad, ' ');
                else
                    line += cells[c];
                break;
            }
            }
        }
        if (m_options.nFormat == CRowsOptions::table)
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
        line += m_options.nFormat == CRowsOptions::csv ? "\r\n" : "\n";
        m_out << line;
    }

private:
    const CRowsOptions& m_options;
    std::ostream& m_out;
    std::vector<size_t> m_widths;
};

} // namespace

void PrintCtrlRows(CDatabase& db, const CRowsOptions& options, std::ostream& out)
{
    CRowWriter writer(options, out);
    std::vector<CCtrlRow> block = ReadCtrlBlock(db, options.nSince);
    if (options.nFormat == CRowsOptions::table) {
        if (options.bHeader)
            writer.FitWidths(writer.Header());
        for (const CCtrlRow& row : block)
            writer.FitWidths(writer.Cells(row));
    }
    if (options.bHeader)
        writer.Write(writer.Header());
    while (!block.empty()) {
        for (const CCtrlRow& row : block)
            writer.Write(writer.Cells(row));
        if (block.size() < static_cast<size_t>(kRowsBlock))
            break;
        block = ReadCtrlBlock(db, block.back().nSerial);
    }
}

bool IsValidRoleName(const std::string& strName)
{
    if (strName.empty() || strName.size() > 63 || !(strName[0] >= 'a' && strName[0] <= 'z'))
        return false;
    for (char c : strName)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

void CheckDeskRoleCanBeMade(CDatabase& db, const std::string& strName)
{
    const PhoneEngine engine = EngineFromDBMSName(db.GetDBMSName());
    if (engine == PhoneEngine::sqlite)
        throw CPhoneDbRefusal("--desk-role: an SQLite database is a file, with no roles; its desks reach it "
                              "through the file's permissions; nothing was changed");
    if (!IsValidRoleName(strName))
        throw CPhoneDbRefusal("--desk-role: a role's name has 1 to 63 small letters, digits and underscores and "
                              "starts with a letter");
    CNameSet set(&db);
    set.m_strFilterValues.Add(CString(strName));
    set.Open(CRecordset::forwardOnly,
             engine == PhoneEngine::postgresql ? "SELECT rolname FROM pg_roles WHERE rolname = ?"
                                               : "SELECT User FROM mysql.user WHERE User = ?",
             CRecordset::readOnly);
    const bool bThere = !set.IsEOF();
    set.Close();
    if (bThere)
        throw CPhoneDbRefusal("--desk-role: a role or user named " + strName + " exists already; nothing was changed");
}

void CreateDeskRole(CDatabase& db, const std::string& strName, std::ostream& out)
{
    const PhoneEngine engine = EngineFromDBMSName(db.GetDBMSName());
    // The name was checked to be letters, digits and underscores: a role's
    // name cannot be a bound parameter.
    std::vector<std::string> statements;
    if (engine == PhoneEngine::postgresql) {
        statements = {
            "CREATE ROLE " + strName + " NOLOGIN",
            "GRANT USAGE ON SCHEMA dbo TO " + strName,
            "GRANT SELECT ON dbo.phoneRoom, dbo.phoneGrade, dbo.phoneOperator, dbo.phoneCtrl TO " + strName,
            "GRANT INSERT ON dbo.phoneCtrl TO " + strName,
        };
    } else {
        statements = {
            "CREATE ROLE " + strName,
            "GRANT SELECT ON phoneRoom TO " + strName,
            "GRANT SELECT ON phoneGrade TO " + strName,
            "GRANT SELECT ON phoneOperator TO " + strName,
            "GRANT SELECT, INSERT ON phoneCtrl TO " + strName,
        };
    }
    for (const std::string& s : statements)
        db.ExecuteSQL(s.c_str());
    out << "created role " << strName
        << " for the desks: it may read phoneRoom, phoneGrade, phoneOperator and phoneCtrl and add rows to "
           "phoneCtrl\n";
}
