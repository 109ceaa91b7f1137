#include "CsvImport.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

namespace {

const std::vector<CImportColumn> kRoomColumns = {
    {"Maincode", CImportKind::key},       {"Room", CImportKind::text},
    {"CheckStatus", CImportKind::flag},   {"GradeStatus", CImportKind::byteValue},
    {"KeyStatus", CImportKind::byteValue}, {"Keyword", CImportKind::text},
    {"DNDStatus", CImportKind::flag},     {"MWStatus", CImportKind::flag},
    {"WakeupStatus", CImportKind::byteValue}, {"WakeupTime", CImportKind::time},
    {"RoomStatus", CImportKind::roomStatus}, {"InRoom", CImportKind::byteValue},
    {"DateTime", CImportKind::time},
};

const std::vector<CImportColumn> kGradeColumns = {
    {"phoneGrade", CImportKind::key},
    {"Description", CImportKind::text},
};

// The room-status codes in the order of the dialog's list.
const char* const kRoomStatusCodes[] = {"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A"};

constexpr size_t kMaxTextCharacters = 255;

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The number of characters of a UTF-8 text, or npos when it is not UTF-8.
size_t Utf8Characters(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n;
        unsigned long cp;
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if (c >= 0xC2 && c < 0xE0) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF5) {
            n = 4;
            cp = c & 0x07;
        } else {
            return std::string::npos;
        }
        if (i + n > text.size())
            return std::string::npos;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::string::npos;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string::npos;
        i += n;
    }
    return count;
}

// A value as it goes into a message: quoted, and cut short when long.
std::string Shown(const std::string& value)
{
    std::string shown;
    size_t characters = 0;
    for (size_t i = 0; i < value.size() && characters < 40; ++characters) {
        size_t n = 1;
        while (i + n < value.size() && (static_cast<unsigned char>(value[i + n]) & 0xC0) == 0x80)
            ++n;
        shown.append(value, i, n);
        i += n;
    }
    std::string out = "\"";
    for (char c : shown) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    out += "\"";
    if (shown.size() < value.size())
        out += "...";
    return out;
}

bool ParseByte(const std::string& value, int& n)
{
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(value);
    return n <= 255;
}

// What is wrong with a value of a column; empty when it is right.
std::string ValueProblem(const CImportColumn& column, const std::string& value)
{
    const size_t characters = Utf8Characters(value);
    if (characters == std::string::npos)
        return "the value is not UTF-8 text";
    int n = 0;
    CImportTime time{};
    switch (column.nKind) {
    case CImportKind::key:
        if (value.empty())
            return "the value is empty; every row needs its " + std::string(column.pszName);
        if (std::strcmp(column.pszName, "phoneGrade") == 0 && !ParseByte(value, n))
            return Shown(value) + " is not a whole number from 0 to 255";
        [[fallthrough]];
    case CImportKind::text:
        if (characters > kMaxTextCharacters)
            return "the text has " + std::to_string(characters) + " characters; at most 255 fit";
        return std::string();
    case CImportKind::byteValue:
        if (!value.empty() && !ParseByte(value, n))
            return Shown(value) + " is not a whole number from 0 to 255";
        return std::string();
    case CImportKind::flag:
        if (!value.empty() && value != "0" && value != "1")
            return Shown(value) + " is not 0 or 1";
        return std::string();
    case CImportKind::roomStatus:
        if (value.empty())
            return std::string();
        for (const char* code : kRoomStatusCodes)
            if (value == code)
                return std::string();
        return Shown(value) + " is not a room-status code (OOO VCI VCP VDI VDP OCI OCP ODI ODP A, in capitals)";
    case CImportKind::time:
        if (!value.empty() && !ParseImportTime(value, time))
            return Shown(value) + " is not a date and time of the form YYYY-MM-DD HH:MM:SS";
        return std::string();
    }
    return std::string();
}

// A place where the file is not valid CSV; reading stops there.
struct CCsvSyntaxError {
    size_t nLine;
    std::string strProblem;
};

