/*
 * Collects the passwords of a connection string and masks them in other text. Scrubbing makes two
 * passes: the first replaces whatever follows a password key, known or not, and the second
 * replaces the collected passwords wherever else they occur. The second pass takes the first match
 * in the list, so it relies on the order the constructor's sort leaves.
 */
#include <afx/db/CConnectSecrets.h>
#include <afx/db/private/ConnectString.h>
#include <afx/db/private/Secrets.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

constexpr char kMask[] = "***";

bool IsWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The length of the password key (PWD or PASSWORD, any case) that starts
// text at nAt as a word of its own, else 0.
size_t PasswordKeyAt(const std::string& text, size_t nAt)
{
    // A key inside a longer word does not count: MYPWD=x is left alone.
    if (nAt > 0 && IsWordByte(text[nAt - 1]))
        return 0;
    for (const char* key : {"PASSWORD", "PWD"}) {
        const size_t n = std::strlen(key);
        if (text.size() - nAt >= n && strncasecmp(text.c_str() + nAt, key, n) == 0 &&
            (nAt + n == text.size() || !IsWordByte(text[nAt + n])))
            return n;
    }
    return 0;
}

// Every PWD=/PASSWORD= value in text, read as ReadConnectValue reads it, as ***.
std::string MaskPasswordAttributes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t nKey = PasswordKeyAt(text, i);
        if (nKey == 0) {
            out += text[i++];
            continue;
        }
        size_t j = i + nKey;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        // Without an '=' this is only the word in running text, so it is copied unmasked.
        if (j >= text.size() || text[j] != '=') {
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        afxdb::ConnectValue value = afxdb::ReadConnectValue(text, j + 1);
        // The value comes back as a copy of the password, of which only the positions are used, so
        // it is wiped at once.
        afxdb::WipeText(value.strValue);
        // For "PWD=abc;DSN=x" this copies "PWD=", the mask follows, and the scan resumes at the
        // ';'.
        out.append(text, i, value.nBegin - i);  // the key, the '=' and the blanks after it
        out += kMask;
        i = value.nEnd;
    }
    return out;
}

}  // namespace

CConnectSecrets::CConnectSecrets(LPCTSTR lpszConnect)
{
    for (const afxdb::ConnectAttribute& a : afxdb::ParseConnectString(lpszConnect ? lpszConnect : "")) {
        if (!afxdb::IsPasswordKey(a.strKey))
            continue;
        const std::string& v = a.strValue;
        Add(v.data(), v.size());
        // The size test keeps a lone quote from counting as both ends; a value of just two quotes
        // yields an empty text, which Add ignores.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            Add(v.data() + 1, v.size() - 2);
    }
    // Longest first, so that a password holding another is masked whole.
    std::stable_sort(m_secrets.begin(), m_secrets.end(),
                     [](const CSecretString& a, const CSecretString& b) { return a.GetLength() > b.GetLength(); });
}

void CConnectSecrets::Add(const char* pch, size_t nLength)
{
    // An empty secret would match at every position and advance the scan in ScrubBytes by nothing,
    // so it would never end.
    if (nLength == 0)
        return;
    CSecretString secret(pch, nLength);
    for (const CSecretString& known : m_secrets)
        if (known.Equals(secret))
            return;
    m_secrets.push_back(std::move(secret));
}

CString CConnectSecrets::Scrub(LPCTSTR lpszText) const
{
    return lpszText ? ScrubBytes(lpszText, std::strlen(lpszText)) : CString();
}

CString CConnectSecrets::Scrub(const CString& strText) const
{
    // Passes the byte length, so text after an embedded zero is scrubbed too; the pointer overload
    // stops at the first zero.
    return ScrubBytes(strText.GetString(), static_cast<size_t>(strText.GetByteLength()));
}

CString CConnectSecrets::ScrubBytes(const char* pch, size_t nLength) const
{
    std::string text(pch, nLength);
    std::string masked = MaskPasswordAttributes(text);
    afxdb::WipeText(text);
    std::string out;
    out.reserve(masked.size());
    size_t i = 0;
    while (i < masked.size()) {
        const CSecretString* pFound = nullptr;
        // The comparison is exact in case, and a tail shorter than the secret never matches.
        for (const CSecretString& secret : m_secrets)
            if (masked.compare(i, secret.GetLength(), secret.GetString(), secret.GetLength()) == 0) {
                pFound = &secret;
                break;
            }
        if (pFound) {
            out += kMask;
            i += pFound->GetLength();
        } else {
            out += masked[i++];
        }
    }
    afxdb::WipeText(masked);
    return CString(std::move(out));
}

namespace afxdb {

void WipeText(std::string& text) noexcept
{
    // The whole buffer: a short text moved away leaves its bytes behind.
    text.resize(text.capacity());
    // Volatile, so that the compiler cannot drop writes to a buffer that is cleared right after.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = '\0';
    text.clear();
}

}  // namespace afxdb
