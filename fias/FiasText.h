// Bytes from the FIAS link (or texts bound for it) in a form fit for one
// log line: whatever the peer sent, the log shows it readably and nothing
// in it can forge a line or drive a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fias {

// The text as one log line: valid UTF-8 as it is, control characters,
// backslashes and bytes that are not UTF-8 as \xNN (\\ for a backslash).
std::string Escaped(std::string_view text);

// The length of the valid UTF-8 sequence at text[pos], or 0 when none.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos);

}  // namespace fias
