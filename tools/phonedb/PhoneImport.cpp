#include "PhoneImport.h"

#include <afx/core/CTime.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace {

// Rows checked against the table and written at a time: 250 keeps the
// process about a megabyte smaller than 1,000 and is as fast (measured
// with tolvane_import_bench).
constexpr size_t kImportBatchRows = 250;
// Keys one query looks up in the table.
constexpr size_t kLookupKeys = 500;

// One row's values in table order; nullopt is NULL.
using CValues = std::vector<std::optional<std::string>>;

// Inserts checked rows by the fastest way each engine's driver offers
// for many rows, measured with tolvane_import_bench:
// - PostgreSQL: one statement for up to kPostgresRows rows, of several
//   batches, each column's values as one array parameter that unnest()
//   turns back into rows (psqlODBC sends arrays of parameters one row a
//   round trip);
// - SQLite: one statement of up to kSqliteRows rows whose one parameter
//   is those rows as a JSON array of arrays, which json_each() turns back
//   into rows (its driver prepares a statement again for every execution:
//   a short statement with one text to bind prepares faster than one with
//   a marker for every value);
// - others (MariaDB): one row's statement run for the whole batch as
//   arrays of parameters, which its driver sends in one go.
// Every value is bound as a parameter, never written into the statement;
// a missing time is NULL.
class CImportWriter {
public:
    explicit CImportWriter(CDatabase& db) : m_db(db)
    {
        const CDatabase::Engine engine = db.GetEngine();
        m_nEngine = engine == CDatabase::enginePostgreSQL ? postgres
                    : engine == CDatabase::engineSQLite   ? sqlite
                                                          : other;
        // A statement of many rows inside a transaction keeps the pages it
        // changes in a statement journal, by default a temporary file that
        // takes most of the time of an import into a filled table; in memory
        // it holds about one batch's pages.
        if (m_nEngine == sqlite)
            db.ExecuteSQL("PRAGMA temp_store = MEMORY");
    }

    // Rows [start, end) of rows, into table. On PostgreSQL they may wait in
    // the next statement's arrays, up to nHeld rows in all (1: none wait),
    // until Finish sends them.
    void Insert(CImportTable table, const std::vector<CValues>& rows, size_t start, size_t end, size_t nHeld)
    {
        const std::vector<CImportColumn>& columns = ImportColumns(table);
        std::string head = std::string("INSERT INTO [dbo].[") + ImportTableName(table) + "] (";
        for (size_t c = 0; c < columns.size(); ++c)
            head += (c ? ", [" : "[") + std::string(columns[c].pszName) + "]";
        head += ") ";
        if (m_nEngine == postgres) {
            if (m_nHeldRows > 0 && m_strUnnestHead != head)
                Finish();
            m_strUnnestHead = head;
            HoldUnnest(columns, rows, start, end);
            if (m_nHeldRows >= std::max<size_t>(nHeld, 1))
                Finish();
        } else if (m_nEngine == sqlite)
            for (size_t from = start; from < end; from += kSqliteRows)
                InsertJson(head, columns, rows, from, std::min(end, from + kSqliteRows));
        else
            InsertArrays(head, columns, rows, start, end);
    }

    // Whether rows wait for the next statement.
    bool Holds() const { return m_nHeldRows > 0; }

    // Sends the rows that wait, if any.
    void Finish()
    {
        if (m_nHeldRows == 0)
            return;
        const std::vector<CImportColumn>& columns = *m_pHeldColumns;
        std::string select = "SELECT ", from = " FROM unnest(", names;
        m_values.RemoveAll();
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string name = "c" + std::to_string(c);
            const CImportKind kind = columns[c].nKind;
            const bool bText = kind == CImportKind::text || kind == CImportKind::roomStatus ||
                               (kind == CImportKind::key && &columns == &ImportColumns(CImportTable::rooms));
            select += (c ? ", " : "") +
                      (bText ? "u." + name
                             : "CAST(u." + name + (kind == CImportKind::time ? " AS TIMESTAMP)" : " AS SMALLINT)"));
            from += c ? ", CAST(? AS TEXT ARRAY)" : "CAST(? AS TEXT ARRAY)";
            names += (c ? ", " : "") + name;
            m_arrays[c] += '}';
            m_values.Add(CString(std::move(m_arrays[c])));
        }
        m_nHeldRows = 0;
        m_arrays.clear();
        m_db.ExecuteSQL((m_strUnnestHead + select + from + ") AS u(" + names + ")").c_str(), m_values);
    }

