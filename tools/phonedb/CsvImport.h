// Reading and checking a hotel's rooms or grades from a CSV file (RFC 4180,
// UTF-8, a first line naming the columns) before anything is written.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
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
    key,         // the row's key: text of 1 to 255 characters (rooms), a byte (grades)
    byteValue,   // a whole number 0..255, empty for 0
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

// The checked contents of a file.
struct CImportData {
    CImportTable nTable = CImportTable::rooms;
    std::vector<size_t> columns;  // for each field of a line, its column in ImportColumns
    struct Row {
        size_t nLine = 0;                 // where the row starts in the file
        std::vector<std::string> fields;  // as in the file, one per header field
    };
    std::vector<Row> rows;
    size_t nKeyField = 0;  // the field that holds the key column
};

// The most problems one error message lists before it stops counting.
constexpr size_t kMaxImportProblems = 20;

// Parses strText (the file's bytes; strFile names it in messages) and checks
// the header and every value, and that no key is given twice. Throws
// CImportError listing the problems found.
CImportData ParseImportCsv(CImportTable table, const std::string& strFile, const std::string& strText);

// A checked time value as its parts; false for an empty value.
struct CImportTime {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};
bool ParseImportTime(const std::string& strValue, CImportTime& time);
