// The sort keys of a sorted list's texts: one key per text, made once when
// the text is added, all of them in one contiguous arena. Two texts compare
// as their keys do, byte by byte, which is how the user's collation (the
// locale's LC_ALL, LC_COLLATE or LANG, letter case ignored) orders them.
//
// Under a language's collation the key is the collator's own sort key, so
// that it orders texts exactly as comparing them with that collator does.
// Under the C locale texts compare by their UTF-16 code units with each
// character case-folded, and the key is those units, high byte first. The
// empty text sorts before every other.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CCollationKeys {
public:
    CCollationKeys();
    ~CCollationKeys();
    CCollationKeys(const CCollationKeys&) = delete;
    CCollationKeys& operator=(const CCollationKeys&) = delete;

    // Adds the key of the next text (index size()).
    void Add(const QString& text);
    size_t size() const { return m_ends.size(); }
    // Whether text a sorts strictly before text b.
    bool Less(size_t a, size_t b) const;
    void Clear();
    // Keeps the keys of the given texts, in that order: text i of the new
    // set is text kept[i] of the old one.
    void Keep(const std::vector<int>& kept);

private:
    struct CCollator;
    void AddCollatorKey(const QString& text);
    void AddFoldedUnits(const QString& text);

    std::unique_ptr<CCollator> m_pCollator;  // null under the C locale
    std::vector<std::uint8_t> m_arena;
    std::vector<size_t> m_ends;  // text i's key is m_arena[m_ends[i - 1], m_ends[i])
};
