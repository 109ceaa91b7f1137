/*
 * Converts text between GB2312 and UTF-8 with iconv and turns stored bytes of uncertain encoding
 * into text that can be shown. Each conversion opens its own descriptor, so calls share no state,
 * and a failure leaves as CCodePageError. One strict UTF-8 scanner serves both public checks and,
 * through them, AfxReadableText, which tries plain text first, then GB2312, then escapes byte by
 * byte.
 */
#include <afx/core/CodePage.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>

IMPLEMENT_DYNAMIC(CCodePageError, CException)

namespace {

// One iconv conversion descriptor, closed when it goes out of scope.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        // Throwing from the constructor keeps the destructor from running, so iconv_close is not
        // handed the invalid descriptor.
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw CCodePageError(CString(std::string("iconv cannot convert from ") + from + " to " + to + ": " +
                                         std::strerror(errno)));
    }
    ~CIconv() { iconv_close(m_cd); }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    std::string Convert(const std::string& in, const char* what)
    {
        std::string out(in.size() * 4 + 8, '\0');
        char* pIn = const_cast<char*>(in.data());
        size_t nIn = in.size();
        char* pOut = out.data();
        size_t nOut = out.size();
        while (nIn > 0) {
            if (iconv(m_cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1)) {
                if (errno == E2BIG) {
                    // iconv has already advanced both pointers past what it converted. The offset
                    // is taken before resize, which may move the buffer, and the loop then resumes
                    // where it stopped.
                    size_t used = static_cast<size_t>(pOut - out.data());
                    out.resize(out.size() * 2);
                    pOut = out.data() + used;
                    nOut = out.size() - used;
                    continue;
                }
                throw CCodePageError(CString(std::string("cannot convert ") + what + " at byte " +
                                             std::to_string(in.size() - nIn) + ": " + std::strerror(errno)));
            }
        }
        out.resize(static_cast<size_t>(pOut - out.data()));
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

CString AfxGB2312ToUtf8(const std::string& gbBytes)
{
    std::string in = gbBytes.substr(0, gbBytes.find('\0'));
    return CString(CIconv("UTF-8", "GB2312").Convert(in, "GB2312 text"));
}

std::string AfxUtf8ToGB2312(const CString& text)
{
    return CIconv("GB2312", "UTF-8").Convert(text.str(), "UTF-8 text");
}

namespace {

// Well-formed UTF-8, and when bNoZero without a zero byte either.
BOOL IsUtf8(const char* pch, size_t nLength, bool bNoZero)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    size_t i = 0;
    while (i < nLength) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == 0 && bNoZero)
                return FALSE;
            ++i;
            continue;
        }
        size_t nMore;
        unsigned long cp;
        if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3;
            cp = c & 0x07;
        } else {
            return FALSE;  // a continuation byte, C0/C1 (overlong) or F5..FF
        }
        // The bytes left include the lead byte, so there must be more than nMore: E4 B8 at the end
        // has 2 left, needs 3, and fails before anything past the end is read.
        if (nLength - i <= nMore)
            return FALSE;
        for (size_t k = 1; k <= nMore; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return FALSE;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The smallest code point for each length, indexed by nMore. E0 80 80 decodes to 0, below
        // 0x800, and is refused as overlong; E4 B8 AD gives 0x4E2D and passes.
        const unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[nMore] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return FALSE;
        i += nMore + 1;
    }
    return TRUE;
}

}  // namespace

BOOL AfxIsUtf8(const char* pch, size_t nLength)
{
    return IsUtf8(pch, nLength, false);
}

BOOL AfxIsPlainText(const char* pch, size_t nLength)
{
    return IsUtf8(pch, nLength, true);
}

namespace {

// The length of the well-formed UTF-8 character at p[0], 0 when there is none.
size_t Utf8CharLength(const char* p, size_t nLeft)
{
    // A cut-off character is not well-formed, so the first length that passes is exactly one
    // character. A zero byte counts as length 1, which is why AfxReadableText tests for it
    // separately.
    for (size_t n = 1; n <= 4 && n <= nLeft; ++n)
        if (AfxIsUtf8(p, n))
            return n;
    return 0;
}

} // namespace

CString AfxReadableText(const std::string& bytes)
{
    if (AfxIsPlainText(bytes))
        return CString(bytes);
    // AfxGB2312ToUtf8 stops at the first zero byte, so bytes with one inside skip it; the rest
    // would be lost. A failed conversion falls through to the escapes.
    if (bytes.find('\0') == std::string::npos) {
        try {
            return AfxGB2312ToUtf8(bytes);
        } catch (const CCodePageError&) {
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8CharLength(bytes.data() + i, bytes.size() - i);
        if (n > 0 && bytes[i] != '\0') {
            out.append(bytes, i, n);
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i++]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return CString(std::move(out));
}
