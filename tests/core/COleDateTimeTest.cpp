/*
 * Checks how COleDateTime reads texts, refuses impossible fields and writes itself back as text.
 * Several tests walk a table: a ScopedEnv sets the locale variables first, then a text is parsed
 * and FieldsOf gathers the six getters into one Fields for a single comparison. The order matters,
 * because a parse without a named language id takes its day, month and year order from the
 * environment. Refused input must leave the value invalid, so good and bad rows share the same
 * checks.
 */
#include <afx/core/COleDateTime.h>

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const char* const kC = "C.UTF-8";
const char* const kUS = "en_US.UTF-8";
const char* const kGB = "en_GB.UTF-8";
const char* const kDE = "de_DE.UTF-8";
const char* const kFR = "fr_FR.UTF-8";
const char* const kCN = "zh_CN.UTF-8";
const char* const kJP = "ja_JP.UTF-8";

struct Fields {
    int y, mo, d, h, mi, s;
};

// What FieldsOf yields for an invalid value, where each getter answers -1. No valid date has a
// negative field, so this cannot be mistaken for a real expectation.
constexpr Fields kRefused{-1, -1, -1, -1, -1, -1};

bool operator==(const Fields& a, const Fields& b)
{
    return a.y == b.y && a.mo == b.mo && a.d == b.d && a.h == b.h && a.mi == b.mi && a.s == b.s;
}

// Lets GoogleTest print a failed comparison as a date instead of raw bytes. Numbers are not
// padded: 07:05:00 on 15 March 2026 shows as 2026-3-15 7:5:0.
std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << f.y << '-' << f.mo << '-' << f.d << ' ' << f.h << ':' << f.mi << ':' << f.s;
}

Fields FieldsOf(const COleDateTime& t)
{
    return {t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond()};
}

struct ParseCase {
    const char* locale;  // the user's locale (LANG) while parsing
    const char* text;
    Fields expected;     // kRefused: the parse fails
};