// Collects the fields and rows that libcsv reports, with the line each
// row starts on.
class CCsvReader {
public:
    CCsvReader(const std::string& strFile) : m_strFile(strFile)
    {
        if (csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw CImportError(strFile + ": the CSV reader could not start");
        // Blanks belong to the field: RFC 4180 trims nothing.
        csv_set_space_func(&m_parser, [](unsigned char) { return 0; });
    }
    ~CCsvReader() { csv_free(&m_parser); }
    CCsvReader(const CCsvReader&) = delete;
    CCsvReader& operator=(const CCsvReader&) = delete;

    // Reads the whole text, calling onRow(line, fields) for every row.
    template <typename OnRow>
    void Read(const std::string& text, OnRow onRow)
    {
        m_onRow = [&onRow](size_t nLine, std::vector<std::string>& fields) { onRow(nLine, fields); };
        size_t start = 0;
        // A UTF-8 byte-order mark, as some spreadsheets write it, is no part of the header.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            start = 3;
        size_t nLine = 1;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            m_nLine = nLine;
            if (!m_bInRow && text.find_first_not_of("\r\n", start) < end) {
                m_nRowLine = nLine;
                m_bInRow = true;
            }
            const size_t len = end - start;
            if (csv_parse(&m_parser, text.data() + start, len, OnField, OnRowEnd, this) != len)
                throw CCsvSyntaxError{nLine, std::string("not valid CSV: ") + csv_strerror(csv_error(&m_parser)) +
                                                 " (a quote inside a field must be doubled, and the field quoted)"};
            start = end;
            ++nLine;
        }
        if (csv_fini(&m_parser, OnField, OnRowEnd, this) != 0)
            throw CCsvSyntaxError{m_nRowLine, "not valid CSV: a quoted field is not closed by the end of the file"};
    }

private:
    static void OnField(void* pData, size_t nBytes, void* pThis)
    {
        auto* self = static_cast<CCsvReader*>(pThis);
        if (pData)
            self->m_fields.emplace_back(static_cast<const char*>(pData), nBytes);
        else
            self->m_fields.emplace_back();
    }
    static void OnRowEnd(int, void* pThis)
    {
        auto* self = static_cast<CCsvReader*>(pThis);
        self->m_onRow(self->m_nRowLine, self->m_fields);
        self->m_fields.clear();
        self->m_bInRow = false;
    }

    std::string m_strFile;
    csv_parser m_parser{};
    std::vector<std::string> m_fields;
    std::function<void(size_t, std::vector<std::string>&)> m_onRow;
    size_t m_nLine = 1;
    size_t m_nRowLine = 1;
    bool m_bInRow = false;
};

// Gathers problems up to the limit, then throws them as one error.
class CProblems {
public:
    explicit CProblems(const std::string& strFile) : m_strFile(strFile) {}
    void Add(size_t nLine, const std::string& strColumn, const std::string& problem)
    {
        ++m_nCount;
        if (m_nCount > kMaxImportProblems)
            return;
        m_text += m_strFile + ":" + std::to_string(nLine) + ": ";
        if (!strColumn.empty())
            m_text += "column " + strColumn + ": ";
        m_text += problem + "\n";
    }
    bool Full() const { return m_nCount >= kMaxImportProblems; }
    void ThrowIfAny() const
    {
        if (m_nCount == 0)
            return;
        std::string text = m_text;
        if (m_nCount > kMaxImportProblems)
            text += m_strFile + ": " + std::to_string(m_nCount - kMaxImportProblems) + " more problems not shown\n";
        text += "nothing was imported";
        throw CImportError(text);
    }

private:
    std::string m_strFile;
    std::string m_text;
    size_t m_nCount = 0;
};

} // namespace

const char* ImportTableName(CImportTable table)
{
    return table == CImportTable::rooms ? "phoneRoom" : "phoneGrade";
}

const std::vector<CImportColumn>& ImportColumns(CImportTable table)
{
    return table == CImportTable::rooms ? kRoomColumns : kGradeColumns;
}

