// Sorted lists order their items by the user's locale collation, letter
// case ignored, as the platform's sorted lists do. The program is started
// under each locale below (ctest sets LC_ALL); in any other it skips.
#include "TestDialog.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CCollationCase {
    const char* pszLocale;
    std::vector<std::string> added;     // in the order of AddString
    std::vector<std::string> expected;  // the list afterwards
};

// 国际长途 guójì, 国内长途 guónèi, 内线 nèixiàn, 市话 shìhuà: grades 1 to 4 of a
// Chinese desk, whose list must show them in that order for position p to
// stand for grade p + 1. Code-point order gives 内线, 国内长途, 国际长途, 市话.
const std::vector<std::string> kGradesAsRead = {"\xe5\xb8\x82\xe8\xaf\x9d", "\xe5\x86\x85\xe7\xba\xbf",
                                                "\xe5\x9b\xbd\xe5\x86\x85\xe9\x95\xbf\xe9\x80\x94",
                                                "\xe5\x9b\xbd\xe9\x99\x85\xe9\x95\xbf\xe9\x80\x94"};
const std::string kGradeInternational = "\xe5\x9b\xbd\xe9\x99\x85\xe9\x95\xbf\xe9\x80\x94";
const std::string kGradeNational = "\xe5\x9b\xbd\xe5\x86\x85\xe9\x95\xbf\xe9\x80\x94";
const std::string kGradeInternal = "\xe5\x86\x85\xe7\xba\xbf";
const std::string kGradeLocal = "\xe5\xb8\x82\xe8\xaf\x9d";

// ASCII texts with prefixes that the collations treat differently: in C
// by code point ("_" after the digits), in en_US punctuation first.
const std::vector<std::string> kAscii = {"ab", "_x", "A", "b", "1 - Check In", "a", "B", "0 - Check Out", "Zeta"};

const CCollationCase kCases[] = {
    {"zh_CN.UTF-8", kGradesAsRead, {kGradeInternational, kGradeNational, kGradeInternal, kGradeLocal}},
    {"zh_CN.UTF-8", {"B", "b", "a", "A"}, {"a", "A", "B", "b"}},
    {"C", kGradesAsRead, {kGradeInternal, kGradeNational, kGradeInternational, kGradeLocal}},
    {"C", kAscii, {"0 - Check Out", "1 - Check In", "_x", "A", "a", "ab", "b", "B", "Zeta"}},
    {"en_US.UTF-8", kAscii, {"_x", "0 - Check Out", "1 - Check In", "A", "a", "ab", "b", "B", "Zeta"}},
    {"en_US.UTF-8", {"eclair", "\xc3\xa9" "clair", "Eclair", "ECLAIR"},
     {"eclair", "Eclair", "ECLAIR", "\xc3\xa9" "clair"}},
};

std::vector<std::string> Items(const CComboBox& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString str;
        combo.GetLBText(i, str);
        items.push_back(str.str());
    }
    return items;
}

// The collation locale as the C library and Qt read it from the
// environment: LC_ALL, else LC_COLLATE, else LANG, else C.
const char* RunningLocale()
{
    for (const char* pszVar : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* psz = std::getenv(pszVar);
        if (psz && *psz) {
            // C.UTF-8 and POSIX collate as C does.
            if (std::strncmp(psz, "C.", 2) == 0 || std::strcmp(psz, "POSIX") == 0)
                return "C";
            return psz;
        }
    }
    return "C";
}

TEST(Collation, SortedListsFollowTheUsersLocaleAndKeepEqualKeysInTheOrderOfAdding)
{
    int nRun = 0;
    for (const CCollationCase& c : kCases) {
        if (std::strcmp(c.pszLocale, RunningLocale()) != 0)
            continue;
        ++nRun;
        SCOPED_TRACE(c.pszLocale);
        CTestDialog dlg;
        std::vector<std::string> sorted;
        std::vector<std::string> plain;
        uitest::RunModal(dlg, [&](QDialog&) {
            for (const std::string& text : c.added) {
                dlg.m_comboList.AddString(text.c_str());
                dlg.m_comboPlain.AddString(text.c_str());
            }
            sorted = Items(dlg.m_comboList);
            plain = Items(dlg.m_comboPlain);
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(sorted, c.expected);
        EXPECT_EQ(plain, c.added);  // a list without CBS_SORT keeps the order of adding
    }
    if (nRun == 0)
        GTEST_SKIP() << "no cases for the locale " << RunningLocale();
}

// The look-up by text stays exact but for letter case, whatever the
// collation deems alike: a full-width extension number is another number.
TEST(Collation, FindStringExactIgnoresCaseOnly)
{
    CTestDialog dlg;
    uitest::RunModal(dlg, [&](QDialog&) {
        dlg.m_comboList.AddString("\xef\xbc\x98\xef\xbc\x91\xef\xbc\x90\xef\xbc\x91");  // ８１０１
        dlg.m_comboList.AddString("Vip");
        EXPECT_EQ(dlg.m_comboList.FindStringExact(-1, "8101"), CB_ERR);
        EXPECT_EQ(dlg.m_comboList.FindStringExact(-1, "VIP"), dlg.m_comboList.FindStringExact(-1, "vip"));
        EXPECT_NE(dlg.m_comboList.FindStringExact(-1, "VIP"), CB_ERR);
        dlg.EndDialog(IDOK);
    });
}

} // namespace