// Where several orders could fit, the locale decides: 03/04/2026 is 4 March under kUS and 3 April
// under kGB. If the locale's order gives an impossible date, month first is tried: 03/15/2026
// still reads under kGB although there is no month 15, while 13/13/2026 fits neither order and is
// refused.
const ParseCase kParseCases[] = {
    // The two forms the program asks for, with and without seconds.
    {kC, "03/15/2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kC, "03-15-2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kC, "3/15/2026 7:05", {2026, 3, 15, 7, 5, 0}},
    {kC, "03-15-2026 07:05", {2026, 3, 15, 7, 5, 0}},
    {kC, "03/15/2026 07：05：00", {2026, 3, 15, 7, 5, 0}},  // colons as a Chinese input method types them
    {kC, "3.15.2026 7:05:09", {2026, 3, 15, 7, 5, 9}},
    {kC, "3 15 2026 7:05", {2026, 3, 15, 7, 5, 0}},

    // Around the years the wakeup check draws its line at.
    {kC, "12/31/1970 23:59:59", {1970, 12, 31, 23, 59, 59}},
    {kC, "01/01/1971 00:00:00", {1971, 1, 1, 0, 0, 0}},
    {kC, "12-31-2037 23:59:59", {2037, 12, 31, 23, 59, 59}},
    {kC, "01-01-2038 00:00:00", {2038, 1, 1, 0, 0, 0}},

    // Blanks around the text and between date and time.
    {kC, "  03/15/2026 07:05:00  ", {2026, 3, 15, 7, 5, 0}},
    {kC, "\t03-15-2026\t 07:05\t", {2026, 3, 15, 7, 5, 0}},
    {kC, "03/15/2026    07:05:00", {2026, 3, 15, 7, 5, 0}},

    // A date alone is midnight; a time alone falls on 30 December 1899.
    {kC, "03/15/2026", {2026, 3, 15, 0, 0, 0}},
    {kC, " 12-31-2037 ", {2037, 12, 31, 0, 0, 0}},
    {kC, "07:05:00", {1899, 12, 30, 7, 5, 0}},
    {kC, "23:59", {1899, 12, 30, 23, 59, 0}},

    // Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
    {kC, "1/1/00", {2000, 1, 1, 0, 0, 0}},
    {kC, "12/31/29 10:00", {2029, 12, 31, 10, 0, 0}},
    {kC, "1/1/30", {1930, 1, 1, 0, 0, 0}},
    {kC, "12/31/37", {1937, 12, 31, 0, 0, 0}},
    {kC, "1/1/70", {1970, 1, 1, 0, 0, 0}},
    {kC, "1/1/71", {1971, 1, 1, 0, 0, 0}},
    {kC, "1/1/5", {2005, 1, 1, 0, 0, 0}},

    // A four-digit year first reads year-month-day in every locale.
    {kC, "2026-03-15 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kGB, "2026/3/15", {2026, 3, 15, 0, 0, 0}},
    {kDE, "2026.03.15 7:05", {2026, 3, 15, 7, 5, 0}},
    {kC, "2026年3月15日 7:05", {2026, 3, 15, 7, 5, 0}},
    {kGB, "2026年12月1日下午3:05", {2026, 12, 1, 15, 5, 0}},

    // AM/PM and 上午/下午, before or after the time.
    {kC, "03/15/2026 7:05 PM", {2026, 3, 15, 19, 5, 0}},
    {kC, "03/15/2026 7:05:30pm", {2026, 3, 15, 19, 5, 30}},
    {kC, "03/15/2026 12:00 AM", {2026, 3, 15, 0, 0, 0}},
    {kC, "03/15/2026 12:30 pm", {2026, 3, 15, 12, 30, 0}},
    {kC, "03/15/2026 下午 3:05", {2026, 3, 15, 15, 5, 0}},
    {kC, "03/15/2026 3:05上午", {2026, 3, 15, 3, 5, 0}},
    {kC, "03/15/2026 13:00 PM", kRefused},
    {kC, "03/15/2026 0:30 AM", kRefused},
    {kC, "03/15/2026 AM 7:05 PM", kRefused},

    // Not a date and time.
    {kC, "", kRefused},
    {kC, "   ", kRefused},
    {kC, "hello", kRefused},
    {kC, "wakeup at 7", kRefused},
    {kC, "03/15/2026 07:05:00 x", kRefused},
    {kC, "03/15/2026x", kRefused},
    {kC, "03/15/2026 07:05:", kRefused},
    {kC, "03/15/202607:05:00", kRefused},
    {kC, "03/15-2026", kRefused},
    {kC, "03/15", kRefused},
    {kC, "7", kRefused},
    {kC, "03/15/20261", kRefused},
    {kC, "003/15/2026", kRefused},
    {kC, "March 15, 2026", kRefused},
    {kC, "-03/15/2026", kRefused},
    {kC, "０３/１５/２０２６", kRefused},  // full-width digits

    // Fields out of range.
    {kC, "13/01/2026", kRefused},  // month 13; day-month-year is not tried here
    {kC, "01/32/2026", kRefused},
    {kC, "02/30/2024", kRefused},
    {kC, "02/29/2025", kRefused},
    {kC, "02/29/2024", {2024, 2, 29, 0, 0, 0}},
    {kC, "02/29/1900", kRefused},
    {kC, "02/29/2000", {2000, 2, 29, 0, 0, 0}},
    {kC, "00/10/2026", kRefused},
    {kC, "03/15/2026 24:00:00", kRefused},
    {kC, "03/15/2026 23:60:00", kRefused},
    {kC, "03/15/2026 23:59:60", kRefused},
    {kC, "03/15/0099", kRefused},  // before the year 100
    {kC, "03/15/0100", {100, 3, 15, 0, 0, 0}},

    // Month first in the C locale and in en_US: 03/04 is 4 March.
    {kC, "03/04/2026", {2026, 3, 4, 0, 0, 0}},
    {kUS, "03/04/2026", {2026, 3, 4, 0, 0, 0}},
    {kUS, "15/03/2026", kRefused},

    // Day-month-year locales: the locale's order first, then month first,
    // so that the program's own forms still read.
    {kGB, "15/03/2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kGB, "03/04/2026", {2026, 4, 3, 0, 0, 0}},
    {kGB, "03/15/2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kGB, "03-15-2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kGB, "15/3/26", {2026, 3, 15, 0, 0, 0}},
    {kGB, "31/12/2037 23:59:59", {2037, 12, 31, 23, 59, 59}},
    {kGB, "32/12/2037", kRefused},
    {kGB, "13/13/2026", kRefused},
    {kDE, "15.03.2026 07:05", {2026, 3, 15, 7, 5, 0}},
    {kFR, "01/02/1971", {1971, 2, 1, 0, 0, 0}},

    // Year-month-day locales: a short year first, else month first.
    {kCN, "26/03/15 下午3:05", {2026, 3, 15, 15, 5, 0}},
    {kCN, "03-04-05", {2003, 4, 5, 0, 0, 0}},
    {kCN, "03/15/2026 07:05:00", {2026, 3, 15, 7, 5, 0}},
    {kCN, "03-04-2026 07:05:00", {2026, 3, 4, 7, 5, 0}},
    {kJP, "70/12/31", {1970, 12, 31, 0, 0, 0}},
    {kCN, "07:05:00", {1899, 12, 30, 7, 5, 0}},
};

// Runs each row on a fresh object under its own locale. Return value, status and fields are
// checked separately, since a parse could report failure and still leave old fields behind.
TEST(COleDateTimeParse, TableOfTexts)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "LANG=" << c.locale << " text=\"" << c.text << "\"");
        ScopedEnv env;
        env.UserLocale(c.locale);

        COleDateTime t(2001, 2, 3, 4, 5, 6);  // a value the parse must replace
        const bool bExpectOk = !(c.expected == kRefused);
        const BOOL bOk = t.ParseDateTime(c.text);
        EXPECT_EQ(bOk, bExpectOk ? TRUE : FALSE);
        EXPECT_EQ(t.GetStatus(), bExpectOk ? COleDateTime::valid : COleDateTime::invalid);
        EXPECT_EQ(FieldsOf(t), c.expected);
    }
}

