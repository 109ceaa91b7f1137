#include "PhoneImport.h"

#include <afx/core/CTime.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <optional>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

// Rows per INSERT statement: few round trips to a server, and far below
// every engine's limit on parameters (13 a row).
constexpr size_t kImportBatchRows = 200;

// One row of phoneRoom or phoneGrade, every column bound, in table order.
// Texts, bytes and times each live in an array indexed by column.
class CImportSet : public CRecordset {
public:
    CImportSet(CDatabase* pDatabase, CImportTable table)
        : CRecordset(pDatabase), m_table(table), m_columns(ImportColumns(table))
    {
        m_texts.resize(m_columns.size());
        m_bytes.resize(m_columns.size(), 0);
        m_times.resize(m_columns.size());
        m_nFields = static_cast<UINT>(m_columns.size());
        m_nDefaultType = snapshot;
    }
    CString GetDefaultSQL() override
    {
        return m_table == CImportTable::rooms ? "[dbo].[phoneRoom]" : "[dbo].[phoneGrade]";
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
        return kind == CImportKind::text || kind == CImportKind::roomStatus ||
               (kind == CImportKind::key && m_table == CImportTable::rooms);
    }

    CImportTable m_table;
    const std::vector<CImportColumn>& m_columns;
    std::vector<CString> m_texts;
    std::vector<BYTE> m_bytes;
    std::vector<CTime> m_times;
};

// How many rows of the table hold each key.
class CKeyCountSet : public CRecordset {
public:
    CKeyCountSet(CDatabase* pDatabase, bool bTextKey) : CRecordset(pDatabase), m_bTextKey(bTextKey)
    {
        m_nFields = 2;
        m_nDefaultType = forwardOnly;
    }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        if (m_bTextKey)
            RFX_Text(pFX, "[key]", m_key);
        else
            RFX_Long(pFX, "[key]", m_nKey);
        RFX_Long(pFX, "[n]", m_n);
    }
    bool m_bTextKey;
    CString m_key;
    long m_nKey = 0;
    long m_n = 0;
};

std::unordered_map<std::string, long> StoredKeys(CDatabase& db, CImportTable table)
{
    const bool bRooms = table == CImportTable::rooms;
    CKeyCountSet set(&db, bRooms);
    set.Open(CRecordset::forwardOnly,
             bRooms ? "SELECT [Maincode], COUNT(*) FROM [dbo].[phoneRoom] GROUP BY [Maincode]"
                    : "SELECT [phoneGrade], COUNT(*) FROM [dbo].[phoneGrade] GROUP BY [phoneGrade]",
             CRecordset::readOnly);
    std::unordered_map<std::string, long> keys;
    for (; !set.IsEOF(); set.MoveNext())
        keys[bRooms ? set.m_key.str() : std::to_string(set.m_nKey)] = set.m_n;
    set.Close();
    return keys;
}

std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        throw CImportError("cannot read " + strPath + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw CImportError("cannot read " + strPath + ": " + std::strerror(errno));
    return text.str();
}

std::string Plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}


// Ends the import's transaction after a failure and says what became of it.
std::string RollbackNote(CDatabase& db)
{
    try {
        db.Rollback();
        return "nothing was imported (rolled back)";
    } catch (const CDBException& e) {
        return "nothing was imported; the rollback failed as well: " + e.m_strError.str();
    }
}

// Writes the checked rows in one transaction: new rows as they are in the
// file, with the defaults of the columns it leaves out; replaced rows with
// the stored values in the columns it leaves out, the stored row deleted
// first. Rows go in batches of one INSERT each. Every value is bound as a
// text parameter, which the engines convert to the column's type; only a
// missing time is written as NULL.
class CImportWriter {
public:
    CImportWriter(CDatabase& db, CImportTable table, const CImportData& data, const std::vector<bool>& replaces,
                  const std::string& strPath)
        : m_db(db), m_table(table), m_data(data), m_replaces(replaces), m_strPath(strPath),
          m_columns(ImportColumns(table)), m_stored(&db, table)
    {
        m_stored.m_strFilter = table == CImportTable::rooms ? "Maincode = ?" : "phoneGrade = ?";
        m_stored.m_strFilterValues.Add("");
    }
    ~CImportWriter()
    {
        if (m_stored.IsOpen())
            m_stored.Close();
    }

