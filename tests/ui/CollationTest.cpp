// Sorted lists order their items by the user's locale collation, letter
// case ignored, as the platform's sorted lists do. The program is started
// under each locale below (ctest sets LC_ALL); in any other it skips.
#include "TestDialog.h"

#include <QCollator>
#include <QComboBox>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// What a sorted list did when each AddString searched the whole list and
// inserted into one array: the reference for the order and the positions.
struct CInsertedOneByOne {
    std::vector<std::string> items;
    std::vector<int> positions;  // what each AddString returned

    void Add(const std::string& text)
    {
        const QString str = QString::fromStdString(text);
        const auto it = std::upper_bound(shown.begin(), shown.end(), str, [&](const QString& a, const QString& b) {
            return collator.compare(a, b) < 0;
        });
        const long nPos = it - shown.begin();
        shown.insert(it, str);
        items.insert(items.begin() + nPos, text);
        positions.push_back(static_cast<int>(nPos));
    }
    void Erase(int nIndex)
    {
        shown.erase(shown.begin() + nIndex);
        items.erase(items.begin() + nIndex);
    }

private:
    QCollator collator = CaseBlindCollator();
    std::vector<QString> shown;

    static QCollator CaseBlindCollator()
    {
        QCollator c(QLocale::system().collation());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }
};

CInsertedOneByOne InsertOneByOne(const std::vector<std::string>& added)
{
    CInsertedOneByOne result;
    for (const std::string& text : added)
        result.Add(text);
    return result;
}

// Extensions and room names as hotels hold them, in an order no collation
// gives: mixed-case extensions (A01234, b01234), digits, pure-Chinese names,
// Chinese with digits, repeats, the empty text, and a few awkward texts.
std::vector<std::string> HotelTexts(size_t nCount)
{
    const std::vector<std::string> kHanzi = {"\xe4\xb8\x9c", "\xe8\xa5\xbf", "\xe5\x8d\x97", "\xe5\x8c\x97",
                                             "\xe6\xa5\xbc", "\xe5\xae\xa4", "\xe5\xa5\x97", "\xe6\x88\xbf",
                                             "\xe8\xb1\xaa", "\xe5\x8d\x8e", "\xe9\x98\xb3", "\xe5\x85\x89"};
    std::mt19937 random(2026);
    std::vector<std::string> texts;
    for (size_t i = 0; i < nCount; ++i) {
        std::string text;
        switch (random() % 5) {
        case 0:
        case 1: {
            char sz[16];
            std::snprintf(sz, sizeof sz, "%c%05u", static_cast<char>((random() % 2 ? 'A' : 'a') + random() % 4),
                          static_cast<unsigned>(random() % 3000));
            text = sz;
            break;
        }
        case 2: text = std::to_string(8000 + random() % 2000); break;
        case 3:
            for (unsigned n = 1 + random() % 4; n > 0; --n)
                text += kHanzi[random() % kHanzi.size()];
            break;
        default: text = kHanzi[random() % kHanzi.size()] + std::to_string(random() % 100); break;
        }
        texts.push_back(random() % 50 == 0 ? std::string() : text);
    }
    // Texts whose keys are easy to get wrong: letters that fold to two or
    // to a letter outside the first plane, surrogate pairs, canonical
    // equivalents (a + combining acute, precomposed), full-width digits,
    // white space alone, and 255-character texts.
    const std::vector<std::string> kAwkward = {"\xc3\x9f",
                                               "SS",
                                               "ss",
                                               "\xc4\xb0",
                                               "i",
                                               "I",
                                               "\xf0\x90\x90\x80",
                                               "\xf0\x90\x90\xa8",
                                               "\xf0\x9f\x98\x80",
                                               "a\xcc\x81",
                                               "\xc3\xa1",
                                               "\xc3\x81",
                                               "\xef\xbc\x98\xef\xbc\x91",
                                               "81",
                                               "\t",
                                               " ",
                                               "A01234",
                                               "a01234",
                                               std::string(255, 'x'),
                                               std::string(255, 'X')};
    for (const std::string& text : kAwkward)
        texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(random() % texts.size()), text);
    std::string longChinese;
    for (size_t i = 0; i < 85; ++i)
        longChinese += kHanzi[i % kHanzi.size()];
    texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(random() % texts.size()), longChinese);
    // Repeats of texts already added.
    for (size_t i = 0; i < nCount / 10; ++i)
        texts.push_back(texts[random() % nCount]);
    return texts;
}

