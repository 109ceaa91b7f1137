// The GB2312 conversion: any bytes convert or are refused with
// CCodePageError, and what converts comes back unchanged; any stored bytes
// are shown as readable UTF-8.
#include "tests/fuzz/FuzzInput.h"

#include <afx/core/CodePage.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // GB2312 to UTF-8 reads up to the first zero byte; what it decodes encodes back.
    const std::string gb = bytes.substr(0, bytes.find('\0'));
    try {
        const CString text = AfxGB2312ToUtf8(bytes);
        FUZZ_REQUIRE(AfxUtf8ToGB2312(text) == gb);
    } catch (const CCodePageError&) {
    }

    // UTF-8 to GB2312: a text the code page can hold decodes back to itself.
    try {
        const std::string encoded = AfxUtf8ToGB2312(CString(bytes));
        if (encoded.find('\0') == std::string::npos)
            FUZZ_REQUIRE(AfxGB2312ToUtf8(encoded).str() == bytes);
    } catch (const CCodePageError&) {
    }
    // Any bytes show as UTF-8 without a zero byte, and such text shows as itself.
    const CString readable = AfxReadableText(bytes);
    FUZZ_REQUIRE(AfxIsPlainText(readable.str()));
    if (AfxIsPlainText(bytes))
        FUZZ_REQUIRE(readable.str() == bytes);
    return 0;
}