private:
    // Rows of one PostgreSQL statement: each statement costs a parse, a plan
    // and, through psqlODBC, a savepoint of its own. Measured on 100,000
    // rooms, 1,000 rows a statement took about a quarter less time than 250,
    // and 2,000 no less than 1,000; the arrays hold about 100 bytes a row.
    static constexpr size_t kPostgresRows = 1000;

public:
    static constexpr size_t HeldRows(bool bLocate) { return bLocate ? 1 : kPostgresRows; }

private:
    // Rows of one SQLite statement: its statement journal holds the pages
    // the statement changes, about one a row in a large table.
    static constexpr size_t kSqliteRows = 250;
    enum Engine { postgres, sqlite, other };

    void InsertArrays(const std::string& head, const std::vector<CImportColumn>& columns,
                      const std::vector<CValues>& rows, size_t start, size_t end)
    {
        std::string sql = head + "VALUES (";
        for (size_t c = 0; c < columns.size(); ++c)
            sql += c ? ", ?" : "?";
        sql += ")";
        m_values.RemoveAll();
        m_nulls.clear();
        for (size_t r = start; r < end; ++r) {
            for (const std::optional<std::string>& v : rows[r]) {
                m_values.Add(v ? CString(*v) : CString());
                m_nulls.push_back(!v);
            }
        }
        m_db.ExecuteSQLRows(sql.c_str(), static_cast<int>(columns.size()), m_values, &m_nulls);
    }

    // A JSON string of the value, with quotes, backslashes and control
    // characters escaped; null for none. The texts are UTF-8 already and
    // pass as they are.
    static void AppendJson(std::string& json, const std::optional<std::string>& v)
    {
        if (!v) {
            json += "null";
            return;
        }
        json += '"';
        size_t start = 0;
        const std::string& text = *v;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char ch = static_cast<unsigned char>(text[i]);
            if (ch != '"' && ch != '\\' && ch >= 0x20)
                continue;
            json.append(text, start, i - start);
            static const char kHex[] = "0123456789abcdef";
            if (ch == '"' || ch == '\\')
                (json += '\\') += static_cast<char>(ch);
            else
                json.append("\\u00").append(1, kHex[ch >> 4]).append(1, kHex[ch & 15]);
            start = i + 1;
        }
        json.append(text, start, std::string::npos);
        json += '"';
    }

    // The rows as one JSON text bound as one parameter: each element an
    // array of the row's values in column order, each read back as text
    // (or NULL) and stored with the column's affinity, as a bound text is.
    // (A constant path reads faster than the ->> operator, which makes its
    // path anew for every value.)
    void InsertJson(const std::string& head, const std::vector<CImportColumn>& columns,
                    const std::vector<CValues>& rows, size_t start, size_t end)
    {
        if (m_strJsonHead != head) {
            m_strJsonSql = head + "SELECT ";
            for (size_t c = 0; c < columns.size(); ++c)
                m_strJsonSql += (c ? ", json_extract(value, '$[" : "json_extract(value, '$[") + std::to_string(c) +
                                "]')";
            m_strJsonSql += " FROM json_each(?)";
            m_strJsonHead = head;
        }
        m_json.clear();
        m_json += '[';
        for (size_t r = start; r < end; ++r) {
            m_json += r > start ? ",[" : "[";
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (c)
                    m_json += ',';
                AppendJson(m_json, rows[r][c]);
            }
            m_json += ']';
        }
        m_json += ']';
        m_values.RemoveAll();
        m_values.Add(CString(m_json));
        m_db.ExecuteSQL(m_strJsonSql.c_str(), m_values);
    }

    // A PostgreSQL array literal's element: quoted, with its quotes and
    // backslashes escaped; NULL for none.
    static void AppendElement(std::string& array, const std::optional<std::string>& v)
    {
        if (!v) {
            array += "NULL";
            return;
        }
        array += '"';
        for (char ch : *v) {
            if (ch == '"' || ch == '\\')
                array += '\\';
            array += ch;
        }
        array += '"';
    }

    // Adds rows [start, end) to the arrays of the next statement, one
    // array literal a column, which unnest() turns back into rows. (The
    // array type is written TEXT ARRAY: brackets would be taken for an
    // identifier.)
    void HoldUnnest(const std::vector<CImportColumn>& columns, const std::vector<CValues>& rows, size_t start,
                    size_t end)
    {
        if (m_nHeldRows == 0) {
            m_pHeldColumns = &columns;
            m_arrays.assign(columns.size(), std::string("{"));
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            std::string& array = m_arrays[c];
            for (size_t r = start; r < end; ++r) {
                if (array.size() > 1)
                    array += ',';
                AppendElement(array, rows[r][c]);
            }
        }
        m_nHeldRows += end - start;
    }

    Engine m_nEngine = other;
    std::string m_strJsonHead, m_strJsonSql, m_json;
    // The rows waiting for the next PostgreSQL statement.
    std::string m_strUnnestHead;
    const std::vector<CImportColumn>* m_pHeldColumns = nullptr;
    std::vector<std::string> m_arrays;
    size_t m_nHeldRows = 0;

