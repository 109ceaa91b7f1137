// CString: a text value holding UTF-8.
#pragma once

#include <afx/core/AfxTypes.h>

#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>
#include <iosfwd>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    // The first nLength bytes of pch; nothing when pch is null or nLength is not positive.
    CString(const char* pch, int nLength) : m_str(pch && nLength > 0 ? std::string(pch, static_cast<size_t>(nLength)) : std::string()) {}
    CString(std::string str) : m_str(std::move(str)) {}
    CString(std::string_view str) : m_str(str) {}

    CString& operator=(const char* psz) { m_str = psz ? psz : ""; return *this; }
    CString& operator=(std::string str) { m_str = std::move(str); return *this; }

    CString& operator+=(const CString& rhs) { m_str += rhs.m_str; return *this; }
    CString& operator+=(const char* psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(char ch) { m_str += ch; return *this; }

    // Exact, case-sensitive byte comparison: <0, 0 or >0, like strcmp, over
    // every byte of this text: a zero byte inside it ("80\0 1") is compared
    // like any other, never taken for its end.
    int Compare(const char* psz) const;
    int Compare(const CString& rhs) const;
    // Case-insensitive for ASCII letters; other characters compare exactly.
    int CompareNoCase(const char* psz) const;
    int CompareNoCase(const CString& rhs) const;

    BOOL IsEmpty() const { return m_str.empty(); }
    // Length in characters (UTF-8 code points), not bytes.
    int GetLength() const;
    int GetByteLength() const { return static_cast<int>(m_str.size()); }
    void Empty() { m_str.clear(); }
    // Makes the text the first nLength bytes of pch, zero bytes included,
    // in the storage it already has when that is large enough.
    void SetBytes(const char* pch, size_t nLength) { m_str.assign(pch, nLength); }
    // Overwrites the bytes with zeros before emptying, for secrets in transit.
    void SecureEmpty();

    CString Left(int nCount) const;   // first nCount characters
    CString Mid(int nFirst, int nCount = -1) const;
    CString Trimmed() const;          // without leading and trailing blanks
    void MakeUpper();                 // ASCII letters only
    void MakeLower();

    // printf-style formatting into a new value.
    static CString FormatV(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const char* b) { a += b; return a; }
    friend CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }

private:
    std::string m_str;
};

std::ostream& operator<<(std::ostream& os, const CString& s);

// A growable array of texts.
class CStringArray {
public:
    CStringArray() = default;
    CStringArray(std::initializer_list<CString> items) : m_items(items) {}
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    int Add(const CString& s) { m_items.push_back(s); return GetSize() - 1; }
    void RemoveAll() { m_items.clear(); }
    const CString& GetAt(int i) const { return m_items.at(static_cast<size_t>(i)); }
    const CString& operator[](int i) const { return GetAt(i); }
    CString& operator[](int i) { return m_items.at(static_cast<size_t>(i)); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CString> m_items;
};
