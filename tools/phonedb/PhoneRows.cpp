#include "PhoneRows.h"

#include <afx/db/CDatabase.h>

#include <schema/PhoneTables.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace schema = tolvane::schema;

namespace {

// Rows read per query: each block is the rows after the last key seen, so
// memory does not grow with the table (several drivers hold a whole result
// in memory).
constexpr int kRowsBlock = 5000;
// Output is gathered into blocks of about this size before it is written.
constexpr size_t kOutputBlock = 1 << 20;
// Characters a listed text may hold: the widest text column of the tables.
constexpr int kTextChars = 255;

// One listed column: its heading, the expression that selects it, and
// whether it holds a number (right-aligned in a table). A derived column is
// not selected: its text is made from the selected column nFrom.
struct CListColumn {
    std::string strHeader;
    std::string strSelect;  // empty for a derived column
    bool bNumber = false;
    int nFrom = -1;                           // derived: the selected column it is made from
    const char* (*pfnDerive)(int) = nullptr;  // derived: the text for that column's number
    bool bTableOnly = false;                  // shown only in the table format
};

// What a listing reads: its columns (the first selected one is the key, a
// whole number), its FROM text and the key's qualified name.
struct CListing {
    std::vector<CListColumn> columns;
    std::string strFrom;
    std::string strKey;
};

bool IsNumber(schema::ColumnType type)
{
    return type == schema::ColumnType::byteValue || type == schema::ColumnType::integer ||
           type == schema::ColumnType::serial;
}

// The table's columns as the listing's, selected as prefix.name.
void AddTableColumns(CListing& listing, const schema::Table& table, const std::string& prefix)
{
    for (size_t i = 0; i < table.nColumns; ++i) {
        const schema::Column& column = table.pColumns[i];
        listing.columns.push_back({column.pszName, prefix + "[" + column.pszName + "]", IsNumber(column.type)});
    }
}

// The command's name after its code, in the table format.
void AddCommandName(CListing& listing)
{
    const auto at = std::find_if(listing.columns.begin(), listing.columns.end(), [](const CListColumn& c) {
        return c.strHeader == schema::phoneCtrl::kCommand.pszName;
    });
    const int nFrom = static_cast<int>(at - listing.columns.begin());
    listing.columns.insert(at + 1, {"name", "", false, nFrom, &schema::CommandName, true});
}

CListing QueueListing(CRowsSource source)
{
    CListing listing;
    if (source == CRowsSource::archive) {
        AddTableColumns(listing, schema::phoneCtrlArchive::kTable, "");
        listing.strFrom = schema::phoneCtrlArchive::kSqlName;
        listing.strKey = "[serialNo]";
    } else if (source == CRowsSource::queue) {
        AddTableColumns(listing, schema::phoneCtrl::kTable, "");
        listing.strFrom = schema::phoneCtrl::kSqlName;
        listing.strKey = "[serialNo]";
    } else {
        AddTableColumns(listing, schema::phoneCtrl::kTable, "q.");
        listing.columns.push_back({schema::phoneCtrlAudit::kDbLogin.pszName,
                                   std::string("a.[") + schema::phoneCtrlAudit::kDbLogin.pszName + "]", false});
        listing.columns.push_back({schema::phoneCtrlAudit::kInsertedAt.pszName,
                                   std::string("a.[") + schema::phoneCtrlAudit::kInsertedAt.pszName + "]", false});
        listing.strFrom = std::string(schema::phoneCtrl::kSqlName) + " q LEFT JOIN " +
                          schema::phoneCtrlAudit::kSqlName + " a ON a.[serialNo] = q.[serialNo]";
        listing.strKey = "q.[serialNo]";
    }
    AddCommandName(listing);
    return listing;
}

CListing ChargeListing()
{
    CListing listing;
    AddTableColumns(listing, schema::phoneCharge::kTable, "");
    listing.strFrom = schema::phoneCharge::kSqlName;
    listing.strKey = std::string("[") + schema::phoneCharge::kChargeNo.pszName + "]";
    return listing;
}

// Text a tsv cell writes for a byte, or nullptr for the byte itself: a
// tab, line end or backslash inside a text is escaped so that each row
// stays one line.
const char* TsvEscape(char c)
{
    return c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
}

void AppendEscaped(std::string& out, std::string_view text)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Bytes above the backslash, and printable ones below it, pass at once.
        if (static_cast<unsigned char>(c) > '\\' || (c != '\\' && c >= ' '))
            continue;
        if (const char* escape = TsvEscape(c)) {
            out.append(text.data() + start, i - start);
            out += escape;
            start = i + 1;
        }
    }
    out.append(text.data() + start, text.size() - start);
}