    // Writes every row, nBatch rows a statement, in a transaction it begins
    // and, when all went in and bCommit says so, commits. Throws
    // CDBException (with FailedFrom and FailedTo naming the lines) and
    // leaves the transaction open.
    template <typename OnProgress>
    void WriteAll(size_t nBatch, bool bCommit, OnProgress onProgress)
    {
        m_nAdded = m_nUpdated = 0;
        m_db.BeginTrans();
        const size_t nRows = m_data.rows.size();
        for (size_t start = 0; start < nRows; start += nBatch) {
            const size_t end = std::min(nRows, start + nBatch);
            m_nFailedFrom = m_data.rows[start].nLine;
            m_nFailedTo = m_data.rows[end - 1].nLine;
            WriteBatch(start, end);
            const size_t before = start / kImportProgressRows, after = end / kImportProgressRows;
            for (size_t n = before + 1; n <= after; ++n)
                onProgress(n * kImportProgressRows);
        }
        if (bCommit)
            m_db.CommitTrans();
    }

    size_t FailedFrom() const { return m_nFailedFrom; }
    size_t FailedTo() const { return m_nFailedTo; }
    size_t Added() const { return m_nAdded; }
    size_t Updated() const { return m_nUpdated; }

private:
    // One row's values in table order; nullopt is NULL.
    using CValues = std::vector<std::optional<std::string>>;

    CValues Defaults() const
    {
        CValues values;
        for (const CImportColumn& c : m_columns) {
            switch (c.nKind) {
            case CImportKind::byteValue:
            case CImportKind::flag: values.emplace_back("0"); break;
            case CImportKind::time: values.emplace_back(std::nullopt); break;
            default: values.emplace_back(""); break;
            }
        }
        return values;
    }

    // The stored row of a key, as text values.
    CValues Stored(const std::string& key)
    {
        if (m_table == CImportTable::rooms) {
            m_stored.m_strFilterValues[0] = key;
        } else {
            // A number this program formats: the grade column is numeric.
            m_stored.m_strFilter = "phoneGrade = " + CString(std::to_string(std::stoi(key)));
            m_stored.m_strFilterValues.RemoveAll();
        }
        if (m_stored.IsOpen())
            m_stored.Requery();
        else
            m_stored.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
        if (m_stored.IsEOF())
            throw CImportError(m_strPath + ":" + std::to_string(m_nFailedFrom) + ": " + key + " was removed from " +
                               ImportTableName(m_table) + " while the file was loading");
        CValues values;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (m_stored.IsText(c))
                values.emplace_back(m_stored.m_texts[c].str());
            else if (m_columns[c].nKind == CImportKind::time)
                values.emplace_back(m_stored.m_times[c].HasValue()
                                        ? std::optional<std::string>(m_stored.m_times[c].Format("%Y-%m-%d %H:%M:%S").str())
                                        : std::nullopt);
            else
                values.emplace_back(std::to_string(m_stored.m_bytes[c]));
        }
        return values;
    }

    void WriteBatch(size_t start, size_t end)
    {
        const bool bRooms = m_table == CImportTable::rooms;
        std::string sql = std::string("INSERT INTO [dbo].[") + ImportTableName(m_table) + "] (";
        for (size_t c = 0; c < m_columns.size(); ++c)
            sql += (c ? ", [" : "[") + std::string(m_columns[c].pszName) + "]";
        sql += ") VALUES ";
        CStringArray params;
        for (size_t r = start; r < end; ++r) {
            const CImportData::Row& row = m_data.rows[r];
            const std::string& key = row.fields[m_data.nKeyField];
            CValues values;
            if (m_replaces[r]) {
                values = Stored(key);
                if (bRooms)
                    m_db.ExecuteSQL("DELETE FROM [dbo].[phoneRoom] WHERE [Maincode] = ?", CStringArray{CString(key)});
                else
                    m_db.ExecuteSQL(CString("DELETE FROM [dbo].[phoneGrade] WHERE [phoneGrade] = ") +
                                    CString(std::to_string(std::stoi(key))));
                ++m_nUpdated;
            } else {
                values = Defaults();
                ++m_nAdded;
            }
            for (size_t f = 0; f < row.fields.size(); ++f) {
                const size_t c = m_data.columns[f];
                const std::string& v = row.fields[f];
                const CImportKind kind = m_columns[c].nKind;
                if (kind == CImportKind::time)
                    values[c] = v.empty() ? std::nullopt : std::optional<std::string>(v);
                else if ((kind == CImportKind::byteValue || kind == CImportKind::flag) && v.empty())
                    values[c] = "0";
                else if (kind == CImportKind::key && !bRooms)
                    values[c] = std::to_string(std::stoi(v));
                else
                    values[c] = v;
            }
            sql += r > start ? ", (" : "(";
            for (size_t c = 0; c < values.size(); ++c) {
                sql += c ? ", " : "";
                if (values[c]) {
                    sql += "?";
                    params.Add(CString(*values[c]));
                } else {
                    sql += "NULL";
                }
            }
            sql += ")";
        }
        m_db.ExecuteSQL(sql.c_str(), params);
    }

    CDatabase& m_db;
    CImportTable m_table;
    const CImportData& m_data;
    const std::vector<bool>& m_replaces;
    std::string m_strPath;
    const std::vector<CImportColumn>& m_columns;
    CImportSet m_stored;
    size_t m_nFailedFrom = 0, m_nFailedTo = 0;
    size_t m_nAdded = 0, m_nUpdated = 0;
};
} // namespace

