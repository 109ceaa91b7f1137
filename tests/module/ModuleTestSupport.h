// Helpers for the module tests: the resources embedded in the test program,
// a registration that ends with its scope, and .res images built in memory.
#pragma once

#include <afx/module/AfxModule.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

// The extension library's compiled resources (Quenby.rc), embedded in the
// test program by tolvane_embed_resources without an entry point.
extern "C" {
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_begin[];
__attribute__((visibility("hidden"))) extern const BYTE afx_module_res_end[];
}

inline const AFX_MODULE_IMAGE* QuenbyImage()
{
    static const AFX_MODULE_IMAGE image = {"Quenby", afx_module_res_begin, afx_module_res_end};
    return &image;
}

inline AFX_MODULE_IMAGE ImageOf(const char* pszName, const std::vector<BYTE>& bytes)
{
    return AFX_MODULE_IMAGE{pszName, bytes.data(), bytes.data() + bytes.size()};
}

// A module registered the way its entry point would do it, for one scope.
class CScopedRegistration {
public:
    explicit CScopedRegistration(HMODULE hModule)
    {
        EXPECT_TRUE(AfxInitExtensionModule(m_state, hModule));
        new CDynLinkLibrary(m_state);  // the chain owns it
    }
    ~CScopedRegistration() { AfxTermExtensionModule(m_state); }
    CScopedRegistration(const CScopedRegistration&) = delete;
    CScopedRegistration& operator=(const CScopedRegistration&) = delete;

    AFX_EXTENSION_MODULE& State() { return m_state; }

private:
    AFX_EXTENSION_MODULE m_state = {};
};

// The modules of the chain, newest first.
inline std::vector<HMODULE> ChainModules()
{
    std::vector<HMODULE> modules;
    for (CDynLinkLibrary* p = AfxGetFirstDynLinkLibrary(); p; p = p->m_pNextDLL)
        modules.push_back(p->m_hModule);
    return modules;
}

// Little-endian bytes, written as the resource formats lay them out.
class CBytes {
public:
    CBytes& Word(WORD w)
    {
        m_bytes.push_back(static_cast<BYTE>(w & 0xFF));
        m_bytes.push_back(static_cast<BYTE>(w >> 8));
        return *this;
    }
    CBytes& Dword(DWORD d) { return Word(static_cast<WORD>(d & 0xFFFF)).Word(static_cast<WORD>(d >> 16)); }
    CBytes& Text(const std::u16string& s)  // with its terminating NUL
    {
        for (char16_t c : s)
            Word(static_cast<WORD>(c));
        return Word(0);
    }
    CBytes& Raw(const std::vector<BYTE>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    CBytes& AlignDword()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        return *this;
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<BYTE>& Get() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// A resource's type or name: an ordinal or a string.
using CResName = std::variant<WORD, std::u16string>;

struct CResDef {
    CResName type;
    CResName name;
    WORD wLanguage;
    std::vector<BYTE> data;
};

inline void WriteResName(CBytes& out, const CResName& name)
{
    if (const WORD* pOrdinal = std::get_if<WORD>(&name))
        out.Word(0xFFFF).Word(*pOrdinal);
    else
        out.Text(std::get<std::u16string>(name));
}

// One .res entry: header, data, padding to the next DWORD.
inline void WriteResEntry(CBytes& out, const CResDef& def)
{
    CBytes names;
    WriteResName(names, def.type);
    WriteResName(names, def.name);
    names.AlignDword();
    out.Dword(static_cast<DWORD>(def.data.size()))
        .Dword(static_cast<DWORD>(8 + names.Size() + 16))
        .Raw(names.Get())
        .Dword(0)        // DataVersion
        .Word(0x1030)    // MemoryFlags
        .Word(def.wLanguage)
        .Dword(0)        // Version
        .Dword(0)        // Characteristics
        .Raw(def.data)
        .AlignDword();
}

// A .res image: the empty entry that starts the file, then the resources.
inline std::vector<BYTE> ResImage(const std::vector<CResDef>& defs)
{
    CBytes out;
    WriteResEntry(out, CResDef{WORD(0), WORD(0), 0, {}});
    for (const CResDef& def : defs)
        WriteResEntry(out, def);
    return out.Get();
}
