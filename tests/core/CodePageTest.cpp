#include <afx/core/CodePage.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

std::string Bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The dialog's fixed texts and the wakeup notice, with their GB2312 bytes as
// the resource script and the library store them.
TEST(CodePage, DialogTextsRoundTrip)
{
    struct Case {
        const char* utf8;
        const char* gbHex;
    };
    const Case cases[] = {
        {"0 - 取消", "30202d20c8a1cffb"},
        {"1 - 设置", "31202d20c9e8d6c3"},
        {"提示信息", "cce1cabed0c5cfa2"},
        {"输入的时间不合理！请按‘月/日/年 时：分：秒’的格式输入时间！",
         "cae4c8ebb5c4cab1bce4b2bbbacfc0eda3a1c7ebb0b4a1aed4c22fc8d52fc4ea20cab1a3bab7d6a3bac3eba1afb5c4b8f1"
         "cabdcae4c8ebcab1bce4a3a1"},
        {"OOO", "4f4f4f"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::string gb = AfxUtf8ToGB2312(c.utf8);
        EXPECT_EQ(Hex(gb), c.gbHex);
        EXPECT_EQ(AfxGB2312ToUtf8(gb), c.utf8);
    }
}

// List data in a dialog's init block ends each text with an explicit zero.
TEST(CodePage, DecodingStopsAtTheFirstZeroByte)
{
    EXPECT_EQ(AfxGB2312ToUtf8(Bytes("30202d20c8a1cffb00") + "junk"), "0 - 取消");
    EXPECT_EQ(AfxGB2312ToUtf8(std::string(1, '\0')), "");
}

TEST(CodePage, InvalidBytesRaise)
{
    const char* const invalidHex[] = {
        "c8",        // a lead byte with nothing after it
        "3031c8",    // the same at the end of a longer text
        "ff41",      // no such lead byte
        "c820",      // a lead byte followed by a single-byte character
        "80",
    };
    for (const char* hex : invalidHex) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(AfxGB2312ToUtf8(Bytes(hex)), CCodePageError);
    }
}

TEST(CodePage, CharactersOutsideTheCodePageRaise)
{
    EXPECT_THROW(AfxUtf8ToGB2312("price €5"), CCodePageError);
    EXPECT_THROW(AfxUtf8ToGB2312("\xe5\x8f"), CCodePageError);  // cut UTF-8 sequence
    try {
        AfxUtf8ToGB2312("ok 😀");
        FAIL() << "no exception";
    } catch (const CCodePageError& e) {
        EXPECT_NE(std::string(e.what()).find("at byte 3"), std::string::npos) << e.what();
    }
}

} // namespace

TEST(CodePage, TellsWellFormedUtf8)
{
    struct {
        std::string bytes;
        BOOL expected;
    } cases[] = {
        {"", TRUE},
        {"Room 8001", TRUE},
        {"\xE5\xBC\xA0\xE4\xB8\x89", TRUE},            // 张三
        {"\xF0\x9F\x98\x80", TRUE},                      // U+1F600
        {std::string("a\0b", 3), TRUE},                    // a zero byte is well-formed
        {"\xC3\x28", FALSE},                               // a lead byte without its continuation
        {"\xCC\xE1\xCA\xBE", FALSE},                      // GB2312 提示
        {"\x80", FALSE},                                    // a stray continuation
        {"\xC0\xAF", FALSE},                               // overlong '/'
        {"\xE0\x80\xAF", FALSE},                          // overlong '/'
        {"\xED\xA0\x80", FALSE},                          // a surrogate
        {"\xF4\x90\x80\x80", FALSE},                      // past U+10FFFF
        {"\xE5\xBC", FALSE},                               // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AfxIsUtf8(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
        // Plain text is UTF-8 that holds no zero byte.
        const bool bZero = c.bytes.find('\0') != std::string::npos;
        EXPECT_EQ(AfxIsPlainText(c.bytes), c.expected && !bZero) << ::testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(AfxIsPlainText(std::string("80\0 1", 5)));
    EXPECT_FALSE(AfxIsPlainText(std::string("\0", 1)));
}

TEST(CodePage, ShowsAnyStoredTextReadably)
{
    struct {
        std::string stored;
        std::string readable;
    } cases[] = {
        {"", ""},
        {"8101 张三", "8101 张三"},                        // UTF-8 stays as it is
        {"\xCC\xE1\xCA\xBE\xD0\xC5\xCF\xA2", "提示信息"},  // all of it GB2312: decoded
        {"\xC3\x28", "\\xC3("},                            // neither: the bad byte written out
        {"\xCC\xE1\xCA", "\\xCC\\xE1\\xCA"},               // GB2312 cut short
        {"张\xFF三", "张\\xFF三"},
        {std::string("\xC3\0", 2), "\\xC3\\x00"},
        {std::string("80\0 1", 5), "80\\x00 1"},            // UTF-8 with a zero byte: the zero written out
        {std::string("\xB7\xBF\0", 3), "\\xB7\\xBF\\x00"},  // no GB2312 decoding across a zero
        {std::string("张\0三", 7), "张\\x00三"},
    };
    for (const auto& c : cases) {
        const CString readable = AfxReadableText(c.stored);
        EXPECT_EQ(readable.str(), c.readable) << ::testing::PrintToString(c.stored);
        EXPECT_TRUE(AfxIsPlainText(readable.str()));
    }
}