void ImportFile(CDatabase& db, CImportTable table, const std::string& strPath, bool bReplace, std::ostream& out,
                std::ostream& progress)
{
    const bool bRooms = table == CImportTable::rooms;
    const std::string strTable = ImportTableName(table);
    const CImportData data = ParseImportCsv(table, strPath, ReadWholeFile(strPath));

    // Against what the table holds: a key that is there is refused, or
    // replaced where it stands on exactly one row.
    const std::unordered_map<std::string, long> stored = StoredKeys(db, table);
    std::vector<bool> replaces(data.rows.size(), false);
    std::string problems;
    size_t nProblems = 0;
    for (size_t r = 0; r < data.rows.size(); ++r) {
        std::string key = data.rows[r].fields[data.nKeyField];
        if (!bRooms)
            key = std::to_string(std::stoi(key));
        auto it = stored.find(key);
        if (it == stored.end())
            continue;
        std::string problem;
        const std::string what = (bRooms ? "extension " : "grade ") + key;
        if (!bReplace)
            problem = what + " is in " + strTable + " already (--replace updates it)";
        else if (it->second > 1)
            problem = what + " has " + std::to_string(it->second) + " rows in " + strTable +
                      "; --replace cannot tell which one to update";
        if (!problem.empty()) {
            if (++nProblems <= kMaxImportProblems)
                problems += strPath + ":" + std::to_string(data.rows[r].nLine) + ": column " +
                            ImportColumns(table)[0].pszName + ": " + problem + "\n";
            continue;
        }
        replaces[r] = true;
    }
    if (nProblems > 0) {
        if (nProblems > kMaxImportProblems)
            problems += strPath + ": " + std::to_string(nProblems - kMaxImportProblems) + " more problems not shown\n";
        throw CImportError(problems + "nothing was imported");
    }

    CImportWriter writer(db, table, data, replaces, strPath);
    const bool bShowProgress = data.rows.size() > kImportProgressRows;
    auto onProgress = [&](size_t nDone) {
        if (bShowProgress)
            progress << "phonedb: " << nDone << " of " << data.rows.size() << " rows written" << std::endl;
    };
    try {
        writer.WriteAll(kImportBatchRows, true, onProgress);
    } catch (const CDBException& batchError) {
        // A statement of many rows says what the database refused, not on
        // which line: the rows go in once more one by one, in a transaction
        // that is always taken back, to find it.
        std::string note = RollbackNote(db);
        size_t nFirst = writer.FailedFrom(), nLast = writer.FailedTo();
        std::string where = std::to_string(nFirst) + (nLast > nFirst ? "-" + std::to_string(nLast) : "");
        std::string text = batchError.m_strError.str();
        try {
            writer.WriteAll(1, false, [](size_t) {});
        } catch (const CDBException& rowError) {
            where = std::to_string(writer.FailedFrom());
            text = rowError.m_strError.str();
        } catch (const CImportError&) {
        }
        RollbackNote(db);
        throw CImportError(strPath + ":" + where + ": " + text + "\n" + note);
    } catch (const CImportError& e) {
        throw CImportError(std::string(e.what()) + "\n" + RollbackNote(db));
    }
    const size_t nAdded = writer.Added(), nUpdated = writer.Updated();
    out << "imported " << strPath << " into " << strTable << ": " << Plural(nAdded, "row added", "rows added") << ", "
        << Plural(nUpdated, "row updated", "rows updated") << "\n";
}