private:
    CDatabase& m_db;
    CStringArray m_values;
    std::vector<bool> m_nulls;
};

// Every column of phoneRoom, in table order, for reading the stored rows
// of the extensions a file names.
class CRoomSet : public CRecordset {
public:
    explicit CRoomSet(CDatabase* pDatabase) : CRecordset(pDatabase), m_columns(ImportColumns(CImportTable::rooms))
    {
        m_texts.resize(m_columns.size());
        m_bytes.resize(m_columns.size(), 0);
        m_times.resize(m_columns.size());
        m_nFields = static_cast<UINT>(m_columns.size());
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const CString name = "[" + CString(m_columns[c].pszName) + "]";
            if (IsText(c))
                RFX_Text(pFX, name, m_texts[c]);
            else if (m_columns[c].nKind == CImportKind::time)
                RFX_Date(pFX, name, m_times[c]);
            else
                RFX_Byte(pFX, name, m_bytes[c]);
        }
    }
    bool IsText(size_t c) const
    {
        const CImportKind kind = m_columns[c].nKind;
        return kind == CImportKind::text || kind == CImportKind::roomStatus || kind == CImportKind::key;
    }
    // The current row as text values; nullopt is NULL.
    CValues Values() const
    {
        CValues values;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (IsText(c))
                values.emplace_back(m_texts[c].str());
            else if (m_columns[c].nKind == CImportKind::time)
                values.emplace_back(m_times[c].HasValue()
                                        ? std::optional<std::string>(m_times[c].Format("%Y-%m-%d %H:%M:%S").str())
                                        : std::nullopt);
            else
                values.emplace_back(std::to_string(m_bytes[c]));
        }
        return values;
    }

    const std::vector<CImportColumn>& m_columns;
    std::vector<CString> m_texts;
    std::vector<BYTE> m_bytes;
    std::vector<CTime> m_times;
};

class CGradeSet : public CRecordset {
public:
    explicit CGradeSet(CDatabase* pDatabase) : CRecordset(pDatabase)
    {
        m_nFields = 2;
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[phoneGrade]", m_nGrade);
        RFX_Text(pFX, "[Description]", m_description);
    }
    long m_nGrade = 0;
    CString m_description;
};

class CCountSet : public CRecordset {
public:
    explicit CCountSet(CDatabase* pDatabase) : CRecordset(pDatabase)
    {
        m_nFields = 1;
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[n]", m_n);
    }
    long m_n = 0;
};

std::string Plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A refusal for want of a right: PostgreSQL's insufficient_privilege,
// MariaDB's table and column access denied.
bool IsMissingRight(const CDBException& e)
{
    return e.m_strSqlState == "42501" || e.m_nNativeError == 1142 || e.m_nNativeError == 1143;
}

