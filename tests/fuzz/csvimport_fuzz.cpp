// Fuzz target: reading and checking a rooms or grades CSV file. Any input
// must end in checked rows or a CImportError, never in a crash, a hang or
// a leak. The first byte picks the table (bit 0), the delimiter ';' (bit
// 1), reading as GB18030 (bit 2) and leaving out unknown columns (bit 3);
// the rest is the file.
#include "CsvImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const CImportTable table = data[0] & 1 ? CImportTable::grades : CImportTable::rooms;
    CImportOptions options;
    if (data[0] & 2)
        options.cDelimiter = ';';
    if (data[0] & 4)
        options.strEncoding = "GB18030";
    options.bIgnoreColumns = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        CImportData parsed = ParseImportCsv(table, "fuzz.csv", text, options);
        // Every row that passed has one field per header column.
        for (const CImportData::Row& row : parsed.rows)
            if (row.fields.size() != parsed.columns.size())
                __builtin_trap();
    } catch (const CImportError&) {
    }
    return 0;
}
