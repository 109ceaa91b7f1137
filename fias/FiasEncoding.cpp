/*
 * Converts record texts between UTF-8 and one named encoding, and turns a failed conversion into
 * an error that names the offending character or bytes. Each text conversion opens its own iconv
 * descriptor through Converter, so calls share no conversion state and a failure leaves nothing
 * behind for the next one. Converter::Run reports the offset where it stopped, and CharacterAt and
 * Hex turn that offset into readable text for the message.
 */
#include "FiasEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace fias {

namespace {

// One iconv conversion descriptor, closed when it goes.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (Valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null, and the destructor must not close
    // that value.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input; on a byte sequence it cannot convert, returns
    // false with failedAt set to its offset in input.
    bool Run(std::string_view input, std::string& out, size_t& failedAt)
    {
        out.clear();
        char* pIn = const_cast<char*>(input.data());
        size_t nIn = input.size();
        char buffer[1024];
        // iconv moves pIn and nIn past what it converted and pOut past what it wrote. A full
        // buffer comes back as E2BIG, so its bytes are appended before rc is looked at, and the
        // loop goes on from where iconv stopped. On other errors pIn rests at the start of the bad
        // sequence, or of one cut short by the end of input.
        while (nIn > 0) {
            char* pOut = buffer;
            size_t nOut = sizeof buffer;
            size_t rc = iconv(m_cd, &pIn, &nIn, &pOut, &nOut);
            out.append(buffer, static_cast<size_t>(pOut - buffer));
            if (rc == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                failedAt = static_cast<size_t>(pIn - input.data());
                return false;
            }
        }
        char* pOut = buffer;
        size_t nOut = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &pOut, &nOut);  // any shift state back to the initial one
        out.append(buffer, static_cast<size_t>(pOut - buffer));
        return true;
    }

private:
    iconv_t m_cd;
};

std::string Hex(std::string_view bytes)
{
    std::string text;
    for (unsigned char ch : bytes.substr(0, 4)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%02x", text.empty() ? "" : " ", ch);
        text += hex;
    }
    return text;
}

// The UTF-8 character at pos, with its code point: "'中' (U+4E2D)"; or the
// byte, when it starts no valid character.
std::string CharacterAt(std::string_view text, size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The top bits of the lead byte give the length, and 0x7f >> nLen keeps its payload bits. For
    // e4 b8 ad: nLen is 3, the lead gives 4, then (4 << 6) | 0x38 = 0x138, then (0x138 << 6) |
    // 0x2d = 0x4e2d.
    size_t nLen = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (nLen == 0 || pos + nLen > text.size())
        return "the byte " + Hex(text.substr(pos, 1)) + ", which is not UTF-8";
    unsigned long code = nLen == 1 ? lead : lead & (0x7f >> nLen);
    for (size_t i = 1; i < nLen; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xc0) != 0x80)
            return "the byte " + Hex(text.substr(pos, 1)) + ", which is not UTF-8";
        code = (code << 6) | (next & 0x3f);
    }
    char point[16];
    std::snprintf(point, sizeof point, "U+%04lX", code);
    return "the character '" + std::string(text.substr(pos, nLen)) + "' (" + point + ")";
}

bool IsUtf8Name(const std::string& name)
{
    std::string upper;
    for (char ch : name)
        if (ch != '-' && ch != '_')
            upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return upper == "UTF8";
}

}  // namespace

// m_name is declared before m_bUtf8 and so is set first; IsUtf8Name must read the member, because
// the parameter has been moved from by then.
TextCodec::TextCodec(std::string encoding) : m_name(std::move(encoding)), m_bUtf8(IsUtf8Name(m_name))
{
    if (m_name.empty())
        throw std::invalid_argument("no text encoding named");
    // Opened only to learn whether iconv knows the name, so that a bad name fails here and not at
    // the first record.
    Converter probe("UTF-8", m_name);
    if (!probe.Valid())
        throw std::invalid_argument("unknown text encoding '" + m_name + "' (iconv --list names the known ones)");
}

std::string TextCodec::ToWire(std::string_view utf8) const
{
    Converter convert(m_name, "UTF-8");
    std::string out;
    size_t failedAt = 0;
    if (!convert.Run(utf8, out, failedAt)) {
        std::string what = CharacterAt(utf8, failedAt);
        if (what.find("not UTF-8") != std::string::npos)
            throw EncodingError("the text holds " + what);
        throw EncodingError(what + " cannot be written in " + m_name);
    }
    return out;
}

std::string TextCodec::FromWire(std::string_view bytes) const
{
    Converter convert("UTF-8", m_name);
    std::string out;
    size_t failedAt = 0;
    if (!convert.Run(bytes, out, failedAt))
        throw EncodingError("the bytes " + Hex(bytes.substr(failedAt)) + " are not " + m_name + " text");
    return out;
}

// Fields keep their order and duplicates; one value that cannot be converted throws and no partial
// record is returned.
Record TextCodec::ToWire(const Record& record) const
{
    Record out(record.Type());
    for (const Field& field : record.Fields())
        out.Add(field.tag, ToWire(field.value));
    return out;
}

Record TextCodec::FromWire(const Record& record) const
{
    Record out(record.Type());
    for (const Field& field : record.Fields())
        out.Add(field.tag, FromWire(field.value));
    return out;
}

}  // namespace fias