// The login lacks a right, or the table cannot be used at all: said once,
// about the table, not against a line of the file.
std::string TableProblem(const CDBException& e, const char* right, const std::string& strTable)
{
    const std::string text = e.m_strError.str();
    if (IsMissingRight(e))
        return std::string("the login has no ") + right + " right on " + strTable + " (the database says: " + text +
               ")";
    return "cannot " + std::string(right == std::string("SELECT") ? "read " : "write ") + strTable + ": " + text;
}

// The end of reading: a failure located to its line.
struct CLocated {};

// One run over the files: checking, and writing while nothing is wrong.
class CImportRun {
public:
    // What a run over the files does.
    enum Pass {
        check,          // checks them, and the rights on the tables; writes nothing
        write,          // checks them again (not for keys given twice) and writes them in one transaction
        checkAndWrite,  // both at once; only while phoneRoom is empty (else NeedsTwoPasses)
    };
    CImportRun(CDatabase& db, bool bReplace, const CImportOptions& options, Pass pass, size_t nBatch, bool bLocate,
               std::ostream& progress)
        : m_db(db)
        , m_bReplace(bReplace)
        , m_options(options)
        , m_bWrite(pass != check)
        , m_bCheck(pass != write)
        , m_nBatch(nBatch)
        , m_bLocate(bLocate)
        , m_progress(progress)
        , m_writer(db)
    {
    }

    struct CFileResult {
        size_t nAdded = 0, nUpdated = 0;
        std::vector<std::string> ignored;
    };

    void Execute(const std::vector<CImportFile>& files, std::vector<std::ifstream>& streams)
    {
        try {
            if (!Prepare(files))
                return;
            for (size_t i = 0; i < files.size(); ++i) {
                streams[i].clear();
                streams[i].seekg(0);
                m_results.push_back(ReadFile(files[i], streams[i]));
            }
        } catch (const CLocated&) {
        }
    }

    // Commits what was written; true when there was nothing wrong.
    bool Commit()
    {
        if (m_problems.Count() > 0)
            return false;
        if (!m_bInTrans)
            return true;
        m_db.CommitTrans();
        m_bInTrans = false;
        return true;
    }
    // Takes back what was written, if anything; says what became of it.
    std::string Rollback()
    {
        if (!m_bInTrans)
            return "nothing was imported";
        m_bInTrans = false;
        try {
            m_db.Rollback();
            return m_bWrote ? "nothing was imported (rolled back)" : "nothing was imported";
        } catch (const CDBException& e) {
            return "nothing was imported; the rollback failed as well: " + e.m_strError.str();
        }
    }
    ~CImportRun()
    {
        if (m_bInTrans)
            Rollback();
    }

    const CImportProblems& Problems() const { return m_problems; }
    bool NeedsTwoPasses() const { return m_bNeedsTwoPasses; }
    bool OnlyWriteFailure() const { return m_problems.Count() == 1 && m_bWriteFailed; }
    const std::vector<CFileResult>& Results() const { return m_results; }

private:
    struct CPending {
        size_t nLine = 0;
        std::vector<std::string> fields;
    };

