// CConnectSecrets: the passwords of one connection string, and the one way
// to keep them out of any text shown, logged or thrown.
//
// The passwords are the values of every PWD= and PASSWORD= attribute (keys
// compared ignoring case), read with the grammar the driver manager and the
// drivers use: a value in braces runs to the first '}' that is not doubled
// and "}}" stands for "}" (PWD={a}}b} is the password a}b); any other value
// runs to the next ';' without its surrounding blanks. Every such attribute
// counts, so a repeated one is covered whichever of them a driver takes.
// A value in double quotes also counts without its quotes, as some drivers
// strip them.
//
// Scrub replaces, in any text, the value of every PWD=/PASSWORD= attribute
// it holds and every occurrence of one of the passwords with "***". The
// passwords are held in CSecretString, wiped when the object goes.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>

#include <vector>

class CConnectSecrets {
public:
    // No passwords: Scrub masks only the attributes' values.
    CConnectSecrets() = default;
    explicit CConnectSecrets(LPCTSTR lpszConnect);

    CConnectSecrets(CConnectSecrets&&) noexcept = default;
    CConnectSecrets& operator=(CConnectSecrets&&) noexcept = default;
    CConnectSecrets(const CConnectSecrets&) = delete;
    CConnectSecrets& operator=(const CConnectSecrets&) = delete;

    // The passwords found, longest first, each once; none empty.
    int GetCount() const { return static_cast<int>(m_secrets.size()); }
    const CSecretString& GetAt(int nIndex) const { return m_secrets.at(static_cast<size_t>(nIndex)); }
    BOOL IsEmpty() const { return m_secrets.empty(); }

    // The text with every password attribute's value and every password
    // replaced by "***"; the working copies are wiped.
    CString Scrub(LPCTSTR lpszText) const;
    CString Scrub(const CString& strText) const;

private:
    CString ScrubBytes(const char* pch, size_t nLength) const;
    void Add(const char* pch, size_t nLength);

    std::vector<CSecretString> m_secrets;
};
