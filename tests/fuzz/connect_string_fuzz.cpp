// The connection-string reader and the scrubber that keeps pass words out of
// every text the layer shows: any text is read, a rebuilt text reads the
// same, and no pass word the driver would see survives the scrubbing.
#include "tests/fuzz/FuzzInput.h"

#include <afx/db/CConnectSecrets.h>
#include <afx/db/private/ConnectString.h>

#include <algorithm>
#include <string>
#include <vector>

using afxdb::IsPasswordKey;

namespace {

// A mask "***" and its neighbours can form again a value that starts or
// ends with a star, or holds two.
bool MaskCanForm(const std::string& value)
{
    return value.front() == '*' || value.back() == '*' || value.find("**") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The driver reads a connection string up to its first zero byte.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const auto attributes = afxdb::ParseConnectString(text);

    // Joined and read again, every attribute keeps its key and value.
    const auto again = afxdb::ParseConnectString(afxdb::JoinConnectString(attributes));
    FUZZ_REQUIRE(again.size() == attributes.size());
    for (size_t i = 0; i < again.size(); ++i) {
        FUZZ_REQUIRE(again[i].strKey == attributes[i].strKey);
        FUZZ_REQUIRE(again[i].strValue == attributes[i].strValue);
    }

    // Scrubbed with the pass words found in it, the text holds none of the
    // values the driver could be given: every PWD= and PASSWORD= value,
    // whichever of them a driver takes.
    const CConnectSecrets secrets(text.c_str());
    const CString scrubbed = secrets.Scrub(CString(text));
    for (const afxdb::ConnectAttribute& a : attributes) {
        if (IsPasswordKey(a.strKey) && !a.strValue.empty() && !MaskCanForm(a.strValue))
            FUZZ_REQUIRE(scrubbed.str().find(a.strValue) == std::string::npos);
    }
    // The scrubber finds exactly the values the reader gives.
    for (int i = 0; i < secrets.GetCount(); ++i) {
        const std::string found = secrets.GetAt(i).GetString();
        FUZZ_REQUIRE(std::any_of(attributes.begin(), attributes.end(), [&](const afxdb::ConnectAttribute& a) {
            return IsPasswordKey(a.strKey) && (a.strValue == found || a.strValue == "\"" + found + "\"");
        }));
    }
    // Read again, the scrubbed text gives no pass-word attribute the value
    // that one had before (unless that value holds a star, as the mask does).
    std::vector<std::string> before;
    for (const afxdb::ConnectAttribute& a : attributes)
        if (IsPasswordKey(a.strKey) && a.strValue.find('*') == std::string::npos &&
            a.strValue.find_first_not_of(" \t\r\n\f\v") != std::string::npos)
            before.push_back(a.strValue);
    for (const afxdb::ConnectAttribute& a : afxdb::ParseConnectString(scrubbed.str())) {
        if (IsPasswordKey(a.strKey))
            FUZZ_REQUIRE(std::find(before.begin(), before.end(), a.strValue) == before.end());
    }
    return 0;
}
