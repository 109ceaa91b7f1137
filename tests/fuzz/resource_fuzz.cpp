// The readers of compiled resources: the .res walker that the module chain
// searches, and the dialog-template and dialog-init readers. Any bytes are
// read or refused with CResourceFormatError, and what is read lies within
// the bytes.
#include "tests/fuzz/FuzzInput.h"

#include <afx/module/AfxModule.h>
#include <afx/module/DialogTemplate.h>

#include <vector>

namespace {

void ReadAsResFile(const std::vector<BYTE>& bytes)
{
    const AFX_MODULE_IMAGE image = {"fuzz", bytes.data(), bytes.data() + bytes.size()};
    const UINT kLookUps[][2] = {{RT_DIALOG, 129}, {RT_DLGINIT, 129}, {RT_VERSION, 1}, {RT_DIALOG, 300}};
    for (const auto& lookUp : kLookUps) {
        try {
            const AFX_RESOURCE found = AfxFindResourceInModule(&image, lookUp[0], lookUp[1]);
            if (!found.pData)
                continue;
            FUZZ_REQUIRE(found.pData >= bytes.data());
            FUZZ_REQUIRE(found.nSize <= static_cast<size_t>(bytes.data() + bytes.size() - found.pData));
        } catch (const CResourceFormatError&) {
        }
    }
}

void ReadAsTemplate(const std::vector<BYTE>& bytes)
{
    try {
        const CDialogTemplate tmpl = AfxReadDialogTemplate(bytes.data(), bytes.size());
        // Each control takes at least its fixed part of the bytes.
        FUZZ_REQUIRE(tmpl.items.size() <= bytes.size() / 18);
    } catch (const CResourceFormatError&) {
    }
    try {
        size_t nBytes = 0;
        for (const CDlgInitEntry& entry : AfxReadDlgInit(bytes.data(), bytes.size()))
            nBytes += 8 + entry.data.size();
        FUZZ_REQUIRE(nBytes <= bytes.size());
    } catch (const CResourceFormatError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of its own, so that a read past the end is a read past the buffer.
    const std::vector<BYTE> bytes(data, data + size);
    ReadAsResFile(bytes);
    ReadAsTemplate(bytes);
    return 0;
}
