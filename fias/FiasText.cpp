/*
 * Makes arbitrary bytes printable on one line. Escaped walks the text once and asks Utf8SequenceAt
 * how many bytes at the current position form a valid character. A valid one is copied whole
 * unless it is a control or a backslash; a length of 0 escapes a single byte and resumes at the
 * next.
 */
#include "FiasText.h"

#include <cstdio>

namespace fias {

namespace {

std::string Hex(unsigned char ch)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", ch);
    return text;
}

// The code point of the UTF-8 sequence of n bytes at p.
unsigned long CodePoint(const unsigned char* p, std::size_t n)
{
    if (n == 1)
        return p[0];
    // The mask keeps the lead byte's payload bits: for e2 82 ac, n is 3, the mask 0x0f, and cp
    // goes 0x2, 0x82, 0x20ac.
    unsigned long cp = p[0] & (0x7f >> n);
    for (std::size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (p[i] & 0x3f);
    return cp;
}

}  // namespace

std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    if (left == 0)
        return 0;
    if (p[0] < 0x80)
        return 1;
    std::size_t n = p[0] >= 0xf0 && p[0] <= 0xf4 ? 4 : p[0] >= 0xe0 ? 3 : p[0] >= 0xc2 && p[0] < 0xe0 ? 2 : 0;
    // A lead byte above 0xf4 leaves the chain above as 3, so it needs its own test here.
    if (n == 0 || n > left || p[0] > 0xf4)
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    unsigned long cp = CodePoint(p, n);
    // Refuses overlong forms and surrogates, such as ed a0 80, which decodes to 0xd800.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (ch < 0x20 || ch == 0x7f) {
            out += Hex(ch);
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceAt(text, i);
        // C1 controls (U+0080..U+009F) are escaped too.
        if (n == 0 || (n == 2 && ch == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) {
            for (std::size_t j = 0; j < (n ? n : 1); ++j)
                out += Hex(static_cast<unsigned char>(text[i + j]));
            i += n ? n : 1;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace fias