void AppendCsv(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text.data(), text.size());
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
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

// Writes a listing: reads it block by block and formats each row straight
// from the fetched values into a large output buffer. A table's column
// widths are taken from the header and the first block; a longer text later
// on pushes its line out rather than being cut.
class CListWriter {
public:
    CListWriter(const CListing& listing, const CRowsOptions& options, std::ostream& out)
        : m_listing(listing), m_options(options), m_out(out)
    {
        for (const CListColumn& column : listing.columns)
            if (!column.strSelect.empty())
                m_select.push_back(&column);
        for (const CListColumn& column : listing.columns)
            if (!column.bTableOnly || options.nFormat == CRowsOptions::table) {
                m_shown.push_back(&column);
                m_shownAt.push_back(
                    SelectedIndex(column.pfnDerive ? listing.columns[static_cast<size_t>(column.nFrom)] : column));
            }
        m_buffer.reserve(kOutputBlock + 65536);
    }

    void Run(CDatabase& db)
    {
        const bool bTable = m_options.nFormat == CRowsOptions::table;
        size_t nRead = 0;
        if (bTable) {
            // The first block is held to measure the columns.
            std::vector<std::vector<std::string>> first;
            nRead = ReadBlock(db, m_options.nSince,
                              [&](const CDatabase::CRowBlock& block, size_t r) { first.push_back(Cells(block, r)); });
            m_widths.assign(m_shown.size(), 0);
            if (m_options.bHeader)
                FitWidths(Header());
            for (const auto& cells : first)
                FitWidths(cells);
            if (m_options.bHeader)
                WriteLine(Header());
            for (const auto& cells : first)
                WriteLine(cells);
        } else {
            if (m_options.bHeader)
                WriteLine(Header());
            nRead = ReadBlock(db, m_options.nSince,
                              [&](const CDatabase::CRowBlock& block, size_t r) { WriteRow(block, r); });
        }
        while (nRead == static_cast<size_t>(kRowsBlock)) {
            nRead = ReadBlock(db, m_nLastKey, [&](const CDatabase::CRowBlock& block, size_t r) {
                if (bTable)
                    WriteLine(Cells(block, r));
                else
                    WriteRow(block, r);
            });
        }
        Flush();
    }

private:
    // Hands each of up to kRowsBlock rows after key nAfter (all rows when
    // nAfter < 0) to onRow; returns how many there were and keeps the last
    // key read.
    template <class OnRow> size_t ReadBlock(CDatabase& db, long long nAfter, OnRow onRow)
    {
        // nAfter is a number this program formats, never outside text.
        std::string sql = "SELECT ";
        for (size_t c = 0; c < m_select.size(); ++c)
            sql += (c ? ", " : "") + m_select[c]->strSelect;
        sql += " FROM " + m_listing.strFrom;
        if (nAfter >= 0)
            sql += " WHERE " + m_listing.strKey + " > " + std::to_string(nAfter);
        sql += " ORDER BY " + m_listing.strKey + " LIMIT " + std::to_string(kRowsBlock);

        size_t nRows = 0;
        db.ReadSQLRows(sql.c_str(), kTextChars, [&](const CDatabase::CRowBlock& block) {
            for (size_t r = 0; r < block.GetRowCount(); ++r)
                onRow(block, r);
            nRows += block.GetRowCount();
            if (nRows == static_cast<size_t>(kRowsBlock))
                m_nLastKey = Key(Text(block, block.GetRowCount() - 1, 0));
        });
        return nRows;
    }

    static std::string_view Text(const CDatabase::CRowBlock& block, size_t nRow, size_t nColumn)
    {
        size_t nBytes = 0;
        const char* p = block.GetText(nRow, nColumn, nBytes);
        return std::string_view(p, nBytes);
    }

