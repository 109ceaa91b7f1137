/*
 * Compares a live phone database with the schema built into the program and writes what it finds
 * as lines marked ok, WRONG or note. The schema's tables become lists of expected columns, the
 * engine's own catalog gives the columns found, and the two are matched by name and judged by type
 * and length. The desk's tables come first, then their row counts, operators, index and room data,
 * then the tables beside them and the database's files. One report object is handed through the
 * checks; its count of WRONG lines decides the last line and the result. The later checks look up
 * by position whether a desk table was found, so the schema's table order matters.
 */
#include "PhoneCheck.h"

#include "PhoneDb.h"
#include "PhoneFiles.h"

#include <afx/core/CString.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <schema/PhoneTables.h>

#include <string>
#include <vector>

namespace {

using CTextRows = std::vector<std::vector<std::string>>;

// What a column must be for the record classes and the queue.
enum class CColumnNeed { text, byteValue, time, serial, integer };

// What the schema expects of one column. The name points at the schema's own text and is not
// copied.
struct CColumnShape {
    const char* pszName;
    CColumnNeed nNeed;
    int nLength = 0;  // characters, for text
};

struct CTableShape {
    const char* pszName;
    std::vector<CColumnShape> columns;
};

// The switch has no default, so a compiler that warns about unhandled enum values can point at a
// column type added to the schema but not here. Such a value would be taken for text.
CColumnNeed NeedOf(const tolvane::schema::Column& column)
{
    using T = tolvane::schema::ColumnType;
    switch (column.type) {
    case T::text: return CColumnNeed::text;
    case T::byteValue: return CColumnNeed::byteValue;
    case T::timestamp: return CColumnNeed::time;
    case T::serial: return CColumnNeed::serial;
    case T::integer: return CColumnNeed::integer;
    }
    return CColumnNeed::text;
}

// Flattens a schema table into name, need and length per column, in the schema's order. The names
// stay pointers into the schema, which must outlive the shape.
CTableShape ShapeOf(const tolvane::schema::Table& table)
{
    CTableShape shape{table.pszName, {}};
    for (size_t i = 0; i < table.nColumns; ++i)
        shape.columns.push_back({table.pColumns[i].pszName, NeedOf(table.pColumns[i]), table.pColumns[i].nLength});
    return shape;
}

// Taking the array by reference lets the compiler deduce N, so a table added to a schema list is
// picked up without a change here. The order is kept, and CheckPhoneDatabase relies on it when it
// picks tables by index.
template <size_t N> std::vector<CTableShape> ShapesOf(const tolvane::schema::Table* const (&tables)[N])
{
    std::vector<CTableShape> all;
    for (const tolvane::schema::Table* pTable : tables)
        all.push_back(ShapeOf(*pTable));
    return all;
}

// The desk's four tables, as the schema describes them.
const std::vector<CTableShape>& PhoneTableShapes()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid and later calls cost nothing.
    static const std::vector<CTableShape> shapes = ShapesOf(tolvane::schema::kDeskTables);
    return shapes;
}

// The tables beside the desk's.
const std::vector<CTableShape>& OutcomeTableShapes()
{
    static const std::vector<CTableShape> shapes = ShapesOf(tolvane::schema::kOutcomeTables);
    return shapes;
}

// The wording for a column that is missing: a length of 20 gives "text of 20 characters
// (VARCHAR(20))". The SQL type in brackets tells the reader what to create.
std::string NeedText(const CColumnShape& col)
{
    switch (col.nNeed) {
    case CColumnNeed::text:
        return "text of " + std::to_string(col.nLength) + " characters (VARCHAR(" + std::to_string(col.nLength) + "))";
    case CColumnNeed::byteValue: return "a whole number (SMALLINT)";
    case CColumnNeed::time: return "a date and time (TIMESTAMP)";
    case CColumnNeed::serial: return "a whole number the database assigns (auto-increment)";
    case CColumnNeed::integer: return "a whole number (INTEGER)";
    }
    return "";
}

// Works on its own copy. The cast to unsigned char is needed because tolower is undefined for a
// negative char, which a byte above 127 can be.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Has(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

