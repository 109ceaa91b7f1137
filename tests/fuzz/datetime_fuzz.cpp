// The date-time parse: any text is read or refused, never crashes, and what
// it reads is a valid value that reads back the same from its display form.
#include "tests/fuzz/FuzzInput.h"

#include <afx/core/COleDateTime.h>

#include <cstdlib>
#include <string>

namespace {

// The locale rule reads the environment; the first input byte picks one.
const char* const kLocales[] = {"C", "en_US.UTF-8", "en_GB.UTF-8", "zh_CN.UTF-8", "de_DE", "ja_JP", ""};
const DWORD kFlags[] = {0, VAR_DATEVALUEONLY, VAR_TIMEVALUEONLY};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    setenv("LC_ALL", kLocales[pick % (sizeof kLocales / sizeof *kLocales)], 1);
    const DWORD dwFlags = kFlags[(pick >> 3) % 3];
    const LCID lcid = (pick & 0x80) ? LANG_USER_DEFAULT : static_cast<LCID>(0x0804);

    COleDateTime value;
    const BOOL bParsed = value.ParseDateTime(text.c_str(), dwFlags, lcid);
    if (!bParsed) {
        FUZZ_REQUIRE(value.GetStatus() == COleDateTime::invalid);
        return 0;
    }
    FUZZ_REQUIRE(value.GetStatus() == COleDateTime::valid);
    FUZZ_REQUIRE(value.GetYear() >= 100 && value.GetYear() <= 9999);
    FUZZ_REQUIRE(value.GetMonth() >= 1 && value.GetMonth() <= 12);
    FUZZ_REQUIRE(value.GetDay() >= 1 && value.GetDay() <= 31);
    FUZZ_REQUIRE(value.GetHour() >= 0 && value.GetHour() <= 23);
    FUZZ_REQUIRE(value.GetMinute() >= 0 && value.GetMinute() <= 59);
    FUZZ_REQUIRE(value.GetSecond() >= 0 && value.GetSecond() <= 59);

    // The program's own display form is read back as the same value in every locale.
    const CString shown = value.Format("%Y/%m/%d %H:%M:%S");
    COleDateTime again;
    FUZZ_REQUIRE(again.ParseDateTime(shown, 0, lcid));
    FUZZ_REQUIRE(again == value);
    return 0;
}