    // What the tables hold that the checks need, and whether the login may
    // write them. False when it may not: nothing is read then.
    bool Prepare(const std::vector<CImportFile>& files)
    {
        bool bRooms = false;
        for (const CImportFile& f : files)
            bRooms = bRooms || f.table == CImportTable::rooms;
        try {
            CGradeSet grades(&m_db);
            grades.Open(CRecordset::forwardOnly, "SELECT [phoneGrade], [Description] FROM [dbo].[phoneGrade]",
                        CRecordset::readOnly);
            for (; !grades.IsEOF(); grades.MoveNext())
                m_grades.stored[static_cast<int>(grades.m_nGrade)] = grades.m_description.str();
            grades.Close();
        } catch (const CDBException& e) {
            m_problems.AddGeneral(TableProblem(e, "SELECT", "phoneGrade"));
            return false;
        }
        m_grades.bReplace = m_bReplace;
        if (bRooms) {
            try {
                CCountSet count(&m_db);
                count.Open(CRecordset::forwardOnly, "SELECT COUNT(*) FROM [dbo].[phoneRoom]", CRecordset::readOnly);
                m_nStoredRooms = count.m_n;
                count.Close();
            } catch (const CDBException& e) {
                m_problems.AddGeneral(TableProblem(e, "SELECT", "phoneRoom"));
                return false;
            }
        }
        // Rows the import writes would be seen as stored by the checks of the
        // later rows: a table that holds rows is checked in a pass of its own.
        if (m_bWrite && m_bCheck && m_nStoredRooms > 0) {
            m_bNeedsTwoPasses = true;
            return false;
        }
        if (!m_bCheck) {
            m_db.BeginTrans();
            m_bInTrans = true;
            return true;
        }
        // The rights, tried on no row, before the first row is read.
        for (const CImportFile& f : files) {
            const std::string strTable = ImportTableName(f.table);
            std::string cols;
            for (const CImportColumn& c : ImportColumns(f.table))
                cols += (cols.empty() ? "[" : ", [") + std::string(c.pszName) + "]";
            const std::string table = "[dbo].[" + strTable + "]";
            try {
                m_db.ExecuteSQL(
                    ("INSERT INTO " + table + " (" + cols + ") SELECT " + cols + " FROM " + table + " WHERE 1 = 0")
                        .c_str());
            } catch (const CDBException& e) {
                m_problems.AddGeneral(TableProblem(e, "INSERT", strTable));
                return false;
            }
            if (m_bReplace) {
                try {
                    m_db.ExecuteSQL(("DELETE FROM " + table + " WHERE 1 = 0").c_str());
                } catch (const CDBException& e) {
                    m_problems.AddGeneral(TableProblem(e, "DELETE", strTable) + "; --replace needs it");
                    return false;
                }
            }
        }
        if (m_bWrite) {
            m_db.BeginTrans();
            m_bInTrans = true;
        }
        return true;
    }

    CFileResult ReadFile(const CImportFile& file, std::istream& in)
    {
        m_file = file;
        m_result = CFileResult();
        m_nWrittenInFile = 0;
        CImportReader reader(file.table, file.strPath, m_options, m_problems, &m_grades);
        if (!m_bCheck)
            reader.SkipRepeatedKeys();
        m_pReader = &reader;
        m_batch.clear();
        m_nBatchRows = 0;
        reader.Read(in, [&](size_t nLine, const std::vector<std::string>& fields) {
            if (m_nBatchRows == m_batch.size())
                m_batch.emplace_back();
            CPending& p = m_batch[m_nBatchRows++];
            p.nLine = nLine;
            p.fields = fields;
            if (file.table == CImportTable::grades)
                m_grades.imported.insert(ImportGradeNumber(fields[reader.KeyField()]));
            if (m_nBatchRows >= kImportBatchRows)
                Flush();
        });
        Flush();
        SendHeld();
        m_pReader = nullptr;
        m_result.ignored = reader.IgnoredColumns();
        return m_result;
    }

    // The stored rows of the batch's extensions.
    std::unordered_map<std::string, std::pair<long, CValues>> StoredRooms()
    {
        std::unordered_map<std::string, std::pair<long, CValues>> stored;
        if (m_nStoredRooms == 0)
            return stored;
        std::string cols;
        for (const CImportColumn& c : ImportColumns(CImportTable::rooms))
            cols += (cols.empty() ? "[" : ", [") + std::string(c.pszName) + "]";
        const size_t nKey = m_pReader->KeyField();
        for (size_t start = 0; start < m_nBatchRows; start += kLookupKeys) {
            const size_t end = std::min(m_nBatchRows, start + kLookupKeys);
            CRoomSet set(&m_db);
            std::string sql = "SELECT " + cols + " FROM [dbo].[phoneRoom] WHERE [Maincode] IN (";
            for (size_t r = start; r < end; ++r) {
                sql += r > start ? ", ?" : "?";
                set.m_strFilterValues.Add(CString(m_batch[r].fields[nKey]));
            }
            sql += ")";
            try {
                set.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
                for (; !set.IsEOF(); set.MoveNext()) {
                    auto& entry = stored[set.m_texts[0].str()];
                    if (++entry.first == 1)
                        entry.second = set.Values();
                }
                set.Close();
            } catch (const CDBException& e) {
                m_problems.AddGeneral(TableProblem(e, "SELECT", "phoneRoom"));
                StopWriting();
                throw CLocated();
            }
        }
        return stored;
    }