// A column as the catalog describes it.
struct CColumnFound {
    std::string strName;
    std::string strType;     // as the engine shows it
    std::string strLength;   // characters, for text types
    // Worked out by FindColumns from a different clue on each engine: the primary key on SQLite,
    // an identity column or a nextval default on PostgreSQL, the extra field on MariaDB.
    bool bAutoIncrement = false;
};

// The columns of a table where the phone tables go; empty when there is no such table.
std::vector<CColumnFound> FindColumns(CDatabase& db, CDatabase::Engine engine, const std::string& strTable)
{
    // The table names are this program's own, never outside text.
    std::vector<CColumnFound> found;
    // Each engine keeps its catalog elsewhere, but the branches fill the same fields, so the
    // callers need not know which one answered. A table the catalog does not show gives no rows
    // and so an empty result.
    switch (engine) {
    case CDatabase::engineSQLite: {
        bool bAutoKey = false;
        for (const auto& row : QueryTexts(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" +
                                                  strTable + "' COLLATE NOCASE", 1))
            bAutoKey = Has(Lower(row[0]), "primary key");
        for (const auto& row :
             QueryTexts(db, "SELECT name, type, CAST(pk AS TEXT) FROM pragma_table_info('" + strTable + "')", 3)) {
            CColumnFound c{row[0], row[1], std::string(), false};
            // SQLite returns the type as it was written in CREATE TABLE, in whatever case. The
            // test for the row's number below wants exactly "integer", because a key declared INT
            // or BIGINT is not given that role by SQLite.
            const std::string type = Lower(row[1]);
            // SQLite has no separate length field, so the length is cut from the declared type: in
            // "varchar(20)" the bracket opens at 7 and closes at 10, which gives the two
            // characters from 8, "20". A type without brackets leaves the length empty, and a text
            // column then fails in TypeProblem.
            const size_t open = type.find('(');
            if (open != std::string::npos)
                c.strLength = type.substr(open + 1, type.find(')') - open - 1);
            // An INTEGER PRIMARY KEY is the row's number, which SQLite assigns.
            c.bAutoIncrement = row[2] == "1" && type == "integer" && bAutoKey;
            found.push_back(c);
        }
        break;
    }
    case CDatabase::enginePostgreSQL:
        // The table name is lowered because PostgreSQL stores unquoted names in lower case and the
        // catalog comparison is exact. The default is read as well because a SERIAL column is no
        // identity column; it shows only as a nextval() default.
        for (const auto& row : QueryTexts(
                 db,
                 "SELECT column_name, data_type, CAST(character_maximum_length AS VARCHAR), is_identity, "
                 "COALESCE(column_default, '') FROM information_schema.columns WHERE table_schema = 'dbo' AND "
                 "table_name = '" + Lower(strTable) + "' ORDER BY ordinal_position",
                 5))
            found.push_back({row[0], row[1], row[2], row[3] == "YES" || Has(row[4], "nextval(")});
        break;
    case CDatabase::engineMariaDB:
        for (const auto& row : QueryTexts(
                 db,
                 "SELECT column_name, data_type, CAST(character_maximum_length AS CHAR), extra FROM "
                 "information_schema.columns WHERE table_schema = DATABASE() AND table_name = '" + strTable +
                     "' ORDER BY ordinal_position",
                 4))
            found.push_back({row[0], row[1], row[2], Has(Lower(row[3]), "auto_increment")});
        break;
    }
    return found;
}

