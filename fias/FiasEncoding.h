// The text encoding of a FIAS link. Exchanges commonly speak CP850 (the
// public exchange-side daemon ships remote_character_encoding="CP850");
// others speak ISO-8859-1, GB18030 or UTF-8. TextCodec turns the UTF-8 that
// the programs hold into the link's bytes and back, with iconv.
//
// Nothing is replaced: a character the encoding cannot hold, or bytes that
// are not text in it, throw EncodingError with a message that names the
// character (or the bytes) and the encoding.
#pragma once

#include "FiasRecord.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace fias {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextCodec {
public:
    // An iconv name: "CP850", "ISO-8859-1", "GB18030", "UTF-8" ... Throws
    // std::invalid_argument when iconv does not know it.
    explicit TextCodec(std::string encoding = "UTF-8");

    const std::string& Name() const { return m_name; }
    bool IsUtf8() const { return m_bUtf8; }

    // UTF-8 text to the link's bytes. Throws EncodingError naming the first
    // character the encoding cannot hold ("'中' (U+4E2D)"), or the first
    // byte that is not UTF-8.
    std::string ToWire(std::string_view utf8) const;
    // The link's bytes to UTF-8. Throws EncodingError naming the first bytes
    // that are not text in the encoding.
    std::string FromWire(std::string_view bytes) const;

    // The same for every field value of a record (type and tags are ASCII).
    Record ToWire(const Record& record) const;
    Record FromWire(const Record& record) const;

private:
    std::string m_name;
    bool m_bUtf8 = true;
};

}  // namespace fias