    // The key column's number.
    static long long Key(std::string_view text)
    {
        long long n = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size())
            throw std::runtime_error("the listing's key \"" + std::string(text) + "\" is not a whole number");
        return n;
    }

    size_t SelectedIndex(const CListColumn& column) const
    {
        return static_cast<size_t>(std::find(m_select.begin(), m_select.end(), &column) - m_select.begin());
    }

    std::vector<std::string> Header() const
    {
        std::vector<std::string> cells;
        for (const CListColumn* pColumn : m_shown)
            cells.push_back(pColumn->strHeader);
        return cells;
    }

    // A shown column's text in a fetched row.
    std::string Value(size_t nShown, const CDatabase::CRowBlock& block, size_t nRow) const
    {
        const std::string_view selected = Text(block, nRow, m_shownAt[nShown]);
        const CListColumn& column = *m_shown[nShown];
        if (column.pfnDerive)
            return selected.empty() ? std::string() : column.pfnDerive(std::atoi(std::string(selected).c_str()));
        return std::string(selected);
    }

    // A row's shown cells, escaped as the table shows them.
    std::vector<std::string> Cells(const CDatabase::CRowBlock& block, size_t nRow) const
    {
        std::vector<std::string> cells;
        for (size_t c = 0; c < m_shown.size(); ++c) {
            std::string cell;
            AppendEscaped(cell, Value(c, block, nRow));
            cells.push_back(std::move(cell));
        }
        return cells;
    }

    void FitWidths(const std::vector<std::string>& cells)
    {
        for (size_t c = 0; c < cells.size(); ++c)
            m_widths[c] = std::max(m_widths[c], DisplayWidth(cells[c]));
    }

    // A row in tsv or csv, formatted from the fetched values with nothing
    // made on the way.
    void WriteRow(const CDatabase::CRowBlock& block, size_t nRow)
    {
        const bool bCsv = m_options.nFormat == CRowsOptions::csv;
        for (size_t c = 0; c < m_shown.size(); ++c) {
            if (c)
                m_buffer += bCsv ? ',' : '\t';
            const std::string_view text = Text(block, nRow, m_shownAt[c]);
            if (bCsv)
                AppendCsv(m_buffer, text);
            else
                AppendEscaped(m_buffer, text);
        }
        m_buffer += bCsv ? "\r\n" : "\n";
        if (m_buffer.size() >= kOutputBlock)
            Flush();
    }

    // A header line in any format, or a row of the table.
    void WriteLine(const std::vector<std::string>& cells)
    {
        const size_t nStart = m_buffer.size();
        for (size_t c = 0; c < cells.size(); ++c) {
            switch (m_options.nFormat) {
            case CRowsOptions::tsv:
                if (c)
                    m_buffer += '\t';
                m_buffer += cells[c];
                break;
            case CRowsOptions::csv:
                if (c)
                    m_buffer += ',';
                AppendCsv(m_buffer, cells[c]);
                break;
            case CRowsOptions::table: {
                if (c)
                    m_buffer += "  ";
                const size_t width = DisplayWidth(cells[c]);
                const size_t pad = m_widths[c] > width ? m_widths[c] - width : 0;
                if (m_shown[c]->bNumber)
                    m_buffer.append(pad, ' ').append(cells[c]);
                else
                    m_buffer.append(cells[c]).append(pad, ' ');
                break;
            }
            }
        }
        if (m_options.nFormat == CRowsOptions::table)
            while (m_buffer.size() > nStart && m_buffer.back() == ' ')
                m_buffer.pop_back();
        m_buffer += m_options.nFormat == CRowsOptions::csv ? "\r\n" : "\n";
        if (m_buffer.size() >= kOutputBlock)
            Flush();
    }

    void Flush()
    {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

    const CListing& m_listing;
    const CRowsOptions& m_options;
    std::ostream& m_out;
    std::vector<const CListColumn*> m_select;  // in the order selected
    std::vector<const CListColumn*> m_shown;   // in the order shown
    std::vector<size_t> m_shownAt;             // for each shown column, the selected value it shows
    std::vector<size_t> m_widths;
    std::string m_buffer;
    long long m_nLastKey = -1;
};

}  // namespace

void PrintCtrlRows(CDatabase& db, CRowsSource source, const CRowsOptions& options, std::ostream& out)
{
    const CListing listing = QueueListing(source);
    CListWriter(listing, options, out).Run(db);
}

void PrintCharges(CDatabase& db, const CRowsOptions& options, std::ostream& out)
{
    const CListing listing = ChargeListing();
    CListWriter(listing, options, out).Run(db);
}
