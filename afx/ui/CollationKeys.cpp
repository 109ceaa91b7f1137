/*
 * Orders texts by the user's collation, either by comparing two texts directly or through sort
 * keys that are made on first use and kept. The keys lie end to end in one byte arena, and a
 * text's number leads to its key's start and length there, so Less needs only a memcmp. Without a
 * collator both ways fall back to letters with case ignored. CComboWindow::AddString mixes Compare
 * and Less within one search, so the two must agree on the order.
 */
#include "private/CollationKeys.h"

#include <QLocale>

#include <afx/core/Trace.h>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

// A collator set up as the list's order needs it: the language's rules,
// canonical equivalents alike, letter case ignored (secondary strength),
// digits one by one and punctuation counted.
struct CCollationKeys::CCollator {
    // Owned by this struct, so a failed setup that returns early also closes whatever was opened.
    UCollator* pCollator = nullptr;
    ~CCollator()
    {
        if (pCollator)
            ucol_close(pCollator);
    }
};

namespace {

// The first byte of every key but the empty text's, so that the empty text
// (an empty key) sorts first, as the collation puts it.
constexpr std::uint8_t kKeyStart = 1;

bool SetAttribute(UCollator* pCollator, UColAttribute attribute, UColAttributeValue value)
{
    // Starts afresh for each call, because ICU functions do nothing when handed a status that
    // already holds an error.
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(pCollator, attribute, value, &status);
    return U_SUCCESS(status);
}

}  // namespace

CCollationKeys::CCollationKeys()
{
    const QLocale locale = QLocale::system().collation();
    // The C locale names no language, so m_pCollator stays null and the fallback order applies.
    if (locale.language() == QLocale::C)
        return;
    // Turns a language tag into ICU's form of locale name: sr-Latn becomes sr_Latn.
    const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    auto pCollator = std::make_unique<CCollator>();
    pCollator->pCollator = ucol_open(name.constData(), &status);
    // A warning is no failure: ICU gives one when it has no rules for the locale and uses its
    // default ones, and that collator is kept.
    if (U_FAILURE(status) || !pCollator->pCollator) {
        TRACE("COMBOBOX: no collator for the locale %s (%s); sorting by letters, case ignored\n", name.constData(),
              u_errorName(status));
        return;
    }
    // With these settings "a" equals "A" but not "á", and "item 10" comes before "item 9". A
    // refusal is only traced; the collator is still used.
    if (!SetAttribute(pCollator->pCollator, UCOL_NORMALIZATION_MODE, UCOL_ON) ||
        !SetAttribute(pCollator->pCollator, UCOL_STRENGTH, UCOL_SECONDARY) ||
        !SetAttribute(pCollator->pCollator, UCOL_NUMERIC_COLLATION, UCOL_OFF) ||
        !SetAttribute(pCollator->pCollator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE))
        TRACE("COMBOBOX: the collator for %s refused a setting\n", name.constData());
    m_pCollator = std::move(pCollator);
}

CCollationKeys::~CCollationKeys() = default;

int CCollationKeys::Compare(const QString& a, const QString& b) const
{
    // Empty texts are settled here, to match Less, where the empty key comes before every other.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? (b.isEmpty() ? 0 : -1) : 1;
    if (!m_pCollator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    // The lengths are passed, so a zero character inside a text does not end it.
    return ucol_strcoll(m_pCollator->pCollator, reinterpret_cast<const UChar*>(a.constData()),
                        static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.constData()),
                        static_cast<int32_t>(b.size()));
}

const CCollationKeys::CKey& CCollationKeys::KeyOf(size_t nText, const QString& text)
{
    // The entry for nText must exist already; nothing is added here. The reference returned holds
    // only until m_keys changes.
    CKey& key = m_keys[nText];
    if (key.nLength != kNone)
        return key;
    // An offset, not a pointer, so it stays right when the arena grows and moves.
    key.nStart = m_arena.size();
    if (!text.isEmpty()) {
        m_arena.push_back(kKeyStart);
        if (m_pCollator)
            AddCollatorKey(text);
        else
            AddFoldedUnits(text);
    }
    // The start byte counts too: without a collator "Ab" takes 1 + 2 * 2 = 5 bytes. An empty text
    // gets length 0, which differs from kNone and so marks its key as made.
    key.nLength = static_cast<std::uint32_t>(m_arena.size() - key.nStart);
    return key;
}