// The display form that the program writes is read back whatever the
// user's locale: same year always, same value whenever the day is above 12
// (so that no locale can read it day first).
TEST(COleDateTimeParse, DisplayFormReadsBackInEveryLocale)
{
    // The names differ in shape: no region, no encoding, an encoding other than UTF-8, or a
    // modifier such as @euro. They may change the order of day and month, but none may make the
    // parse fail.
    const char* const locales[] = {"C", "POSIX", kC, kUS, kGB, kDE, kFR, kCN, kJP, "ko_KR.UTF-8",
                                   "hu_HU", "es_US.UTF-8", "en", "zh_TW.Big5", "de_DE@euro"};
    const COleDateTime values[] = {
        COleDateTime(1971, 1, 13, 0, 0, 0),
        COleDateTime(2026, 3, 15, 7, 5, 0),
        COleDateTime(2037, 12, 31, 23, 59, 59),
        COleDateTime(2026, 4, 3, 12, 0, 1),  // day 3: read 4 March in day-first locales
    };
    for (const char* locale : locales) {
        ScopedEnv env;
        env.UserLocale(locale);
        for (const COleDateTime& v : values) {
            const CString shown = v.Format("%m-%d-%Y %H:%M:%S");
            SCOPED_TRACE(testing::Message() << "LANG=" << locale << " text=" << shown.GetString());
            COleDateTime back;
            ASSERT_TRUE(back.ParseDateTime(shown));
            EXPECT_EQ(back.GetYear(), v.GetYear());
            // 03-15-2026 cannot be day first, as there is no month 15, so the fallback must
            // restore the exact value. 04-03-2026 can be read as 4 March, so for it just the year
            // is compared.
            if (v.GetDay() > 12) {
                EXPECT_EQ(back, v);
            }
        }
    }
}