bool ParseImportTime(const std::string& v, CImportTime& t)
{
    // YYYY-MM-DD HH:MM:SS, digits where the form has them.
    if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != ' ' || v[13] != ':' || v[16] != ':')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (v[i] < '0' || v[i] > '9')
            return false;
    auto number = [&](size_t at, size_t n) { return std::stoi(v.substr(at, n)); };
    t = {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.nYear < 1970 || t.nYear > 3000 || t.nMonth < 1 || t.nMonth > 12 || t.nHour > 23 || t.nMinute > 59 ||
        t.nSecond > 59)
        return false;
    const bool bLeap = (t.nYear % 4 == 0 && t.nYear % 100 != 0) || t.nYear % 400 == 0;
    const int nDays = kDays[t.nMonth - 1] + (t.nMonth == 2 && bLeap ? 1 : 0);
    return t.nDay >= 1 && t.nDay <= nDays;
}

CImportData ParseImportCsv(CImportTable table, const std::string& strFile, const std::string& strText)
{
    const std::vector<CImportColumn>& columns = ImportColumns(table);
    const std::string strTable = ImportTableName(table);
    CImportData data;
    data.nTable = table;
    CProblems problems(strFile);
    bool bHeader = true;
    bool bHeaderGood = false;
    std::unordered_map<std::string, size_t> keyLines;

    CCsvReader reader(strFile);
    try {
    reader.Read(strText, [&](size_t nLine, std::vector<std::string>& fields) {
        if (bHeader) {
            bHeader = false;
            std::vector<bool> seen(columns.size(), false);
            bool bHeaderProblem = false;
            for (size_t f = 0; f < fields.size(); ++f) {
                size_t c = 0;
                while (c < columns.size() && !EqualNoCase(fields[f], columns[c].pszName))
                    ++c;
                if (c == columns.size()) {
                    std::string known;
                    for (const CImportColumn& col : columns)
                        known += (known.empty() ? "" : " ") + std::string(col.pszName);
                    problems.Add(nLine, std::to_string(f + 1),
                                 Shown(fields[f]) + " is not a column of " + strTable + " (its columns: " + known + ")");
                    bHeaderProblem = true;
                } else if (seen[c]) {
                    problems.Add(nLine, columns[c].pszName, "the header names it twice");
                    bHeaderProblem = true;
                } else {
                    seen[c] = true;
                }
                data.columns.push_back(c);
            }
            if (!seen[0])
                problems.Add(nLine, std::string(), std::string("the header has no column ") + columns[0].pszName +
                                                       ", which every row needs");
            // The rows are checked only against a header that is right.
            bHeaderGood = !bHeaderProblem && seen[0];
            for (size_t f = 0; f < data.columns.size(); ++f)
                if (data.columns[f] == 0)
                    data.nKeyField = f;
            return;
        }
        if (!bHeaderGood || problems.Full())
            return;
        if (fields.size() != data.columns.size()) {
            problems.Add(nLine, std::string(),
                         std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                             " where the header names " + std::to_string(data.columns.size()));
            return;
        }
        bool bGood = true;
        for (size_t f = 0; f < fields.size(); ++f) {
            const CImportColumn& column = columns[data.columns[f]];
            std::string problem = ValueProblem(column, fields[f]);
            if (!problem.empty()) {
                problems.Add(nLine, column.pszName, problem);
                bGood = false;
            }
        }
        if (!bGood)
            return;
        std::string key = fields[data.nKeyField];
        if (table == CImportTable::grades)
            key = std::to_string(std::stoi(key));  // "07" and "7" are one grade
        auto [it, inserted] = keyLines.emplace(key, nLine);
        if (!inserted) {
            problems.Add(nLine, columns[0].pszName,
                         (table == CImportTable::rooms ? "extension " : "grade ") + Shown(fields[data.nKeyField]) +
                             " is on line " + std::to_string(it->second) + " already");
            return;
        }
        data.rows.push_back({nLine, std::move(fields)});
    });
    } catch (const CCsvSyntaxError& e) {
        problems.Add(e.nLine, std::string(), e.strProblem);
    }
    if (bHeader)
        problems.Add(1, std::string(), "the file is empty; its first line must name the columns of " + strTable);
    problems.ThrowIfAny();
    return data;
}