// The list is filled the way it is filled now, and the outcome is the one
// searching the whole list for every item gave: the same order, equal texts
// in the order of adding, each AddString returning the same position, and
// no notification from filling.
TEST(Collation, AnyOrderOfArrivalGivesTheOrderAndPositionsOfInsertingOneByOne)
{
    const std::vector<std::string> kShuffled = HotelTexts(4000);
    std::vector<std::string> byteOrder = kShuffled;
    std::sort(byteOrder.begin(), byteOrder.end());  // as a database of byte order delivers them
    std::vector<std::string> reversed(byteOrder.rbegin(), byteOrder.rend());
    for (const std::vector<std::string>* pAdded :
         std::vector<const std::vector<std::string>*>{&kShuffled, &byteOrder, &reversed}) {
        const CInsertedOneByOne expected = InsertOneByOne(*pAdded);
        CTestDialog dlg;
        std::vector<int> positions;
        std::vector<std::string> items;
        uitest::RunModal(dlg, [&](QDialog&) {
            dlg.m_log.clear();
            for (const std::string& text : *pAdded)
                positions.push_back(dlg.m_comboList.AddString(text.c_str()));
            items = Items(dlg.m_comboList);
            EXPECT_EQ(dlg.m_comboList.GetCurSel(), CB_ERR);
            EXPECT_TRUE(dlg.m_log.empty()) << dlg.m_log.front();
            // What Qt shows is the same list.
            QCoreApplication::processEvents();
            auto* pCombo = uitest::Control<QComboBox>(dlg, IDC_COMBO_LIST);
            ASSERT_NE(pCombo, nullptr);
            ASSERT_EQ(pCombo->count(), static_cast<int>(items.size()));
            for (int i = 0; i < pCombo->count(); i += 97)
                EXPECT_EQ(pCombo->itemText(i).toStdString(), items[static_cast<size_t>(i)]);
            dlg.EndDialog(IDOK);
        });
        EXPECT_EQ(items, expected.items);
        EXPECT_EQ(positions, expected.positions);
    }
}

// Removing most of a sorted list drops the texts no item shows, keys and
// all; what stays sorts as before, and texts added afterwards land where
// searching the whole list puts them.
TEST(Collation, AddingAfterManyRemovalsKeepsTheOrderOfInsertingOneByOne)
{
    const std::vector<std::string> texts = HotelTexts(900);
    const size_t nFirst = texts.size() / 2;
    CInsertedOneByOne expected;
    CTestDialog dlg;
    std::vector<std::string> items;
    std::vector<int> positions;
    uitest::RunModal(dlg, [&](QDialog&) {
        for (size_t i = 0; i < nFirst; ++i) {
            expected.Add(texts[i]);
            positions.push_back(dlg.m_comboList.AddString(texts[i].c_str()));
        }
        // Two in three items go, from the front, the middle and the back.
        for (size_t i = 0; dlg.m_comboList.GetCount() > static_cast<int>(nFirst / 3); ++i) {
            const int nCount = dlg.m_comboList.GetCount();
            const int nIndex = i % 3 == 0 ? 0 : i % 3 == 1 ? nCount / 2 : nCount - 1;
            EXPECT_EQ(dlg.m_comboList.DeleteString(nIndex), nCount - 1);
            expected.Erase(nIndex);
        }
        for (size_t i = nFirst; i < texts.size(); ++i) {
            expected.Add(texts[i]);
            positions.push_back(dlg.m_comboList.AddString(texts[i].c_str()));
        }
        items = Items(dlg.m_comboList);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(items, expected.items);
    EXPECT_EQ(positions, expected.positions);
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
