// FIAS records: one record is a two-letter record type followed by fields,
// each a two-character tag and its value, separated by '|'. On the link a
// record is framed by STX (0x02) and ETX (0x03):
//
//     STX "RE|RN8101|DN1|" ETX
//
// A value can hold any byte but '|', STX and ETX; the link has no escape for
// them, so a text holding one cannot be carried.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fias {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr char kSeparator = '|';

// The longest record body the framer accepts; a longer run without ETX is
// noise and is dropped.
constexpr std::size_t kMaxRecordBytes = 8192;

// A record body that is not a record: the message says what is wrong.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Field {
    std::string tag;
    std::string value;
};

class Record {
public:
    Record() = default;
    explicit Record(std::string type) : m_type(std::move(type)) {}

    const std::string& Type() const { return m_type; }
    const std::vector<Field>& Fields() const { return m_fields; }

    // Appends a field; the tag must be two characters.
    Record& Add(std::string_view tag, std::string value);
    // The first field with this tag, or null.
    const std::string* Find(std::string_view tag) const;
    // The first field's value, or fallback when the record has none.
    std::string Get(std::string_view tag, std::string_view fallback = {}) const;
    bool Has(std::string_view tag) const { return Find(tag) != nullptr; }

    // "RE|RN8101|DN1|": the type, then each field followed by '|'.
    std::string Body() const;
    // The body between STX and ETX, as it goes on the link.
    std::string Frame() const;

private:
    std::string m_type;
    std::vector<Field> m_fields;
};

// True when value can go into a field: no '|', STX or ETX.
bool CanCarry(std::string_view value);

// Reads one record body (what lies between STX and ETX). The record type is
// two capital letters; each field's tag is two characters of A-Z, 0-9 or
// '#'; empty pieces between separators are skipped. Throws ParseError.
Record ParseBody(std::string_view body);

// Cuts a byte stream into record bodies. Bytes outside STX...ETX are line
// noise and are counted, not kept; a body longer than kMaxRecordBytes is
// dropped whole.
class Framer {
public:
    void Feed(const char* pData, std::size_t nBytes);
    // The next complete body, oldest first.
    std::optional<std::string> Next();
    std::size_t DroppedBytes() const { return m_nDropped; }

private:
    std::string m_buffer;        // bytes after the last complete frame
    std::size_t m_nScanned = 0;  // bytes of m_buffer already searched for ETX
    std::size_t m_nDropped = 0;
};

// DA and TI values: the date as YYMMDD, the time as HHMMSS.
std::string DateField(int nYear, int nMonth, int nDay);
std::string TimeField(int nHour, int nMinute, int nSecond);
// The DA and TI of the current local time.
std::string DateNow();
std::string TimeNow();

}  // namespace fias