// LC_ALL wins over LC_TIME, which wins over LANG; an empty one counts as unset.
TEST(COleDateTimeParse, LocaleComesFromTheEnvironmentInOrder)
{
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        Fields expected;  // of "03/04/05"
    };
    // Each order turns 03/04/05 into a valid date, and the three dates differ: 4 March 2005, 3
    // April 2005 and 5 April 2003. The result therefore tells which variable was obeyed.
    const Fields monthFirst{2005, 3, 4, 0, 0, 0};
    const Fields dayFirst{2005, 4, 3, 0, 0, 0};
    const Fields yearFirst{2003, 4, 5, 0, 0, 0};
    // Null leaves a variable unset and "" sets it empty; both let the next one decide. The last
    // row has a lower-case region and no encoding, yet must still give day first.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, monthFirst},
        {nullptr, nullptr, kGB, dayFirst},
        {nullptr, kCN, kGB, yearFirst},
        {kUS, kCN, kGB, monthFirst},
        {"", kCN, kGB, yearFirst},
        {"", "", kGB, dayFirst},
        {kGB, nullptr, kUS, dayFirst},
        {nullptr, nullptr, "en_gb", dayFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
                                        << " LC_TIME=" << (c.lcTime ? c.lcTime : "(unset)")
                                        << " LANG=" << (c.lang ? c.lang : "(unset)"));
        ScopedEnv env;
        // All three are given in each row, so that values from the shell running the tests cannot
        // decide the result.
        env.Set("LC_ALL", c.lcAll).Set("LC_TIME", c.lcTime).Set("LANG", c.lang);
        COleDateTime t;
        ASSERT_TRUE(t.ParseDateTime("03/04/05"));
        EXPECT_EQ(FieldsOf(t), c.expected);
    }
}

// A named language id decides the order itself, whatever the environment.
TEST(COleDateTimeParse, ExplicitLanguageIdOverridesTheEnvironment)
{
    struct Case {
        LCID lcid;
        Fields expected;  // of "03/04/05"
    };
    // With the environment held at en_GB, the American, Chinese and Japanese rows can pass only if
    // the id wins over it. The British and German rows share the environment's order and show that
    // the id is accepted.
    const Case cases[] = {
        {0x0409, {2005, 3, 4, 0, 0, 0}},  // English (United States)
        {0x0809, {2005, 4, 3, 0, 0, 0}},  // English (United Kingdom)
        {0x0407, {2005, 4, 3, 0, 0, 0}},  // German
        {0x0804, {2003, 4, 5, 0, 0, 0}},  // Chinese (PRC)
        {0x0411, {2003, 4, 5, 0, 0, 0}},  // Japanese
        {LANG_USER_DEFAULT, {2005, 4, 3, 0, 0, 0}},  // the environment: en_GB
    };
    ScopedEnv env;
    env.UserLocale(kGB);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lcid=0x" << std::hex << c.lcid);
        COleDateTime t;
        ASSERT_TRUE(t.ParseDateTime("03/04/05", 0, c.lcid));
        EXPECT_EQ(FieldsOf(t), c.expected);
    }
}

TEST(COleDateTimeParse, FlagsKeepOnlyTheDateOrOnlyTheTime)
{
    ScopedEnv env;
    env.UserLocale(kC);
    COleDateTime t;
    ASSERT_TRUE(t.ParseDateTime("03/15/2026 07:05:09", VAR_DATEVALUEONLY));
    EXPECT_EQ(FieldsOf(t), (Fields{2026, 3, 15, 0, 0, 0}));
    // The same object is parsed again: the date must become the zero day, 30 December 1899, and
    // not stay at the 15 March left by the call before.
    ASSERT_TRUE(t.ParseDateTime("03/15/2026 07:05:09", VAR_TIMEVALUEONLY));
    EXPECT_EQ(FieldsOf(t), (Fields{1899, 12, 30, 7, 5, 9}));
    // A flag narrows what is kept, not what is accepted.
    EXPECT_FALSE(t.ParseDateTime("garbage", VAR_DATEVALUEONLY));
}

