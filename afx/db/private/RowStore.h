// Internal to libafx: the rows a record set has fetched.
//
// A row is a word of NULL marks per 64 columns followed by one 8-byte cell
// per column. A number cell holds the number, a date cell the converted
// time, a text cell where the text's bytes are (an offset into the store's
// text) and how many there are. Rows and texts live in fixed-size chunks
// that never move once made, so a growing result is never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace afxdb {

class RowStore {
public:
    // Marks in a text cell's length for a text that was not kept.
    static constexpr std::int32_t kTooLong = -1;     // longer than the fetch buffer
    static constexpr std::int32_t kTooManyChars = -2; // more characters than the field's limit

    // Forgets every row. nLargestText is the most bytes one text can have.
    void Reset(size_t nColumns, size_t nLargestText);
    size_t Rows() const { return m_nRows; }
    size_t Columns() const { return m_nColumns; }

    // A new row, every column NULL; returns its index.
    size_t AppendRow();
    // Inline: the fetch and every move ask these once per column of a row.
    void SetNull(size_t nRow, size_t nColumn, bool bNull)
    {
        std::uint64_t& word = Words(nRow)[nColumn / 64].nulls;
        const std::uint64_t bit = std::uint64_t{1} << (nColumn % 64);
        word = bNull ? (word | bit) : (word & ~bit);
    }
    bool IsNull(size_t nRow, size_t nColumn) const
    {
        return (const_cast<RowStore*>(this)->Words(nRow)[nColumn / 64].nulls >> (nColumn % 64)) & 1;
    }
    std::int64_t& Cell(size_t nRow, size_t nColumn) { return Words(nRow)[m_nNullWords + nColumn].value; }
    std::int64_t Cell(size_t nRow, size_t nColumn) const
    {
        return const_cast<RowStore*>(this)->Words(nRow)[m_nNullWords + nColumn].value;
    }

    // Keeps n bytes of text and gives the cell value that finds them again.
    std::int64_t AddText(const char* p, size_t n);
    // A cell value for a text that was not kept (kTooLong, kTooManyChars).
    static std::int64_t Unkept(std::int32_t nMark) { return MakeText(0, nMark); }
    static std::int32_t TextLength(std::int64_t cell) { return static_cast<std::int32_t>(cell & 0xFFFFFFFF); }
    const char* TextBytes(std::int64_t cell) const;

private:
    union Word {
        std::uint64_t nulls;
        std::int64_t value;
    };
    static std::int64_t MakeText(std::uint64_t nOffset, std::int32_t nLength)
    {
        return static_cast<std::int64_t>((nOffset << 32) | static_cast<std::uint32_t>(nLength));
    }
    Word* Words(size_t nRow)
    {
        return m_rowChunks[nRow / kRowsPerChunk].get() + (nRow % kRowsPerChunk) * m_nRowWords;
    }

    static constexpr size_t kRowsPerChunk = 1024;
    static constexpr size_t kSmallestTextChunk = 64 * 1024;
    size_t m_nColumns = 0;
    size_t m_nNullWords = 0;
    size_t m_nRowWords = 0;
    size_t m_nRows = 0;
    std::vector<std::unique_ptr<Word[]>> m_rowChunks;
    size_t m_nTextChunkBytes = kSmallestTextChunk;
    std::vector<std::unique_ptr<char[]>> m_textChunks;
    size_t m_nTextChunk = 0; // the text chunk being filled
    size_t m_nTextUsed = 0;  // bytes used in it
};

} // namespace afxdb
