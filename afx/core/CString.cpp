/*
 * Implements a UTF-8 text over std::string that works in two units: comparison, case change and
 * wiping go byte by byte, while GetLength, Left and Mid count characters and translate them to
 * byte offsets. Both formatting methods share VFormat, which measures the result before writing
 * it.
 */
#include <afx/core/CString.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

// Bytes of the form 10xxxxxx continue a character: 年 is E5 B9 B4, of which the last two match.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character nChar, or the size when the text is shorter.
size_t ByteOffsetOfChar(const std::string& s, int nChar)
{
    size_t i = 0;
    for (int n = 0; i < s.size() && n < nChar; ++n) {
        // Each round passes one lead byte and its continuation bytes. In "a年b", character 2 lies
        // at offset 4.
        ++i;
        while (i < s.size() && IsContinuationByte(static_cast<unsigned char>(s[i])))
            ++i;
    }
    return i;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

CString VFormat(const char* fmt, va_list args)
{
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the original stays fresh
    // for the second call.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return CString();
    // The extra byte takes the terminator that vsnprintf writes; the resize below drops it again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return CString(std::move(out));
}

} // namespace

int CString::Compare(const char* psz) const
{
    const int n = m_str.compare(psz ? psz : "");
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int CString::Compare(const CString& rhs) const
{
    const int n = m_str.compare(rhs.m_str);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* psz) const
{
    return CompareNoCase(CString(psz));
}

int CString::CompareNoCase(const CString& rhs) const
{
    const std::string& b = rhs.m_str;
    const size_t n = std::min(m_str.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned values make bytes from 0x80 up sort after ASCII whether or not char is signed.
        const auto ca = static_cast<unsigned char>(AsciiLower(m_str[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return m_str.size() < b.size() ? -1 : (m_str.size() > b.size() ? 1 : 0);
}

void CString::SecureEmpty()
{
    // Volatile stores, so that the compiler cannot drop them as dead.
    volatile char* p = m_str.data();
    // The loop is bounded by the current size, so the wipe must run before clear() sets it to
    // zero.
    for (size_t i = 0; i < m_str.size(); ++i)
        p[i] = '\0';
    m_str.clear();
}

int CString::GetLength() const
{
    int n = 0;
    for (unsigned char c : m_str)
        if (!IsContinuationByte(c))
            ++n;
    return n;
}

CString CString::Left(int nCount) const
{
    return CString(m_str.substr(0, ByteOffsetOfChar(m_str, nCount < 0 ? 0 : nCount)));
}

CString CString::Mid(int nFirst, int nCount) const
{
    size_t from = ByteOffsetOfChar(m_str, nFirst < 0 ? 0 : nFirst);
    if (nCount < 0)
        return CString(m_str.substr(from));
    // The count is measured from the new start: Mid(1, 1) of "a年b" takes the rest "年b", finds
    // offset 3 and returns 年.
    std::string rest = m_str.substr(from);
    return CString(rest.substr(0, ByteOffsetOfChar(rest, nCount)));
}

CString CString::Trimmed() const
{
    const char* blanks = " \t\r\n\v\f";
    size_t first = m_str.find_first_not_of(blanks);
    // A text of blanks alone stops here; npos as a start position would make substr throw.
    if (first == std::string::npos)
        return CString();
    size_t last = m_str.find_last_not_of(blanks);
    return CString(m_str.substr(first, last - first + 1));
}

void CString::MakeUpper()
{
    for (char& c : m_str)
        c = AsciiUpper(c);
}

void CString::MakeLower()
{
    for (char& c : m_str)
        c = AsciiLower(c);
}

CString CString::FormatV(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CString s = VFormat(fmt, args);
    va_end(args);
    return s;
}

// The new text is complete before it replaces the old one, so an argument may point into this same
// string.
void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    *this = VFormat(fmt, args);
    va_end(args);
}

std::ostream& operator<<(std::ostream& os, const CString& s)
{
    return os << s.str();
}
