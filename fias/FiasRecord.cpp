/*
 * Builds, frames, splits and parses FIAS records. Outward, a Record gathers fields through Add,
 * and Body and Frame turn it into bytes. Inward, Framer collects stream bytes in whatever pieces
 * they arrive and gives back one body at a time, which ParseBody turns into a Record again. Values
 * are not escaped, so CanCarry must hold for each value before it is framed; Add and Frame do not
 * check that.
 */
#include "FiasRecord.h"

#include <cstdio>
#include <ctime>

namespace fias {

namespace {

bool IsTagChar(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '#';
}

// For error messages: control characters become \x02 and the like, and only the first 40 bytes are
// shown, so a long or broken record cannot flood a log.
std::string Printable(std::string_view text)
{
    std::string out;
    for (unsigned char ch : text.substr(0, 40)) {
        if (ch < 0x20 || ch == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    if (text.size() > 40)
        out += "...";
    return out;
}

std::string TwoDigitGroups(int a, int b, int c)
{
    char text[16];
    // The remainder cuts a year to its last two digits: 2024, 3, 7 gives "240307".
    std::snprintf(text, sizeof text, "%02d%02d%02d", a % 100, b % 100, c % 100);
    return text;
}

std::tm LocalNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

}  // namespace

Record& Record::Add(std::string_view tag, std::string value)
{
    if (tag.size() != 2)
        throw std::invalid_argument("a FIAS field tag has two characters: '" + std::string(tag) + "'");
    // A tag already present is added again, not replaced; Find then returns the first one.
    m_fields.push_back({std::string(tag), std::move(value)});
    return *this;
}

const std::string* Record::Find(std::string_view tag) const
{
    // The pointer leads into this record, so it must not be kept beyond it or across a later Add.
    for (const Field& field : m_fields)
        if (field.tag == tag)
            return &field.value;
    return nullptr;
}

std::string Record::Get(std::string_view tag, std::string_view fallback) const
{
    const std::string* pValue = Find(tag);
    // The fallback stands for a missing tag only; a field present with an empty value gives the
    // empty string.
    return pValue ? *pValue : std::string(fallback);
}

std::string Record::Body() const
{
    // Each field ends with the separator, the last one too: type GI with RN set to 101 gives
    // "GI|RN101|".
    std::string body = m_type;
    body += kSeparator;
    for (const Field& field : m_fields) {
        body += field.tag;
        body += field.value;
        body += kSeparator;
    }
    return body;
}

std::string Record::Frame() const
{
    return kStx + Body() + kEtx;
}

bool CanCarry(std::string_view value)
{
    return value.find_first_of(std::string_view("|\x02\x03", 3)) == std::string_view::npos;
}

Record ParseBody(std::string_view body)
{
    if (body.size() < 2)
        throw ParseError("record too short: '" + Printable(body) + "'");
    for (size_t i = 0; i < 2; ++i)
        if (body[i] < 'A' || body[i] > 'Z')
            throw ParseError("record type is not two capital letters: '" + Printable(body) + "'");
    // From here on the third byte, if there is one, is a separator, which the loop below relies
    // on.
    if (body.size() > 2 && body[2] != kSeparator)
        throw ParseError("record type longer than two letters: '" + Printable(body) + "'");
    if (body.find_first_of(std::string_view("\x02\x03", 2)) != std::string_view::npos)
        throw ParseError("STX or ETX inside a record: '" + Printable(body) + "'");

    Record record{std::string(body.substr(0, 2))};
    size_t pos = 2;
    // At the top of each round pos stands on a separator. In "GI|RN101|" it goes from 2 to 3,
    // finds the end at 8 and takes "RN101"; the next round starts after the last separator, finds
    // an empty piece and skips it. Doubled separators are passed over in the same way.
    while (pos < body.size()) {
        ++pos;  // the separator
        size_t end = body.find(kSeparator, pos);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view piece = body.substr(pos, end - pos);
        pos = end;
        if (piece.empty())
            continue;
        if (piece.size() < 2 || !IsTagChar(piece[0]) || !IsTagChar(piece[1]))
            throw ParseError("field without a two-character tag in " + record.Type() + ": '" + Printable(piece) + "'");
        record.Add(piece.substr(0, 2), std::string(piece.substr(2)));
    }
    return record;
}

void Framer::Feed(const char* pData, std::size_t nBytes)
{
    // Only stores the bytes; a record may be spread over many calls. Next does the splitting and
    // should be called until it returns nullopt.
    m_buffer.append(pData, nBytes);
}

std::optional<std::string> Framer::Next()
{
    for (;;) {
        // Everything before the first STX is noise.
        size_t stx = m_buffer.find(kStx);
        // Without an STX nothing in the buffer can become a record, so all of it is counted as
        // dropped.
        if (stx == std::string::npos) {
            m_nDropped += m_buffer.size();
            m_buffer.clear();
            m_nScanned = 0;
            return std::nullopt;
        }
        if (stx > 0) {
            m_nDropped += stx;
            m_buffer.erase(0, stx);
            m_nScanned = 0;
        }
        // A second STX before the ETX starts the frame over: the first was
        // cut off.
        size_t from = m_nScanned > 1 ? m_nScanned : 1;
        size_t end = m_buffer.find_first_of(std::string_view("\x02\x03", 2), from);
        if (end == std::string::npos) {
            // Remembers how far the search got, so that a long record arriving in small pieces is
            // not searched from its start each time. Whatever removes bytes from the buffer must
            // set this back to 0.
            m_nScanned = m_buffer.size();
            // The open frame is already too long without its ETX (the 1 is the STX). Dropping it
            // bounds the memory a peer can take up; the rest of that frame then counts as noise up
            // to the next STX.
            if (m_buffer.size() - 1 > kMaxRecordBytes) {
                m_nDropped += m_buffer.size();
                m_buffer.clear();
                m_nScanned = 0;
            }
            return std::nullopt;
        }
        if (m_buffer[end] == kStx) {
            m_nDropped += end;
            m_buffer.erase(0, end);
            m_nScanned = 0;
            continue;
        }
        // The STX is at 0 and the ETX at end: with end at 10 the body is the 9 bytes between, and
        // 11 bytes leave the buffer.
        std::string body = m_buffer.substr(1, end - 1);
        m_buffer.erase(0, end + 1);
        m_nScanned = 0;
        if (body.size() > kMaxRecordBytes) {
            // The 2 are the STX and ETX, already erased with the body. The loop then tries the
            // next frame, so one oversized record does not hide those behind it.
            m_nDropped += body.size() + 2;
            continue;
        }
        return body;
    }
}

std::string DateField(int nYear, int nMonth, int nDay)
{
    return TwoDigitGroups(nYear, nMonth, nDay);
}

std::string TimeField(int nHour, int nMinute, int nSecond)
{
    return TwoDigitGroups(nHour, nMinute, nSecond);
}

std::string DateNow()
{
    std::tm tm = LocalNow();
    // tm_year counts from 1900 and tm_mon from 0.
    return DateField(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string TimeNow()
{
    std::tm tm = LocalNow();
    return TimeField(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace fias