    // A new row's values: the defaults of the columns a file leaves out.
    void SetDefaults(CValues& values) const
    {
        const std::vector<CImportColumn>& columns = ImportColumns(m_file.table);
        values.resize(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            switch (columns[c].nKind) {
            case CImportKind::byteValue:
            case CImportKind::grade:
            case CImportKind::flag: values[c] = "0"; break;
            case CImportKind::time: values[c].reset(); break;
            default: values[c] = std::string(); break;
            }
        }
    }

    void Flush()
    {
        if (m_nBatchRows == 0)
            return;
        const bool bRooms = m_file.table == CImportTable::rooms;
        const std::string strTable = ImportTableName(m_file.table);
        const std::vector<CImportColumn>& columns = ImportColumns(m_file.table);
        const std::vector<size_t>& fieldColumns = m_pReader->Columns();
        const size_t nKey = m_pReader->KeyField();

        std::unordered_map<std::string, std::pair<long, CValues>> stored;
        if (bRooms) {
            stored = StoredRooms();
        } else {
            for (size_t r = 0; r < m_nBatchRows; ++r) {
                const int g = ImportGradeNumber(m_batch[r].fields[nKey]);
                auto it = m_grades.stored.find(g);
                if (it != m_grades.stored.end())
                    stored[std::to_string(g)] = {1, CValues{std::to_string(g), it->second}};
            }
        }

        size_t nRows = 0;
        m_lines.clear();
        m_replaced.clear();
        size_t nAdded = 0, nUpdated = 0;
        for (size_t r = 0; r < m_nBatchRows; ++r) {
            const CPending& row = m_batch[r];
            const std::string& value = row.fields[nKey];
            const std::string key = bRooms ? value : std::to_string(ImportGradeNumber(value));
            if (m_rows.size() == nRows)
                m_rows.emplace_back();
            CValues& values = m_rows[nRows];
            auto it = stored.find(key);
            if (it != stored.end()) {
                const std::string what = (bRooms ? "extension " : "grade ") + key;
                if (!m_bReplace) {
                    m_problems.Add(m_file.strPath, row.nLine, columns[0].pszName,
                                   what + " is in " + strTable + " already (--replace updates it)");
                    continue;
                }
                if (it->second.first > 1) {
                    m_problems.Add(m_file.strPath, row.nLine, columns[0].pszName,
                                   what + " has " + std::to_string(it->second.first) + " rows in " + strTable +
                                       "; --replace cannot tell which one to update");
                    continue;
                }
                values = it->second.second;
                m_replaced.push_back(key);
                ++nUpdated;
            } else {
                SetDefaults(values);
                ++nAdded;
            }
            for (size_t f = 0; f < row.fields.size(); ++f) {
                const size_t c = fieldColumns[f];
                if (c == std::string::npos)
                    continue;
                const std::string& v = row.fields[f];
                const CImportKind kind = columns[c].nKind;
                if (kind == CImportKind::time)
                    values[c] = v.empty() ? std::nullopt : std::optional<std::string>(v);
                else if ((kind == CImportKind::byteValue || kind == CImportKind::flag) && v.empty())
                    values[c] = "0";
                else if ((kind == CImportKind::key && !bRooms) || kind == CImportKind::grade)
                    values[c] = std::to_string(ImportGradeNumber(v));
                else
                    values[c] = v;
            }
            ++nRows;
            m_lines.push_back(row.nLine);
        }
        m_nBatchRows = 0;
        m_nRows = nRows;
        m_result.nAdded += nAdded;
        m_result.nUpdated += nUpdated;
        if (m_problems.Count() > 0) {
            StopWriting();
            return;
        }
        if (m_bWrite)
            Write();
    }

