// Reading compiled resources: bounds-checked little-endian fields.
//
// Internal to the class library: the .res walker of the module chain and the
// dialog-template reader both read through it, so that every read is checked
// and the DWORD alignment of records is written down in one place.
#pragma once

#include <afx/core/AfxTypes.h>
#include <afx/module/ResourceFormatError.h>

#include <cstddef>
#include <string>

namespace afx_res {

// Records in compiled resources start on DWORD boundaries, counted from the
// start of the resource (or of the .res file), whose own start is aligned.
inline size_t AlignDword(size_t offset)
{
    return (offset + 3) & ~static_cast<size_t>(3);
}

// A resource's bytes. Every read checks its bounds; a read past the end
// raises CResourceFormatError saying what was being read and where.
class CResBytes {
public:
    CResBytes(const BYTE* pData, size_t nSize, const char* pszWhat)
        : m_pData(pData), m_nSize(pData ? nSize : 0), m_pszWhat(pszWhat)
    {
    }

    size_t Size() const { return m_nSize; }

    // The nCount bytes at offset, after checking that they are all there.
    const BYTE* Bytes(size_t offset, size_t nCount, const char* pszField) const
    {
        if (offset > m_nSize || nCount > m_nSize - offset)
            Fail(offset, pszField, "truncated");
        return m_pData + offset;
    }

    WORD Word(size_t offset, const char* pszField) const
    {
        const BYTE* p = Bytes(offset, 2, pszField);
        return static_cast<WORD>(p[0] | (p[1] << 8));
    }

    DWORD Dword(size_t offset, const char* pszField) const
    {
        const BYTE* p = Bytes(offset, 4, pszField);
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
               (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
    }

    short Short(size_t offset, const char* pszField) const
    {
        return static_cast<short>(Word(offset, pszField));
    }

    // The offset just after the NUL that ends the UTF-16 string at offset.
    size_t EndOfString(size_t offset, const char* pszField) const
    {
        while (Word(offset, pszField) != 0)
            offset += 2;
        return offset + 2;
    }

    [[noreturn]] void Fail(size_t offset, const char* pszField, const char* pszProblem) const
    {
        throw CResourceFormatError(CString(std::string(m_pszWhat) + ": " + pszField + " " + pszProblem +
                                           " at byte " + std::to_string(offset) + " of " + std::to_string(m_nSize)));
    }

private:
    const BYTE* m_pData;
    size_t m_nSize;
    const char* m_pszWhat;
};

} // namespace afx_res
