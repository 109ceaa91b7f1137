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

// Makes pass-word hashes, offers right, wrong and damaged input to the check, and exercises the
// holder that carries pass words in transit. The table feeds one parameterized test, which runs
// once for each row; the other tests stand alone and build their own data. The later tests also
// read a running count of verifications before and after a call, so that only the difference
// matters and the tests may run in any order.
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

// Each case hashes afresh and then asks twice, once with each type that can carry the typed pass
// word. EXPECT_EQ compares BOOL values as numbers, so the check must return exactly TRUE, not
// merely something other than zero.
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
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so other characters become underscores: "Chinese, right"
                             // gives Chinese__right. Case names must stay different after this
                             // change, because duplicate test names stop the run.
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
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(0, std::string(first).rfind("$argon2id$", 0)) << first;
    // Both hashes come from one pass word, so only a different salt can make them differ.
    EXPECT_NE(first, second) << "two hashes of one pass word share a salt";
    EXPECT_EQ(std::string::npos, first.str().find("Front-desk"));
    EXPECT_LT(first.GetByteLength(), 255) << "must fit the 255-character passHash column";
}

TEST(PassHash, MalformedHashesVerifyAsFalse)
{
    const CString good = AfxHashPassword(CString("Front-desk 1"));
    // Five characters off the end leave the prefix and the costs intact but the hash itself too
    // short.
    std::string truncated = good.str().substr(0, good.str().size() - 5);
    std::string flipped = good.str();
    // The last character must really change: an 'A' becomes 'B', anything else becomes 'A'.
    // Without the choice, a hash that happens to end in 'A' would stay good and the test would
    // fail now and then.
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    // The text begins with a complete good hash, so a check that read only the first part would
    // accept it.
    std::string tooLong = good.str() + std::string(crypto_pwhash_STRBYTES, 'A');
    std::string withZero = good.str();
    // "$argon2id$" is 10 characters long, so the zero byte lands right behind it. Code that reads
    // up to the first zero sees only that prefix.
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
        // The letters repeat every 26 steps, so a byte lost or doubled while the buffer grows
        // shifts the rest and the comparison fails.
        char ch = static_cast<char>('a' + i % 26);
        s.Append(ch);
        expected += ch;
    }
    EXPECT_EQ(expected, std::string(s.GetString(), s.GetLength()));
    // Equal lengths mean that the closing zero stands directly behind the last byte and that none
    // stands earlier.
    EXPECT_EQ(expected.size(), std::strlen(s.GetString()));

    s.Truncate(3);
    EXPECT_STREQ("abc", s.GetString());

    // The source must stay usable after the move: its length is zero and its text is a readable
    // empty string, not a null pointer.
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
    // The shorter text is a byte prefix of the longer one, so only the comparison of lengths tells
    // them apart.
    EXPECT_FALSE(CSecretString("前台").Equals(CSecretString("前")));
    EXPECT_FALSE(CSecretString("abcd").Equals(CSecretString("abce")));
    EXPECT_TRUE(CSecretString().Equals(CSecretString("")));
    // Bytes after a zero byte count as well.
    EXPECT_FALSE(CSecretString("a\0b", 3).Equals(CSecretString("a\0c", 3)));
}

} // namespace

TEST(PassHash, HashesCostingMoreThanTheCapAreRefusedWithoutBeingComputed)
{
    // Salt and hash as a real hash has them; only the cost varies. A hash
    // above the cap would take minutes: the test ends only if none is computed.
    const std::string tail = "$lPYaeotLxK8RWDJ2YUhGrQ$Mi1UlaGlGBqMCiPTN6vvs83uQG/8A+h59nIpvx22tL8";
    struct {
        // The cost part of the hash string, placed between the version and the salt: m is the
        // memory in KiB, t the passes. 65536 x 20 and 655360 x 2 both come to 1310720 and are
        // accepted; 655360 x 3 = 1966080 is refused.
        std::string cost;
        const char* problem;  // empty: within the cap
    } cases[] = {
        {"m=65536,t=2,p=1", ""},
        {"m=65536,t=20,p=1", ""},     // ten times the work
        {"m=655360,t=2,p=1", ""},     // ten times the memory, and the work
        {"m=65536,t=100000,p=1", "costs 65536 KiB in 100000 passes"},
        {"m=655360,t=3,p=1", "costs 655360 KiB in 3 passes"},
        {"m=4194304,t=1,p=1", "costs 4194304 KiB in 1 passes"},
        {"m=65536,t=999999999999,p=1", "costs 65536 KiB in 999999999999 passes"},
        {"m=65536,t=9999999999999,p=1", "not an argon2 hash"},  // too many digits to be a cost
        {"m=65536,t=0,p=1", "costs 65536 KiB in 0 passes"},
    };
    for (const auto& c : cases) {
        const CString hash("$argon2id$v=19$" + c.cost + tail);
        SCOPED_TRACE(c.cost);
        const CString problem = AfxPasswordHashProblem(hash);
        // Hashes within the cap are not verified here, since that would really do the work they
        // ask for.
        if (*c.problem == 0) {
            EXPECT_TRUE(problem.IsEmpty()) << problem;
            continue;
        }
        EXPECT_NE(problem.str().find(c.problem), std::string::npos) << problem;
        // The salt and hash must not leak into a message that may end up in a log.
        EXPECT_EQ(problem.str().find(tail), std::string::npos) << "the message shows the hash";
        const unsigned long nBefore = AfxPasswordVerifications();
        EXPECT_FALSE(AfxVerifyPassword(hash, CString("anything")));
        // Exactly one: a refused hash must neither skip the work nor add to it.
        EXPECT_EQ(AfxPasswordVerifications() - nBefore, 1u) << "the stand-in is verified instead";
    }
}

// An operator who does not exist, a damaged hash and a wrong pass word each cost one verification,
// as the right pass word does, so the time taken does not tell them apart.
TEST(PassHash, EveryRefusalCostsOneVerification)
{
    const CString good = AfxHashPassword(CString("Front-desk 1"));
    struct {
        const char* name;
        CString hash;
        const char* typed;
        BOOL expected;
    } cases[] = {
        {"right pass word", good, "Front-desk 1", TRUE},
        {"wrong pass word", good, "Front-desk 2", FALSE},
        {"unknown operator (no hash)", CString(), "Front-desk 1", FALSE},
        {"malformed hash", CString("Front-desk 1"), "Front-desk 1", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long nBefore = AfxPasswordVerifications();
        EXPECT_EQ(AfxVerifyPassword(c.hash, CSecretString(c.typed)), c.expected);
        EXPECT_EQ(AfxPasswordVerifications() - nBefore, 1u);
    }
    EXPECT_EQ(AfxPasswordHashProblem(CString()), "no pass word is set");
}