    // Deletes the rows the batch replaces and inserts its rows, m_nBatch a
    // statement.
    void Write()
    {
        const bool bRooms = m_file.table == CImportTable::rooms;
        size_t nFrom = m_lines.empty() ? 0 : m_lines.front(), nTo = m_lines.empty() ? 0 : m_lines.back();
        try {
            // The rows held back go first: a row this batch replaces could be one of them.
            if (!m_replaced.empty() && m_writer.Holds()) {
                nFrom = m_nHeldFrom;
                nTo = m_nHeldTo;
                m_writer.Finish();
            }
            for (size_t start = 0; start < m_replaced.size(); start += kLookupKeys) {
                const size_t end = std::min(m_replaced.size(), start + kLookupKeys);
                if (bRooms) {
                    CStringArray keys;
                    std::string sql = "DELETE FROM [dbo].[phoneRoom] WHERE [Maincode] IN (";
                    for (size_t i = start; i < end; ++i) {
                        sql += i > start ? ", ?" : "?";
                        keys.Add(CString(m_replaced[i]));
                    }
                    m_db.ExecuteSQL((sql + ")").c_str(), keys);
                } else {
                    // Numbers this program formats: the grade column is numeric.
                    std::string sql = "DELETE FROM [dbo].[phoneGrade] WHERE [phoneGrade] IN (";
                    for (size_t i = start; i < end; ++i)
                        sql += (i > start ? ", " : "") + m_replaced[i];
                    m_db.ExecuteSQL((sql + ")").c_str());
                }
                m_bWrote = true;
            }
            for (size_t start = 0; start < m_nRows; start += m_nBatch) {
                const size_t end = std::min(m_nRows, start + m_nBatch);
                // A statement may hold rows of earlier batches: a failure
                // names the lines from the first of them.
                if (!m_writer.Holds())
                    m_nHeldFrom = m_lines[start];
                nFrom = m_nHeldFrom;
                nTo = m_nHeldTo = m_lines[end - 1];
                m_bWrote = true;
                m_writer.Insert(m_file.table, m_rows, start, end, CImportWriter::HeldRows(m_nBatch == 1));
                const size_t before = m_nWrittenInFile / kImportProgressRows;
                m_nWrittenInFile += end - start;
                for (size_t n = before + 1; n <= m_nWrittenInFile / kImportProgressRows; ++n)
                    m_progress << "phonedb: " << m_file.strPath << ": " << n * kImportProgressRows << " rows written"
                               << std::endl;
            }
        } catch (const CDBException& e) {
            WriteFailed(e, nFrom, nTo, m_replaced.empty() ? "INSERT" : "INSERT or DELETE");
        }
    }

    // Sends the rows the writer holds back, at the end of a file.
    void SendHeld()
    {
        if (!m_writer.Holds() || m_problems.Count() > 0 || !m_bInTrans)
            return;
        try {
            m_writer.Finish();
        } catch (const CDBException& e) {
            WriteFailed(e, m_nHeldFrom, m_nHeldTo, "INSERT");
        }
    }

    // A write the database refused, of the rows of lines nFrom-nTo.
    void WriteFailed(const CDBException& e, size_t nFrom, size_t nTo, const char* right)
    {
        if (IsMissingRight(e)) {
            m_problems.AddGeneral(TableProblem(e, right, ImportTableName(m_file.table)));
        } else {
            m_problems.Add(m_file.strPath, nFrom, std::string(),
                           (nTo > nFrom ? "(one of lines " + std::to_string(nFrom) + "-" + std::to_string(nTo) + ") "
                                        : std::string()) +
                               e.m_strError.str());
            m_bWriteFailed = true;
        }
        StopWriting();
        if (m_bLocate)
            throw CLocated();
    }

    // After a problem nothing more is written; what was, is taken back.
    void StopWriting()
    {
        if (m_bInTrans)
            m_strRollback = Rollback();
    }

    CDatabase& m_db;
    bool m_bReplace;
    CImportOptions m_options;
    bool m_bWrite;
    bool m_bCheck;
    size_t m_nBatch;
    bool m_bLocate;
    std::ostream& m_progress;
    CImportWriter m_writer;

    CImportProblems m_problems;
    CImportGrades m_grades;
    long m_nStoredRooms = 0;
    bool m_bInTrans = false;
    bool m_bWrote = false;
    bool m_bWriteFailed = false;
    bool m_bNeedsTwoPasses = false;
    std::string m_strRollback;