// What is wrong with a column's type; empty when it serves.
std::string TypeProblem(const CColumnFound& c, const CColumnShape& col)
{
    const std::string type = Lower(c.strType);
    // Matching on "int" takes smallint, integer and bigint alike: the width is not judged, so a
    // whole-number column wider or narrower than the schema's passes.
    const bool bInteger = Has(type, "int");
    switch (col.nNeed) {
    case CColumnNeed::text:
        // Any character type will do, but the length must be exactly the schema's, compared as
        // decimal text. The message adds the length only when the type does not show it yet:
        // PostgreSQL's "character varying" with "30" becomes "character varying(30)", while
        // SQLite's "varchar(30)" stays as it is.
        if (!(Has(type, "char")) || c.strLength != std::to_string(col.nLength))
            return "is " + c.strType + (c.strLength.empty() || Has(type, "(") ? "" : "(" + c.strLength + ")") +
                   ", not VARCHAR(" + std::to_string(col.nLength) + ")";
        return std::string();
    case CColumnNeed::byteValue:
        if (!bInteger)
            return "is " + c.strType + ", not a whole number";
        return std::string();
    case CColumnNeed::time:
        // Found by part of the name, since the engines word it differently, such as "timestamp
        // without time zone" or "datetime". A plain "date" is refused.
        if (!Has(type, "timestamp") && !Has(type, "datetime"))
            return "is " + c.strType + ", not a date and time";
        return std::string();
    case CColumnNeed::serial:
        if (!bInteger)
            return "is " + c.strType + ", not a whole number";
        // Tested after the integer test, so a column wrong in both ways is reported for its type
        // only.
        if (!c.bAutoIncrement)
            return "is not assigned by the database (no auto-increment): rows without it cannot be added";
        return std::string();
    case CColumnNeed::integer:
        if (!bInteger)
            return "is " + c.strType + ", not a whole number";
        return std::string();
    }
    return std::string();
}

// Writes the report lines and counts the wrong ones. It keeps a reference to the stream, which
// must outlive it. Only Wrong touches the count, so a Note can never turn the result.
class CReport {
public:
    explicit CReport(std::ostream& out) : m_out(out) {}
    void Ok(const std::string& text) { m_out << "ok     " << text << "\n"; }
    void Wrong(const std::string& text)
    {
        ++m_nWrong;
        m_out << "WRONG  " << text << "\n";
    }
    void Note(const std::string& text) { m_out << "note   " << text << "\n"; }
    int Wrongs() const { return m_nWrong; }

private:
    std::ostream& m_out;
    int m_nWrong = 0;
};

// Gives the driver or data source entry as it was written, key included. DRIVER= is looked for in
// the whole string first, DSN= only when there is none.
std::string DriverOf(const CString& strConnect)
{
    // The completed connection string names the driver or the data source;
    // it never holds the password (the layer masks it).
    for (const char* key : {"DRIVER=", "DSN="}) {
        // The search runs on an upper-case copy because the keys may come in any case.
        // Upper-casing byte by byte keeps the length, so a position in the copy also fits the
        // original, from which the answer is cut.
        std::string upper = strConnect.str();
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        size_t at = upper.find(key);
        // A key counts only at the start or right after a semicolon. In "FILEDSN=a;DSN=phones" the
        // first DSN= is at 4, inside another key; the search goes on to the one at 10, and the
        // answer is "DSN=phones".
        while (at != std::string::npos && at > 0 && upper[at - 1] != ';')
            at = upper.find(key, at + 1);
        if (at != std::string::npos) {
            size_t end = upper.find(';', at);
            return strConnect.str().substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
    }
    return "a connection without a named driver";
}

std::string VersionQuery(CDatabase::Engine engine)
{
    switch (engine) {
    case CDatabase::engineSQLite: return "SELECT sqlite_version()";
    case CDatabase::enginePostgreSQL: return "SELECT current_setting('server_version')";
    case CDatabase::engineMariaDB: return "SELECT VERSION()";
    }
    return std::string();
}

// The two names are not interchangeable: a comes from the catalog, b from the schema. On
// PostgreSQL a is compared as it stands, so a column created there as a quoted "Maincode" does not
// match.
bool SameName(CDatabase::Engine engine, const std::string& a, const char* b)
{
    // PostgreSQL folds unquoted names to lower case; the others ignore case in column names.
    return engine == CDatabase::enginePostgreSQL ? a == Lower(b) : Lower(a) == Lower(b);
}

// The count is cast to text because QueryTexts hands back texts; 20 characters hold any 64-bit
// count. Any blanks CHAR adds at the end do no harm, as stol stops at them. Ask only for a table
// known to be there.
long CountRows(CDatabase& db, const std::string& strTable)
{
    CTextRows rows = QueryTexts(db, "SELECT CAST(COUNT(*) AS " + std::string("CHAR(20)") + ") FROM [dbo].[" +
                                        strTable + "]", 1);
    return rows.empty() ? 0 : std::stol(rows[0][0]);
}

// An index counts only when Maincode is its first column, as one that has it further back does not
// serve a search by extension alone. The engines number that first place differently: seqno 0 on
// SQLite, 1 on PostgreSQL and MariaDB.
bool HasExtensionIndex(CDatabase& db, CDatabase::Engine engine)
{
    switch (engine) {
    case CDatabase::engineSQLite:
        return !QueryTexts(db,
                           "SELECT il.name FROM pragma_index_list('phoneRoom') AS il, pragma_index_info(il.name) AS ii "
                           "WHERE ii.seqno = 0 AND lower(ii.name) = 'maincode'",
                           1)
                    .empty();
    case CDatabase::enginePostgreSQL:
        return !QueryTexts(db,
                           // An index whose first key is the extension column.
                           "SELECT CAST(i.relname AS VARCHAR) FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                           "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                           "WHERE n.nspname = 'dbo' AND t.relname = 'phoneroom' "
                           "AND pg_get_indexdef(x.indexrelid, 1, true) = 'maincode'",
                           1)
                    .empty();
    case CDatabase::engineMariaDB:
        return !QueryTexts(db,
                           "SELECT index_name FROM information_schema.statistics WHERE table_schema = DATABASE() "
                           "AND table_name = 'phoneRoom' AND lower(column_name) = 'maincode' AND seq_in_index = 1",
                           1)
                    .empty();
    }
    return false;
}

} // namespace

