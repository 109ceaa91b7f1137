#include <afx/db/private/Secrets.h>

#include <regex>
#include <string>

namespace afxdb {

CString ScrubSecrets(const CString& strText, const char* pszSecret)
{
    // A value runs to the next ';', or is a {braced} value in which "}}" stands for "}".
    static const std::regex attribute(R"(\b(PWD|PASSWORD)(\s*=\s*)(\{(?:[^}]|\}\})*\}?|[^;]*))",
                                      std::regex::icase);
    std::string text = std::regex_replace(strText.str(), attribute, "$1$2***");
    if (pszSecret && *pszSecret) {
        const std::string secret(pszSecret);
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return CString(std::move(text));
}

void WipeText(std::string& text) noexcept
{
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = '\0';
    text.clear();
}

} // namespace afxdb
