/*
 * Keeps the rows of a result in memory as fixed-size cells, with the bytes of texts stored apart.
 * Reset sets the row layout and must come before the first AppendRow; AddText copies a text and
 * returns a cell value that TextBytes later turns back into a pointer. Rows and texts live in
 * chunks that are added but not moved, so pointers into them hold until the next Reset.
 */
#include <afx/db/private/RowStore.h>
#include <afx/db/private/OdbcCall.h>

#include <algorithm>
#include <cstring>

namespace afxdb {

void RowStore::Reset(size_t nColumns, size_t nLargestText)
{
    const size_t nTextChunkBytes = std::max(kSmallestTextChunk, nLargestText);
    // The first chunks stay for the next result of the same shape, so that
    // a set run again and again (one extension at a time) allocates nothing.
    const bool bSameShape = nColumns == m_nColumns && nTextChunkBytes == m_nTextChunkBytes;
    m_nColumns = nColumns;
    // One bit per column, rounded up to whole words: 70 columns take 2 null words, making a row of
    // 72 words.
    m_nNullWords = (nColumns + 63) / 64;
    m_nRowWords = m_nNullWords + nColumns;
    m_nRows = 0;
    m_rowChunks.resize(bSameShape && !m_rowChunks.empty() ? 1 : 0);
    m_textChunks.resize(bSameShape && !m_textChunks.empty() ? 1 : 0);
    // A text never spans two chunks, so each chunk holds the largest one.
    m_nTextChunkBytes = nTextChunkBytes;
    m_nTextChunk = 0;
    m_nTextUsed = 0;
}

size_t RowStore::AppendRow()
{
    // The second condition is false when Reset kept the first chunk, which is then filled again.
    if (m_nRows % kRowsPerChunk == 0 && m_nRows / kRowsPerChunk == m_rowChunks.size())
        m_rowChunks.emplace_back(new Word[kRowsPerChunk * m_nRowWords]);
    Word* row = m_rowChunks[m_nRows / kRowsPerChunk].get() + (m_nRows % kRowsPerChunk) * m_nRowWords;
    // new leaves the words unset, so a row starts with all its null bits on and its values at 0.
    for (size_t w = 0; w < m_nNullWords; ++w)
        row[w].nulls = ~std::uint64_t{0};
    for (size_t c = 0; c < m_nColumns; ++c)
        row[m_nNullWords + c].value = 0;
    return m_nRows++;
}

std::int64_t RowStore::AddText(const char* p, size_t n)
{
    if (n == 0)
        return MakeText(0, 0);
    if (m_textChunks.empty()) {
        m_textChunks.emplace_back(new char[m_nTextChunkBytes]);
        m_nTextChunk = 0;
        m_nTextUsed = 0;
    } else if (m_nTextUsed + n > m_nTextChunkBytes) {
        // n must not exceed the nLargestText given to Reset. With chunks of 1000 bytes and 900
        // used, a text of 200 leaves the last 100 unused and starts at offset 1000, which
        // TextBytes resolves to chunk 1, byte 0.
        if (++m_nTextChunk == m_textChunks.size())
            m_textChunks.emplace_back(new char[m_nTextChunkBytes]);
        m_nTextUsed = 0;
    }
    const std::uint64_t offset = m_nTextChunk * m_nTextChunkBytes + m_nTextUsed;
    if (offset + n > 0xFFFFFFFFu)
        ThrowLayerError("HY001", "The texts of the result take more than 4 GB");
    std::memcpy(m_textChunks[m_nTextChunk].get() + m_nTextUsed, p, n);
    m_nTextUsed += n;
    return MakeText(offset, static_cast<std::int32_t>(n));
}

const char* RowStore::TextBytes(std::int64_t cell) const
{
    if (TextLength(cell) <= 0)
        return "";
    const std::uint64_t offset = static_cast<std::uint64_t>(cell) >> 32;
    return m_textChunks[offset / m_nTextChunkBytes].get() + offset % m_nTextChunkBytes;
}

} // namespace afxdb