// MariaDB shows a login only the tables it has a right on. Reading one tells
// a table that is not there (SQLSTATE 42S02) from one the login may not read.
bool IsMissingOnMariaDb(CDatabase& db, const char* pszTable)
{
    // The condition 1 = 0 lets the server resolve the table and check the right to it without
    // counting any rows. An error with another state, such as a refused right, gives false.
    try {
        QueryTexts(db, std::string("SELECT COUNT(*) FROM [dbo].[") + pszTable + "] WHERE 1 = 0", 1);
        return false;
    } catch (const CDBException& e) {
        return e.m_strSqlState == "42S02";
    }
}

// Reports a table's columns against its shape; false when the table is not
// there (reported with strMissing).
bool CheckTable(CReport& report, CDatabase& db, CDatabase::Engine engine, const CTableShape& shape,
                const std::string& strMissing)
{
    // An empty list can also mean that the login may not see the columns. CheckPhoneDatabase sorts
    // that case out for the outcome tables before it calls this.
    std::vector<CColumnFound> found = FindColumns(db, engine, shape.pszName);
    if (found.empty()) {
        report.Wrong(std::string("table ") + shape.pszName + ": " + strMissing);
        return false;
    }
    // The report counts over the whole run, so the count at the start is kept; if it is unchanged
    // at the end, this table added nothing wrong and gets its summary line.
    int nWrongBefore = report.Wrongs();
    // Marks the catalog columns that a schema column claimed; the ones left over are told after
    // the loop.
    std::vector<bool> used(found.size(), false);
    for (const CColumnShape& col : shape.columns) {
        size_t i = 0;
        while (i < found.size() && !SameName(engine, found[i].strName, col.pszName))
            ++i;
        const std::string label = std::string("  ") + shape.pszName + "." + col.pszName + ": ";
        if (i == found.size()) {
            report.Wrong(label + "missing; it must be " + NeedText(col));
            continue;
        }
        used[i] = true;
        std::string type = found[i].strType;
        if (!found[i].strLength.empty() && type.find('(') == std::string::npos)
            type += "(" + found[i].strLength + ")";
        if (found[i].bAutoIncrement)
            type += ", assigned by the database";
        const std::string problem = TypeProblem(found[i], col);
        if (problem.empty())
            report.Ok(label + type);
        else
            report.Wrong(label + problem);
    }
    // An extra column is only noted: it does not stop the desks, and the table still gets its
    // summary line.
    for (size_t i = 0; i < found.size(); ++i)
        if (!used[i])
            report.Note(std::string("  ") + shape.pszName + "." + found[i].strName + ": " + found[i].strType +
                        ", a column the desks do not use");
    if (report.Wrongs() == nWrongBefore)
        report.Ok(std::string("table ") + shape.pszName + ": " + std::to_string(shape.columns.size()) +
                  " columns as they must be");
    // True means that the table is there, not that its columns are right; those faults are in the
    // report's count.
    return true;
}

