// Fuzz target for the FIAS record reader: any byte stream fed to the framer
// in pieces, every body it yields read as a record. Nothing may crash, and a
// record that reads must write back to a body that reads to the same record.
// Every body, as the log shows it, is valid UTF-8 without a control byte.
#include "fias/FiasRecord.h"
#include "fias/FiasText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fias::Framer framer;
    // The first byte decides the size of the pieces, as a socket cuts them.
    size_t piece = size > 0 ? (data[0] % 64) + 1 : 1;
    const char* p = reinterpret_cast<const char*>(data);
    for (size_t i = 0; i < size; i += piece) {
        framer.Feed(p + i, size - i < piece ? size - i : piece);
        while (std::optional<std::string> body = framer.Next()) {
            const std::string shown = fias::Escaped(*body);
            for (size_t at = 0; at < shown.size();) {
                const size_t n = fias::Utf8SequenceAt(shown, at);
                if (n == 0 || static_cast<unsigned char>(shown[at]) < 0x20 || shown[at] == 0x7f)
                    std::abort();
                at += n;
            }
            try {
                fias::Record record = fias::ParseBody(*body);
                fias::Record again = fias::ParseBody(record.Body());
                if (again.Body() != record.Body())
                    std::abort();
            } catch (const fias::ParseError&) {
            }
        }
    }
    // A body straight from the input, without framing.
    try {
        fias::ParseBody(std::string(p, size));
    } catch (const fias::ParseError&) {
    }
    return 0;
}
