// Fuzz target: reading and checking a rooms or grades CSV file. Any input
// must end in checked rows or a CImportError, never in a crash, a hang or
// a leak. The first byte picks the table, the rest is the file.
#include "CsvImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const CImportTable table = data[0] % 2 ? CImportTable::grades : CImportTable::rooms;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        CImportData parsed = ParseImportCsv(table, "fuzz.csv", text);
        // Every row that passed has one field per header column.
        for (const CImportData::Row& row : parsed.rows)
            if (row.fields.size() != parsed.columns.size())
                __builtin_trap();
    } catch (const CImportError&) {
    }
    return 0;
}