    CImportFile m_file;
    CImportReader* m_pReader = nullptr;
    CFileResult m_result;
    std::vector<CFileResult> m_results;
    size_t m_nWrittenInFile = 0;
    std::vector<CPending> m_batch;
    size_t m_nBatchRows = 0;
    std::vector<CValues> m_rows;  // the batch's rows, the first m_nRows of them
    size_t m_nRows = 0;
    std::vector<size_t> m_lines;
    std::vector<std::string> m_replaced;
    size_t m_nHeldFrom = 0, m_nHeldTo = 0;  // the lines of the rows the writer holds back

public:
    const std::string& RollbackNote() const { return m_strRollback; }
};

} // namespace

void ImportFiles(CDatabase& db, const std::vector<CImportFile>& given, bool bReplace, const CImportOptions& options,
                 std::ostream& out, std::ostream& progress)
{
    // Grades first: the rooms may name the grades of the same run.
    std::vector<CImportFile> files = given;
    std::stable_sort(files.begin(), files.end(), [](const CImportFile& a, const CImportFile& b) {
        return a.table == CImportTable::grades && b.table != CImportTable::grades;
    });
    // Each file is read twice, so it must be a file, not a pipe.
    std::vector<std::ifstream> streams;
    for (const CImportFile& f : files) {
        struct stat st {};
        if (stat(f.strPath.c_str(), &st) != 0)
            throw CImportError("cannot read " + f.strPath + ": " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw CImportError("cannot read " + f.strPath +
                               ": not a regular file (import reads a file twice: "
                               "to check it, then to write it)");
        streams.emplace_back(f.strPath, std::ios::binary);
        if (!streams.back())
            throw CImportError("cannot read " + f.strPath + ": " + std::strerror(errno));
    }

    // Into an empty table the files are checked while they are written,
    // in one transaction taken back on any problem. Otherwise every file is
    // checked first, writing nothing, then read again and written.
    std::ostream quiet(nullptr);
    auto single = std::make_unique<CImportRun>(db, bReplace, options, CImportRun::checkAndWrite, kImportBatchRows,
                                               false, progress);
    single->Execute(files, streams);
    std::unique_ptr<CImportRun> pRun = std::move(single);
    if (pRun->NeedsTwoPasses()) {
        pRun.reset();
        {
            CImportRun check(db, bReplace, options, CImportRun::check, kImportBatchRows, false, quiet);
            check.Execute(files, streams);
            if (check.Problems().Count() > 0)
                check.Problems().Throw("nothing was imported");
        }
        pRun = std::make_unique<CImportRun>(db, bReplace, options, CImportRun::write, kImportBatchRows, false,
                                            progress);
        pRun->Execute(files, streams);
    }
    CImportRun& run = *pRun;
    if (run.Commit()) {
        for (size_t i = 0; i < files.size(); ++i) {
            const CImportRun::CFileResult& r = run.Results()[i];
            out << "imported " << files[i].strPath << " into " << ImportTableName(files[i].table) << ": "
                << Plural(r.nAdded, "row added", "rows added") << ", "
                << Plural(r.nUpdated, "row updated", "rows updated");
            for (size_t c = 0; c < r.ignored.size(); ++c)
                out << (c ? ", " : "; column left out: ") << (r.ignored[c].empty() ? "(no name)" : r.ignored[c]);
            out << "\n";
        }
        return;
    }
    const std::string note = run.RollbackNote().empty() ? run.Rollback() : run.RollbackNote();
    if (run.OnlyWriteFailure()) {
        // A statement of many rows says what the database refused, not on
        // which line: the files go in once more a row a statement, in a
        // transaction that is always taken back, to find it.
        CImportRun locate(db, bReplace, options, CImportRun::write, 1, true, quiet);
        locate.Execute(files, streams);
        locate.Rollback();
        if (locate.OnlyWriteFailure())
            locate.Problems().Throw(note);
    }
    run.Problems().Throw(note);
}

void ImportFile(CDatabase& db, CImportTable table, const std::string& strPath, bool bReplace, std::ostream& out,
                std::ostream& progress)
{
    ImportFiles(db, {{table, strPath}}, bReplace, CImportOptions(), out, progress);
}
