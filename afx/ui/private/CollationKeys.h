// The order of a sorted list's texts: the user's collation (the locale's
// LC_ALL, LC_COLLATE or LANG), letter case ignored.
//
// Two texts are compared directly, or by their sort keys: a text's key is
// made once, the first time a search needs it, and all keys live in one
// contiguous arena, so that a search through a long list compares bytes.
// Both ways give the same order. Under a language's collation the key is the
// collator's own sort key; under the C locale texts compare by their UTF-16
// code units with each character case-folded, and the key is those units,
// high byte first. The empty text sorts before every other.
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

    // Makes room for the next text (index size()); its key is made when
    // first needed.
    void Add() { m_keys.push_back(CKey{}); }
    size_t size() const { return m_keys.size(); }
    // <0, 0 or >0 as text a sorts before, with or after text b, comparing
    // the texts themselves: cheaper than making two keys for one comparison.
    int Compare(const QString& a, const QString& b) const;
    // Whether text a (index nA) sorts strictly before text b (index nB),
    // by their keys, made here if they are not yet.
    bool Less(size_t nA, const QString& a, size_t nB, const QString& b);
    void Clear();
    // Keeps the keys of the given texts, in that order: text i of the new
    // set is text kept[i] of the old one.
    void Keep(const std::vector<int>& kept);

private:
    struct CCollator;
    struct CKey {
        size_t nStart = 0;
        std::uint32_t nLength = kNone;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    const CKey& KeyOf(size_t nText, const QString& text);
    void AddCollatorKey(const QString& text);
    void AddFoldedUnits(const QString& text);

    std::unique_ptr<CCollator> m_pCollator;  // null under the C locale
    std::vector<std::uint8_t> m_arena;
    std::vector<CKey> m_keys;  // by text index
};
