// Reading and checking a hotel's rooms or grades from a CSV file (RFC 4180,
// a first line naming the columns), block by block, before or while it is
// written. Files in another encoding than UTF-8 are converted with iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The tables a CSV file can load.
enum class CImportTable { rooms, grades };

// A file that cannot be loaded: each line of the message names the file,
// the line and, where it is about one value, the column.
class CImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a value of a column may be.
enum class CImportKind {
    text,        // up to 255 characters
    key,         // the row's key: an extension (rooms), a grade number (grades); never empty
    byteValue,   // a whole number 0..255, empty for 0
    grade,       // a grade number phoneGrade holds; never empty
    flag,        // 0 or 1, empty for 0
    roomStatus,  // one of the ten room-status codes as the dialog lists them, or empty
    time         // YYYY-MM-DD HH:MM:SS, or empty for none
};

struct CImportColumn {
    const char* pszName;  // as the table names it
    CImportKind nKind;
};

// The table that imports of this kind go to, and its columns in table order.
const char* ImportTableName(CImportTable table);
const std::vector<CImportColumn>& ImportColumns(CImportTable table);

// The most problems one error message lists before it only counts them.
constexpr size_t kMaxImportProblems = 20;

// The problems of one import, over all its files: the first
// kMaxImportProblems with their text, the others counted.
class CImportProblems {
public:
    // nLine 0 is about the file as a whole; strColumn may be empty.
    void Add(const std::string& strFile, size_t nLine, const std::string& strColumn, const std::string& problem);
    // A problem that is not about any file (a right the login lacks).
    void AddGeneral(const std::string& problem);
    size_t Count() const { return m_nCount; }
    // The shown problems in file and line order, one a line, then
    // "N more problems not shown" when some were left out.
    std::string Text() const;
    // Throws CImportError with Text() and strLast as its last line.
    [[noreturn]] void Throw(const std::string& strLast) const;

private:
    struct Shown {
        size_t nFile;
        size_t nLine;
        std::string text;
    };
    std::vector<std::string> m_files;
    std::vector<Shown> m_shown;
    size_t m_nCount = 0;
};

// How a file is read.
struct CImportOptions {
    std::string strEncoding;      // iconv's name of the file's encoding; empty for UTF-8
    char cDelimiter = ',';        // between fields
    bool bIgnoreColumns = false;  // columns the table does not have are left out, not refused
};

// The delimiter an option names: one character (",", ";", "|"), or "tab";
// false when it cannot separate fields (a quote, a line end, a letter or digit).
bool ParseImportDelimiter(const std::string& strValue, char& cDelimiter);
// Whether iconv can convert from the encoding to UTF-8.
bool IsKnownImportEncoding(const std::string& strEncoding);

// The number of times the CSV reader of this thread grew a field's buffer
// (each growth may copy what the field holds so far).
size_t CsvBufferGrowths();

// The grades a room's GradeStatus may name, and for a grades file the
// grades phoneGrade holds with their descriptions.
struct CImportGrades {
    std::map<int, std::string> stored;  // in phoneGrade
    std::set<int> imported;             // from a grades file of the same run
    bool bReplace = false;              // a stored grade in a grades file is replaced
};

// Reads one file, checks its header and every value, that no key is given
// twice, and rooms' grades against CImportGrades. Problems go to the
// CImportProblems given; reading goes on after one so that all are counted,
// but for a file that is not in the encoding it is read in, or whose
// delimiter is not the one it is read with, which gets one line saying so
// and how to read it.
class CImportReader {
public:
    CImportReader(CImportTable table, const std::string& strFile, const CImportOptions& options,
                  CImportProblems& problems, const CImportGrades* pGrades = nullptr);
    ~CImportReader();
    CImportReader(const CImportReader&) = delete;
    CImportReader& operator=(const CImportReader&) = delete;

    // Reads in to its end, calling onRow(nLine, fields) for every row that
    // passed its checks, fields one per header field as in the file
    // (converted to UTF-8). Throws CImportError when in cannot be read.
    using OnRow = std::function<void(size_t nLine, const std::vector<std::string>& fields)>;
    void Read(std::istream& in, const OnRow& onRow);

    // For each field of a line, its column in ImportColumns, or npos for a
    // column left out (--ignore-columns). Known once the header is read.
    const std::vector<size_t>& Columns() const;
    size_t KeyField() const;
    // Whether the header names column c of ImportColumns.
    bool HasColumn(size_t c) const;
    // The header's names that were left out.
    const std::vector<std::string>& IgnoredColumns() const;
    // Whether the header was read and is right, so rows could be checked.
    bool HeaderGood() const;
    // Leaves out the search for keys given twice (for a file checked before).
    void SkipRepeatedKeys();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// The grade number a checked grades key or GradeStatus holds ("07" is 7).
int ImportGradeNumber(const std::string& strValue);

// The checked contents of a small file, all in memory (for tests and the
// fuzzer).
struct CImportData {
    CImportTable nTable = CImportTable::rooms;
    std::vector<size_t> columns;  // for each field of a line, its column in ImportColumns (npos: left out)
    struct Row {
        size_t nLine = 0;                 // where the row starts in the file
        std::vector<std::string> fields;  // as in the file, one per header field
    };
    std::vector<Row> rows;
    size_t nKeyField = 0;  // the field that holds the key column
};

// Parses strText (the file's bytes; strFile names it in messages) with
// CImportReader. Throws CImportError listing the problems found.
CImportData ParseImportCsv(CImportTable table, const std::string& strFile, const std::string& strText,
                           const CImportOptions& options = CImportOptions(), const CImportGrades* pGrades = nullptr);

// A checked time value as its parts; false for an empty value.
struct CImportTime {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};
bool ParseImportTime(const std::string& strValue, CImportTime& time);
