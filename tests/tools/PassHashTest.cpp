// Operators' pass-word hashes: what verifies and what does not.
#include <afx/core/PassHash.h>

#include <gtest/gtest.h>

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>

namespace {

struct VerifyCase {
    const char* name;
    const char* hashedPassword;  // the pass word the hash is made from
    const char* typedPassword;   // the pass word offered to the check
    BOOL expected;
};

const VerifyCase kVerifyCases[] = {
    {"right", "Front-desk 1", "Front-desk 1", TRUE},
    {"wrong", "Front-desk 1", "Front-desk 2", FALSE},
    {"case matters", "Front-desk 1", "front-desk 1", FALSE},
    {"prefix is not enough", "Front-desk 1", "Front-desk", FALSE},
    {"trailing line end is a different pass word", "Front-desk 1", "Front-desk 1\n", FALSE},
    {"empty against non-empty", "Front-desk 1", "", FALSE},
    {"empty against empty", "", "", TRUE},
    {"Chinese, right", "前台密码二〇二四", "前台密码二〇二四", TRUE},
    {"Chinese, one character off", "前台密码二〇二四", "前台密码二〇二五", FALSE},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const VerifyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassHashVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(PassHashVerify, AcceptsOnlyThePassWordItWasMadeFrom)
{
    const VerifyCase& c = GetParam();
    CString hash = AfxHashPassword(CString(c.hashedPassword));
    EXPECT_EQ(c.expected, AfxVerifyPassword(hash, CString(c.typedPassword)));
    // The holder for pass words in transit gives the same answer.
    EXPECT_EQ(c.expected, AfxVerifyPassword(hash, CSecretString(c.typedPassword)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PassHashVerify, ::testing::ValuesIn(kVerifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(PassHash, IsArgon2idWithASaltOfItsOwnAndNoClearText)
{
    const CString password = "Front-desk 1";
    CString first = AfxHashPassword(password);
    CString second = AfxHashPassword(password);
    EXPECT_EQ(0, std::string(first).rfind("$argon2id$", 0)) << first;
    EXPECT_NE(first, second) << "two hashes of one pass word share a salt";
    EXPECT_EQ(std::string::npos, first.str().find("Front-desk"));
    EXPECT_LT(first.GetByteLength(), 255) << "must fit the 255-character passHash column";
}

TEST(PassHash, MalformedHashesVerifyAsFalse)
{
    const CString good = AfxHashPassword(CString("Front-desk 1"));
    std::string truncated = good.str().substr(0, good.str().size() - 5);
    std::string flipped = good.str();
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    std::string tooLong = good.str() + std::string(crypto_pwhash_STRBYTES, 'A');
    std::string withZero = good.str();
    withZero.insert(10, 1, '\0');

    const std::string malformed[] = {
        "",
        "Front-desk 1",  // a clear pass word where a hash belongs
        "$argon2id$",
        "$2y$10$abcdefghijklmnopqrstuuF4GJr3iNTwzN4ZJfTd6QGhKQ2bW2lW",  // another scheme
        truncated,
        flipped,
        tooLong,
        withZero,
    };
    for (const std::string& hash : malformed)
        EXPECT_FALSE(AfxVerifyPassword(CString(hash), CString("Front-desk 1"))) << hash;
}

TEST(SecretString, GrowsClearsAndMovesWithoutLosingBytes)
{
    CSecretString s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ("", s.GetString());
    std::string expected;
    for (int i = 0; i < 300; ++i) {  // several growths of the buffer
        char ch = static_cast<char>('a' + i % 26);
        s.Append(ch);
        expected += ch;
    }
    EXPECT_EQ(expected, std::string(s.GetString(), s.GetLength()));
    EXPECT_EQ(expected.size(), std::strlen(s.GetString()));

    s.Truncate(3);
    EXPECT_STREQ("abc", s.GetString());

    CSecretString moved(std::move(s));
    EXPECT_STREQ("abc", moved.GetString());
    EXPECT_TRUE(s.IsEmpty());  // NOLINT(bugprone-use-after-move): a moved-from holder is empty
    EXPECT_STREQ("", s.GetString());

    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_STREQ("", moved.GetString());
}

TEST(SecretString, EqualsComparesBytesAndLength)
{
    EXPECT_TRUE(CSecretString("前台").Equals(CSecretString("前台")));
    EXPECT_FALSE(CSecretString("前台").Equals(CSecretString("前")));
    EXPECT_FALSE(CSecretString("abcd").Equals(CSecretString("abce")));
    EXPECT_TRUE(CSecretString().Equals(CSecretString("")));
    // Bytes after a zero byte count as well.
    EXPECT_FALSE(CSecretString("a\0b", 3).Equals(CSecretString("a\0c", 3)));
}

} // namespace
