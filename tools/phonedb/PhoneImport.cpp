#include "tools/phonedb/PhoneImport.h"

#include <afx/core/CTime.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CRecordset.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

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

    // Takes a checked value from the file.
    void SetValue(size_t c, const std::string& value)
    {
        if (IsText(c)) {
            m_texts[c] = value;
        } else if (m_columns[c].nKind == CImportKind::time) {
            CImportTime t{};
            if (!ParseImportTime(value, t)) {
                m_times[c] = CTime();
            } else {
                // The wall-clock time as written, in the desk's time zone,
                // as the dialog shows and compares it.
                m_times[c] = CTime(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
            }
        } else {
            m_bytes[c] = static_cast<BYTE>(value.empty() ? 0 : std::stoi(value));
        }
    }
    void CopyFrom(const CImportSet& other)
    {
        m_texts = other.m_texts;
        m_bytes = other.m_bytes;
        m_times = other.m_times;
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

    // The rows are written through a set that reads nothing.
    CImportSet target(&db, table);
    target.m_strFilter = "1 = 0";
    target.Open(CRecordset::snapshot, nullptr, CRecordset::none);
    CImportSet storedRow(&db, table);
    storedRow.m_strFilter = bRooms ? "Maincode = ?" : "phoneGrade = ?";
    storedRow.m_strFilterValues.Add("");
    bool bStoredOpen = false;

    const bool bShowProgress = data.rows.size() > kImportProgressRows;
    size_t nAdded = 0, nUpdated = 0;
    size_t nLine = 0;
    const bool bInTransaction = db.BeginTrans();
    try {
        for (size_t r = 0; r < data.rows.size(); ++r) {
            const CImportData::Row& row = data.rows[r];
            nLine = row.nLine;
            target.AddNew();
            if (replaces[r]) {
                // The stored row's values stay in the columns the file does not name.
                const std::string& key = row.fields[data.nKeyField];
                if (bRooms) {
                    storedRow.m_strFilterValues[0] = key;
                } else {
                    // A number this program formats: the grade column is numeric.
                    storedRow.m_strFilter = "phoneGrade = " + CString(std::to_string(std::stoi(key)));
                    storedRow.m_strFilterValues.RemoveAll();
                }
                if (!bStoredOpen) {
                    storedRow.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
                    bStoredOpen = true;
                } else {
                    storedRow.Requery();
                }
                if (storedRow.IsEOF())
                    throw CImportError(strPath + ":" + std::to_string(nLine) + ": " + key +
                                       " was removed from " + strTable + " while the file was loading");
                target.CopyFrom(storedRow);
                if (bRooms)
                    db.ExecuteSQL("DELETE FROM [dbo].[phoneRoom] WHERE [Maincode] = ?", CStringArray{CString(key)});
                else
                    db.ExecuteSQL(CString("DELETE FROM [dbo].[phoneGrade] WHERE [phoneGrade] = ") +
                                  CString(std::to_string(std::stoi(key))));
            }
            for (size_t f = 0; f < row.fields.size(); ++f)
                target.SetValue(data.columns[f], row.fields[f]);
            target.Update();
            ++(replaces[r] ? nUpdated : nAdded);
            if (bShowProgress && (r + 1) % kImportProgressRows == 0)
                progress << "phonedb: " << (r + 1) << " of " << data.rows.size() << " rows written" << std::endl;
        }
        if (bStoredOpen)
            storedRow.Close();
        target.Close();
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        std::string note = "nothing was imported";
        if (bInTransaction) {
            try {
                db.Rollback();
                note += " (rolled back)";
            } catch (const CDBException& rollback) {
                note = "the rollback failed as well: " + rollback.m_strError.str();
            }
        }
        throw CImportError(strPath + ":" + std::to_string(nLine) + ": " + e.m_strError.str() + "\n" + note);
    } catch (const CImportError&) {
        if (bInTransaction)
            db.Rollback();
        throw;
    }
    out << "imported " << strPath << " into " << strTable << ": " << Plural(nAdded, "row added", "rows added") << ", "
        << Plural(nUpdated, "row updated", "rows updated") << "\n";
}
