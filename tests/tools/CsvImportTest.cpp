// The CSV reader of phonedb import: what it costs to read a long field, and
// the options that say how to read a file, without a database.
#include "CsvImport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The rows of a file with one Room of n bytes: refused (a Room holds 255
// characters), but read to its end.
size_t GrowthsToRead(size_t n)
{
    const std::string text = "Maincode,Room,GradeStatus\n9001,\"" + std::string(n, 'r') + "\",1\n";
    const size_t before = CsvBufferGrowths();
    try {
        ParseImportCsv(CImportTable::rooms, "long.csv", text);
        ADD_FAILURE() << "a Room of " << n << " bytes was taken";
    } catch (const CImportError& e) {
        EXPECT_NE(std::string(e.what()).find("long.csv:2: column Room: the text has " + std::to_string(n) +
                                             " characters; at most 255 fit"),
                  std::string::npos)
            << e.what();
    }
    return CsvBufferGrowths() - before;
}

// A field's buffer grows by at least what it holds, so reading a field of
// n bytes copies it a few times, not once every few kilobytes: the number
// of growths follows the logarithm of n, and reading stays linear in n.
TEST(CsvImportReader, ALongFieldGrowsItsBufferLogarithmically)
{
    const size_t oneMb = GrowthsToRead(size_t(1) << 20);
    const size_t eightMb = GrowthsToRead(size_t(8) << 20);
    EXPECT_LE(oneMb, 24u);
    // Eight times the bytes: three doublings more, and a few for the blocks.
    EXPECT_LE(eightMb, oneMb + 6) << "1 MB: " << oneMb << " growths, 8 MB: " << eightMb;
}

TEST(CsvImportReader, DelimitersAreOneSeparatingCharacterOrTab)
{
    struct Case {
        const char* value;
        bool bGood;
        char c;
    } const cases[] = {
        {";", true, ';'}, {",", true, ','}, {"|", true, '|'}, {"tab", true, '\t'}, {"\t", true, '\t'}, {"", false, 0},
        {";;", false, 0}, {"\"", false, 0}, {"a", false, 0},  {"7", false, 0},     {" ", false, 0},    {"\n", false, 0},
    };
    for (const Case& c : cases) {
        char d = 0;
        EXPECT_EQ(c.bGood, ParseImportDelimiter(c.value, d)) << "\"" << c.value << "\"";
        if (c.bGood) {
            EXPECT_EQ(c.c, d) << c.value;
        }
    }
    EXPECT_TRUE(IsKnownImportEncoding("GB18030"));
    EXPECT_TRUE(IsKnownImportEncoding("utf-8"));
    EXPECT_FALSE(IsKnownImportEncoding("NO-SUCH-CODE"));
}

// A character cut by the reader's block is put together again: a file of
// GB18030 text longer than a block converts whole.
TEST(CsvImportReader, AConvertedFileLongerThanABlockLosesNoCharacter)
{
    std::string text = "Maincode,Room,GradeStatus\n";
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(100000 + i) + ",\xb4\xf3\xcc\xc3 " + std::to_string(i) + ",1\n";
    CImportOptions options;
    options.strEncoding = "GB18030";
    const CImportData data = ParseImportCsv(CImportTable::rooms, "gb.csv", text, options);
    ASSERT_EQ(20000u, data.rows.size());
    for (size_t i = 0; i < data.rows.size(); ++i)
        ASSERT_EQ("大堂 " + std::to_string(i), data.rows[i].fields[1]) << "line " << data.rows[i].nLine;
}

}  // namespace

namespace {

// The reader keeps the keys it has seen in sorted runs of 65,536 in a
// temporary file, with only the last run in memory: an extension given
// again is found whichever runs its two lines fall in, and a file of
// distinct extensions longer than several runs is taken whole.
TEST(CsvImportReader, AnExtensionGivenTwiceIsFoundAcrossTheRunsOfKeys)
{
    const int kRows = 200000;  // three full runs and part of a fourth
    auto file = [&](const std::vector<std::pair<int, int>>& repeats) {
        std::vector<int> keys(kRows);
        for (int i = 0; i < kRows; ++i)
            keys[static_cast<size_t>(i)] = 1000000 + i;
        for (const auto& [from, to] : repeats)
            keys[static_cast<size_t>(to)] = keys[static_cast<size_t>(from)];
        std::string text = "Maincode\n";
        for (int key : keys)
            text += std::to_string(key) + "\n";
        return text;
    };
    EXPECT_EQ(static_cast<size_t>(kRows), ParseImportCsv(CImportTable::rooms, "distinct.csv", file({})).rows.size());

    // Row i is on line i + 2. First run and third; second run and the
    // block in memory; twice within that block.
    const struct Repeat {
        int from, to;
    } repeats[] = {{0, 150000}, {70000, 199999}, {197000, 198000}};
    std::vector<std::pair<int, int>> pairs;
    for (const Repeat& r : repeats)
        pairs.push_back({r.from, r.to});
    try {
        ParseImportCsv(CImportTable::rooms, "twice.csv", file(pairs));
        ADD_FAILURE() << "extensions given twice were taken";
    } catch (const CImportError& e) {
        const std::string text = e.what();
        for (const Repeat& r : repeats)
            EXPECT_NE(text.find("twice.csv:" + std::to_string(r.to + 2) + ": column Maincode: extension \"" +
                                std::to_string(1000000 + r.from) + "\" is on line " + std::to_string(r.from + 2) +
                                " already"),
                      std::string::npos)
                << text;
    }
}

}  // namespace