// Returns true only when no line was marked WRONG. A database error outside the try blocks below
// is not turned into a report line but goes to the caller.
bool CheckPhoneDatabase(CDatabase& db, std::ostream& out)
{
    CReport report(out);
    CDatabase::Engine engine;
    // The catalog queries differ by engine, so without a known one nothing further can be asked.
    // The closing line is written here because the one at the end is not reached.
    try {
        engine = db.GetEngine();
    } catch (const CDBException& e) {
        report.Wrong("engine: " + e.m_strError.str());
        out << "1 thing is wrong\n";
        return false;
    }
    report.Ok("driver: " + DriverOf(db.GetConnect()));
    std::string version;
    try {
        CTextRows rows = QueryTexts(db, VersionQuery(engine), 1);
        if (!rows.empty())
            version = " " + rows[0][0];
    } catch (const CDBException&) {
        // The version is told when the engine gives it; the check goes on without it.
    }
    report.Ok(std::string("engine: ") + CDatabase::GetEngineName(engine) + version);

    // Runs in step with PhoneTableShapes: the checks below use 0 for phoneRoom, 1 for phoneGrade
    // and 3 for phoneOperator. A change in the order of the schema's desk tables must be carried
    // into these numbers and into kEmptyMeans.
    std::vector<bool> tableThere;
    for (const CTableShape& shape : PhoneTableShapes())
        tableThere.push_back(CheckTable(report, db, engine, shape, "missing (phonedb init creates the tables)"));

    // Row counts: a desk needs extensions, grades and an operator.
    const char* const kEmptyMeans[] = {"no extensions: the dialog lists nothing (phonedb import rooms FILE)",
                                       "no call grades: the grade list is empty (phonedb import grades FILE)",
                                       nullptr,
                                       "no operators: no one can confirm (phonedb passwd NAME)"};
    // A null text in kEmptyMeans marks a table that may be empty: the third one with 0 rows is
    // reported as ok, while the others are wrong when empty.
    for (size_t t = 0; t < PhoneTableShapes().size(); ++t) {
        if (!tableThere[t])
            continue;
        const char* name = PhoneTableShapes()[t].pszName;
        long n = CountRows(db, name);
        const std::string text = std::string(name) + ": " + std::to_string(n) + (n == 1 ? " row" : " rows");
        if (n == 0 && kEmptyMeans[t])
            report.Wrong(text + "; " + kEmptyMeans[t]);
        else
            report.Ok(text);
    }

    if (tableThere[3]) {
        std::string withWord, without;
        for (const auto& row : QueryTexts(db, "SELECT [operator], [passHash] FROM [dbo].[phoneOperator] ORDER BY [operator]", 2)) {
            // Picks the list that the name joins. rfind from position 0 can match only at the
            // start, so this is a test for the prefix; an empty hash or one of another kind lands
            // in the second list. What follows the prefix is not examined here.
            std::string& list = row[1].rfind("$argon2id$", 0) == 0 ? withWord : without;
            list += (list.empty() ? "" : ", ") + row[0];
        }
        if (!withWord.empty())
            report.Ok("operators with a pass word: " + withWord);
        if (!without.empty())
            report.Wrong("operators without a usable pass word: " + without + " (phonedb passwd NAME sets one)");
    }

    if (tableThere[0]) {
        if (HasExtensionIndex(db, engine))
            report.Ok("index on phoneRoom.Maincode");
        else
            report.Wrong("no index on phoneRoom.Maincode: every pick of an extension reads the whole table");
    }

    // Rooms an import refuses, come by another way: a grade phoneGrade does
    // not hold, an extension with a blank at either end (which no exchange
    // sends). At most ten are named.
    // (A table without the columns asked for is told above already.)
    if (tableThere[0] && tableThere[1])
        try {
            // Puts the names in quotes, so that a blank at either end can be seen. With 12 rows it
            // lists ten and adds " and 2 more". With bWithGrade set, the rows must have a second
            // column.
            auto named = [](const CTextRows& rows, bool bWithGrade) {
                std::string list;
                for (size_t i = 0; i < rows.size() && i < 10; ++i)
                    list += (i ? ", \"" : "\"") + rows[i][0] + "\"" + (bWithGrade ? " (grade " + rows[i][1] + ")" : "");
                if (rows.size() > 10)
                    list += " and " + std::to_string(rows.size() - 10) + " more";
                return list;
            };
            const CTextRows badGrades = QueryTexts(
                db,
                "SELECT [Maincode], [GradeStatus] FROM [dbo].[phoneRoom] WHERE [GradeStatus] "
                "NOT IN (SELECT [phoneGrade] FROM [dbo].[phoneGrade]) ORDER BY [Maincode]",
                2);
            if (badGrades.empty())
                report.Ok("every room's grade is in phoneGrade");
            else
                report.Wrong(std::to_string(badGrades.size()) + (badGrades.size() == 1 ? " room has" : " rooms have") +
                             " a grade phoneGrade does not hold: " + named(badGrades, true));
            // LIKE is asked for four kinds of blank at both ends: space, tab, the ideographic
            // space U+3000 and the no-break space U+00A0. The last two look like a space on screen
            // but are other characters, so a pattern with a plain space would miss them.
            const CTextRows blanks = QueryTexts(
                db,
                "SELECT [Maincode] FROM [dbo].[phoneRoom] WHERE [Maincode] LIKE ' %' OR [Maincode] LIKE '% ' OR "
                "[Maincode] LIKE '\t%' OR [Maincode] LIKE '%\t' OR [Maincode] LIKE '\u3000%' OR [Maincode] LIKE "
                "'%\u3000' OR [Maincode] LIKE '\u00a0%' OR [Maincode] LIKE '%\u00a0' ORDER BY [Maincode]",
                1);
            if (blanks.empty())
                report.Ok("no extension has a blank at its start or end");
            else
                report.Wrong(std::to_string(blanks.size()) +
                             (blanks.size() == 1 ? " extension has" : " extensions have") +
                             " a blank at the start or end, which no exchange sends: " + named(blanks, false));
        } catch (const CDBException&) {
        }

    // The tables beside the desk's. A login sees only the columns (on
    // MariaDB, the tables) it has a right on, so a desk's login may not see
    // some of them: told, not counted as wrong.
    const std::vector<CString> existing = ExistingPhoneTables(db, engine);
    // The order of the tests matters: a table not listed may still be hidden on MariaDB, one that
    // is listed may have hidden columns, and only what is left can be compared with its shape.
    for (const CTableShape& shape : OutcomeTableShapes()) {
        bool bThere = false;
        for (const CString& name : existing)
            bThere = bThere || name == shape.pszName;
        if (!bThere && engine == CDatabase::engineMariaDB && !IsMissingOnMariaDb(db, shape.pszName)) {
            report.Note(std::string("table ") + shape.pszName + ": there, hidden from this login");
        } else if (!bThere) {
            report.Wrong(std::string("table ") + shape.pszName + ": missing (phonedb upgrade creates it)");
        } else if (FindColumns(db, engine, shape.pszName).empty()) {
            // Asked before CheckTable, which takes an empty column list for a missing table and
            // would report a hidden one as wrong.
            report.Note(std::string("table ") + shape.pszName + ": there; its columns are hidden from this login");
        } else {
            CheckTable(report, db, engine, shape, "missing (phonedb upgrade creates it)");
        }
    }

    // Each text returned counts as one wrong thing, so these findings alone can make the check
    // fail.
    for (const std::string& problem : FilesOthersCanRead(db))
        report.Wrong(problem);

    if (report.Wrongs() == 0)
        out << "all is right\n";
    else
        out << report.Wrongs() << (report.Wrongs() == 1 ? " thing is wrong\n" : " things are wrong\n");
    return report.Wrongs() == 0;
}
