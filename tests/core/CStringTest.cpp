/*
 * Checks CString as a text that stores raw bytes but counts characters. Comparison, concatenation
 * and GetByteLength work on the bytes, zero bytes included, while GetLength, Left and Mid count
 * UTF-8 characters, so the two lengths differ as soon as a text leaves ASCII. Comparison tables
 * hold just the expected sign, and each pair goes through Compare and the operators, which have to
 * agree. The last test covers CStringArray, an ordered list of such texts.
 */
#include <afx/core/CString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The tests pin the sign of a comparison, not its size: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 =
// -1.
int Sign(int n) { return (n > 0) - (n < 0); }

// Extension numbers are compared as exact text: no trimming, no case folding.
TEST(CString, CompareIsExactAndCaseSensitive)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // A text that is the start of another sorts before it. Otherwise the first differing byte
    // decides: a space (0x20) is below '8' (0x38), so " 8101" comes first, and 'v' (0x76) is above
    // 'V' (0x56).
    const Case cases[] = {
        {"8101", "8101", 0},
        {"8101", "8101 ", -1},
        {" 8101", "8101", -1},
        {"8101", "810", 1},
        {"810", "8101", -1},
        {"vip", "VIP", 1},
        {"VIP", "vip", -1},
        {"", "", 0},
        {"", "0", -1},
        {"提示", "提示", 0},
        {"提示", "提示信息", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        const CString a(c.a);
        EXPECT_EQ(Sign(a.Compare(c.b)), c.sign);
        EXPECT_EQ(Sign(a.Compare(CString(c.b))), c.sign);
        EXPECT_EQ(a == CString(c.b), c.sign == 0);
        EXPECT_EQ(c.b == a, c.sign == 0);
    }
    EXPECT_EQ(Sign(CString("abc").Compare(nullptr)), 1);
}

TEST(CString, CompareNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(CString("ooo").CompareNoCase("OOO"), 0);
    EXPECT_EQ(CString("VCI").CompareNoCase("vci"), 0);
    EXPECT_LT(CString("O").CompareNoCase("OOO"), 0);
    EXPECT_NE(CString("取消").CompareNoCase("设置"), 0);
    EXPECT_EQ(CString("取消a").CompareNoCase("取消A"), 0);
}

// A text another program stored with a zero byte inside ("80\0 1") is a
// different extension from "80": every comparison goes over all its bytes.
TEST(CString, AZeroByteInsideATextIsComparedLikeAnyOtherByte)
{
    // The length is passed because a std::string made from the literal alone would end at the zero
    // byte and hold just "80".
    const std::string zero("80\0 1", 5);
    struct Case {
        std::string a;
        std::string b;
        int sign;
        int signNoCase;
    };
    // The pair of zero and "80 1" is decided at index 2, where 0x00 is below 0x20. The row with a
    // and B shows that case folding goes on past the zero byte.
    const Case cases[] = {
        {zero, zero, 0, 0},
        {zero, "80", 1, 1},
        {"80", zero, -1, -1},
        {zero, "80 1", -1, -1},
        {std::string("a\0B", 3), std::string("A\0b", 3), 1, 0},
        {std::string("\0", 1), "", 1, 1},
        {std::string("a\0", 2), std::string("a\0", 2), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        const CString a(c.a);
        const CString b(c.b);
        EXPECT_EQ(a.GetByteLength(), static_cast<int>(c.a.size()));
        EXPECT_EQ(Sign(a.Compare(b)), c.sign);
        EXPECT_EQ(Sign(a.CompareNoCase(b)), c.signNoCase);
        EXPECT_EQ(a == b, c.sign == 0);
        EXPECT_EQ(a < b, c.sign < 0);
    }
    // A zero-ended text argument ends at its zero; this text does not.
    EXPECT_EQ(Sign(CString(zero).Compare("80")), 1);
    EXPECT_EQ(Sign(CString(zero).CompareNoCase("80")), 1);
    EXPECT_EQ(CString(zero) + CString(zero), CString(zero + zero));
    EXPECT_EQ(CString(zero).GetLength(), 5);
}

TEST(CString, LengthCountsCharactersNotBytes)
{
    // 29 characters of three bytes and three ASCII ones make 90 bytes for 32 characters.
    const CString notice("输入的时间不合理！请按‘月/日/年 时：分：秒’的格式输入时间！");
    EXPECT_EQ(notice.GetLength(), 32);
    EXPECT_EQ(notice.GetByteLength(), static_cast<int>(std::strlen(notice)));

    struct Case {
        const char* text;
        int chars;
    };
    const Case cases[] = {{"", 0}, {"8101", 4}, {"提示信息", 4}, {"0 - 取消", 6}, {"é", 1}, {"😀x", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CString(c.text).GetLength(), c.chars);
    }
}

TEST(CString, LeftAndMidCountCharacters)
{
    const CString s("1 - 设置");
    EXPECT_EQ(s.Left(1), "1");
    EXPECT_EQ(s.Left(5), "1 - 设");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Mid(4), "设置");
    EXPECT_EQ(s.Mid(4, 1), "设");
    // The text has 6 characters in 10 bytes, so 9 lies past the end by characters though not by
    // bytes; a byte offset would return a piece of the last character.
    EXPECT_EQ(s.Mid(9), "");
}