void CCollationKeys::AddCollatorKey(const QString& text)
{
    const UChar* pText = reinterpret_cast<const UChar*>(text.constData());
    const int32_t nLength = static_cast<int32_t>(text.size());
    const size_t nStart = m_arena.size();
    // A guess that fits most keys; a longer key is asked for again.
    size_t nRoom = 16 + 4 * static_cast<size_t>(nLength);
    m_arena.resize(nStart + nRoom);
    int32_t nKey = ucol_getSortKey(m_pCollator->pCollator, pText, nLength, m_arena.data() + nStart,
                                   static_cast<int32_t>(nRoom));
    // ICU returns the length it needs even when the room is too small. A text of 3 units gets 28
    // bytes; if its key needs 40, the room grows to 40 and the key is written again.
    if (static_cast<size_t>(nKey) > nRoom) {
        nRoom = static_cast<size_t>(nKey);
        m_arena.resize(nStart + nRoom);
        nKey = ucol_getSortKey(m_pCollator->pCollator, pText, nLength, m_arena.data() + nStart,
                               static_cast<int32_t>(nRoom));
    }
    // Gives back the unused room, so that the next key starts right behind this one.
    m_arena.resize(nStart + static_cast<size_t>(std::max<int32_t>(nKey, 0)));
}

void CCollationKeys::AddFoldedUnits(const QString& text)
{
    const qsizetype nSize = text.size();
    const size_t nStart = m_arena.size();
    m_arena.resize(nStart + 2 * static_cast<size_t>(nSize));
    std::uint8_t* pOut = m_arena.data() + nStart;
    // The high byte goes first so that memcmp orders units by value: 0x0061 is written 00 61 and
    // sorts before 0x0142, written 01 42. Low byte first would reverse them.
    const auto put = [&](char16_t ch) {
        *pOut++ = static_cast<std::uint8_t>(ch >> 8);
        *pOut++ = static_cast<std::uint8_t>(ch & 0xff);
    };
    const QChar* pText = text.constData();
    for (qsizetype i = 0; i < nSize; ++i) {
        const char16_t ch = pText[i].unicode();
        if (ch < 0x80) {
            put(ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + (u'a' - u'A')) : ch);
        } else if (QChar::isHighSurrogate(ch) && i + 1 < nSize && pText[i + 1].isLowSurrogate()) {
            // A pair must be folded as one character, as its halves have no case of their own:
            // D801 DC00 becomes D801 DC28. A half without its partner goes to the last branch.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(ch, pText[i + 1].unicode()));
            put(QChar::highSurrogate(folded));
            put(QChar::lowSurrogate(folded));
            ++i;
        } else {
            put(QChar::toCaseFolded(static_cast<char32_t>(ch)));
        }
    }
}

bool CCollationKeys::Less(size_t nA, const QString& a, size_t nB, const QString& b)
{
    // Both keys are made before any pointer into the arena is taken, since making the second may
    // move the arena.
    const CKey keyA = KeyOf(nA, a);
    const CKey keyB = KeyOf(nB, b);
    const int nOrder = std::memcmp(m_arena.data() + keyA.nStart, m_arena.data() + keyB.nStart,
                                   std::min(keyA.nLength, keyB.nLength));
    // When one key begins the other, the shorter sorts first. Equal keys give false both ways.
    return nOrder < 0 || (nOrder == 0 && keyA.nLength < keyB.nLength);
}

void CCollationKeys::Clear()
{
    // Text numbers start again from 0 afterwards; the collator stays.
    m_arena.clear();
    m_keys.clear();
}

void CCollationKeys::Keep(const std::vector<int>& kept)
{
    std::vector<std::uint8_t> arena;
    std::vector<CKey> keys;
    keys.reserve(kept.size());
    // The position in kept is a text's new number: with kept {4, 1}, entry 4 becomes 0 and entry 1
    // stays 1. The caller must renumber its texts the same way.
    for (const int nOld : kept) {
        CKey key = m_keys[static_cast<size_t>(nOld)];
        // A key not made yet has no bytes to copy; it stays kNone and is made when first needed.
        if (key.nLength != kNone) {
            const auto itStart = m_arena.begin() + static_cast<std::ptrdiff_t>(key.nStart);
            key.nStart = arena.size();
            arena.insert(arena.end(), itStart, itStart + key.nLength);
        }
        keys.push_back(key);
    }
    m_arena = std::move(arena);
    m_keys = std::move(keys);
}
