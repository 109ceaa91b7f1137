// The connection-string reader and the scrubber that keeps pass words out of
// every text the layer shows: any text is read, a rebuilt text reads the
// same, and no pass word the driver would see survives the scrubbing.
#include "tests/fuzz/FuzzInput.h"

#include <afx/db/private/ConnectString.h>
#include <afx/db/private/Secrets.h>

#include <algorithm>
#include <string>
#include <vector>
#include <strings.h>

namespace {

bool IsPasswordKey(const std::string& key)
{
    return strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "PASSWORD") == 0;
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

    // Scrubbed with the pass word the driver would be given, the text holds
    // it nowhere. The mask is "***": a pass word that starts or ends with a
    // star, or holds two, can be formed again by the mask and its neighbours.
    const std::optional<std::string> pwd = afxdb::FindAttribute(attributes, "PWD");
    const CString scrubbed = afxdb::ScrubSecrets(CString(text), pwd ? pwd->c_str() : nullptr);
    if (pwd && !pwd->empty() && pwd->front() != '*' && pwd->back() != '*' && pwd->find("**") == std::string::npos)
        FUZZ_REQUIRE(scrubbed.str().find(*pwd) == std::string::npos);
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