TEST(CString, EmptyAndIsEmpty)
{
    CString s("8101");
    EXPECT_FALSE(s.IsEmpty());
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.GetString(), "");
    EXPECT_TRUE(CString().IsEmpty());
    // The cast picks the const char* constructor; a null pointer makes an empty text.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_FALSE(CString(" ").IsEmpty());
}

// SetBytes replaces the whole text, whatever it held, zero bytes included.
TEST(CString, SetBytesReplacesTheTextByteForByte)
{
    const std::string zero("80\0 1", 5);
    // 765 lead bytes without a continuation: long and not valid UTF-8, so SetBytes must neither
    // check nor convert.
    const std::string full(255 * 3, '\xe8');
    struct Case {
        std::string before, bytes;
    };
    const Case cases[] = {
        {"", "8101"}, {"a longer text than the new one", "8"},
        {"8101", ""}, {"", zero},
        {zero, "80"}, {"", "房间8102"},
        {"短", full}, {full, "\xff\xfe not UTF-8"},
    };
    for (const Case& c : cases) {
        CString s(c.before);
        s.SetBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.str(), c.bytes);
        EXPECT_EQ(s.GetByteLength(), static_cast<int>(c.bytes.size()));
    }
}

TEST(CString, Conversions)
{
    const std::string bytes("a\0b", 3);
    EXPECT_EQ(CString(bytes).GetByteLength(), 3);
    EXPECT_EQ(CString("abcdef", 3), "abc");
    EXPECT_TRUE(CString("abc", -1).IsEmpty());
    EXPECT_TRUE(CString(nullptr, 3).IsEmpty());

    const CString s("设置");
    const char* p = s;  // the text as the C functions take it
    EXPECT_STREQ(p, "设置");
    EXPECT_EQ(s.str(), std::string("设置"));
    // The view covers four of the five characters, so its length has to be obeyed, as no zero byte
    // follows it.
    EXPECT_EQ(CString(std::string_view("8101x", 4)), "8101");

    CString f;
    f.Format("%02d-%s", 7, "设置");
    EXPECT_EQ(f, "07-设置");
    EXPECT_EQ(CString::FormatV("%5s|", "ab"), "   ab|");
    EXPECT_EQ("0 - " + CString("取消"), "0 - 取消");
    EXPECT_EQ(CString("  \t8101 \r\n").Trimmed(), "8101");

    CString upper("abc设置");
    upper.MakeUpper();
    EXPECT_EQ(upper, "ABC设置");
}

TEST(CStringArray, HoldsTextsInOrder)
{
    CStringArray items{"OOO", "VCI"};
    // Add returns the index of the new item, so the third text gets 2.
    EXPECT_EQ(items.Add("VD"), 2);
    EXPECT_EQ(items.GetSize(), 3);
    EXPECT_EQ(items[1], "VCI");
    EXPECT_THROW(items.GetAt(3), std::out_of_range);
    items.RemoveAll();
    EXPECT_TRUE(items.IsEmpty());
}

} // namespace