TEST(COleDateTimeParse, FailureResetsAndLaterSuccessRecovers)
{
    COleDateTime t(2026, 3, 15, 7, 5, 0);
    // Null counts as unreadable text, and the valid value held before must not survive it.
    EXPECT_FALSE(t.ParseDateTime(nullptr));
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(t.GetYear(), AFX_OLE_DATETIME_ERROR);
    // An invalid value formats as a fixed text, whereas one with the null status gives an empty
    // text.
    EXPECT_EQ(t.Format("%Y"), "Invalid DateTime");

    // A four-digit year first reads the same in every locale, so this test needs no ScopedEnv.
    // Success must also clear the invalid status.
    EXPECT_TRUE(t.ParseDateTime("2030-01-02 03:04:05"));
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(FieldsOf(t), (Fields{2030, 1, 2, 3, 4, 5}));
}

// The constructor refuses impossible fields instead of carrying them over as CTime does: 29
// February 2025 is invalid here, not 1 March. Years run from 100 to 9999, and both ends are tested
// with their neighbours.
TEST(COleDateTime, ConstructionChecksTheFields)
{
    struct Case {
        Fields in;
        bool bValid;
    };
    const Case cases[] = {
        {{2024, 2, 29, 0, 0, 0}, true},
        {{2025, 2, 29, 0, 0, 0}, false},
        {{2026, 13, 1, 0, 0, 0}, false},
        {{2026, 0, 1, 0, 0, 0}, false},
        {{2026, 4, 31, 0, 0, 0}, false},
        {{2026, 1, 1, 24, 0, 0}, false},
        {{2026, 1, 1, 23, 60, 0}, false},
        {{2026, 1, 1, 23, 59, -1}, false},
        {{99, 12, 31, 0, 0, 0}, false},
        {{100, 1, 1, 0, 0, 0}, true},
        {{9999, 12, 31, 23, 59, 59}, true},
        {{10000, 1, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in);
        COleDateTime t(c.in.y, c.in.mo, c.in.d, c.in.h, c.in.mi, c.in.s);
        EXPECT_EQ(t.GetStatus(), c.bValid ? COleDateTime::valid : COleDateTime::invalid);
        EXPECT_EQ(FieldsOf(t), c.bValid ? c.in : kRefused);
    }

    // The default value is a valid date, the zero of the scale, and not a null or invalid one.
    const COleDateTime zero;
    EXPECT_EQ(zero.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(FieldsOf(zero), (Fields{1899, 12, 30, 0, 0, 0}));
}

TEST(COleDateTime, FormatUsesStrftimeCodes)
{
    ScopedEnv env;
    env.UserLocale(kC);
    const COleDateTime t(2026, 3, 15, 7, 5, 0);
    EXPECT_EQ(t.Format("%m-%d-%Y %H:%M:%S"), "03-15-2026 07:05:00");
    // 15 March 2026 is day 31 + 28 + 15 = 74 of the year, and %j pads it to three digits.
    EXPECT_EQ(t.Format("%A %j %I %p"), "Sunday 074 07 AM");
    EXPECT_EQ(COleDateTime().Format("%Y-%m-%d %A"), "1899-12-30 Saturday");
    EXPECT_EQ(COleDateTime(2000, 12, 31, 0, 0, 0).Format("%a %j"), "Sun 366");
    // strftime returns 0 both for an empty result and for a buffer that is too small, so an empty
    // format must not be taken for a buffer that needs to grow.
    EXPECT_EQ(t.Format(""), "");

    // Null is a third status beside valid and invalid: it formats as no text at all, though
    // GetYear still reports the error value.
    COleDateTime none(t);
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format("%Y"), "");
    EXPECT_EQ(none.GetYear(), AFX_OLE_DATETIME_ERROR);
}

} // namespace
