/*
 * Parses, checks and renders calendar date-times without any time zone. ParseDateTime turns the
 * LCID into a date order, runs ParseText over a cursor, applies the flags and hands the fields to
 * SetDateTime, which checks them again and sets the status. The parse helpers return false on
 * failure and fill their result only once a reading is valid, so another order can be tried after
 * a failed one. Format goes the other way: it fills a std::tm, deriving weekday and day of year
 * from a day count, and leaves the rendering to AfxFormatTime.
 */
#include <afx/core/COleDateTime.h>
#include <afx/core/CTime.h>
#include <afx/core/private/TimeFormat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table unchecked, so it must be 1 to 12. IsValidDate tests the month
    // before it calls this, and its && order must stay that way.
    return (m == 2 && IsLeapYear(y)) ? 29 : days[m - 1];
}

bool IsValidDate(int y, int m, int d)
{
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool IsValidTime(int h, int m, int s)
{
    return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

// Days since 1 January 1970 of a proleptic Gregorian date.
long DaysFromCivil(int y, int m, int d)
{
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the year's end. For 1 January 1970: y 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// ---- the user's default locale -------------------------------------------

std::string_view UserLocaleName()
{
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable that is set but empty is passed over like an unset one, so the next in line
        // still gets its turn.
        if (value && *value)
            return value;
    }
    return "C";
}

DateOrder OrderOfLocaleName(std::string_view name)
{
    // Without a delimiter the search gives npos, which min cuts to the name's length.
    // "zh_CN.UTF-8" yields language "zh" and territory "CN"; "C.UTF-8" yields "C" and no
    // territory.
    const size_t langEnd = std::min(name.find_first_of("_.@"), name.size());
    const std::string_view lang = name.substr(0, langEnd);
    std::string_view territory;
    if (langEnd < name.size() && name[langEnd] == '_') {
        const std::string_view rest = name.substr(langEnd + 1);
        territory = rest.substr(0, std::min(rest.find_first_of(".@"), rest.size()));
    }

    if (lang == "C" || lang == "POSIX")
        return DateOrder::MonthDayYear;
    for (const char* ymd : {"zh", "ja", "ko", "hu", "lt"})
        if (EqualsNoCase(lang, ymd))
            return DateOrder::YearMonthDay;
    if (EqualsNoCase(lang, "en") &&
        (territory.empty() || EqualsNoCase(territory, "US") || EqualsNoCase(territory, "PH")))
        return DateOrder::MonthDayYear;
    if (EqualsNoCase(lang, "es") && EqualsNoCase(territory, "US"))
        return DateOrder::MonthDayYear;
    return DateOrder::DayMonthYear;
}

DateOrder OrderOfLcid(LCID lcid)
{
    const DWORD langId = lcid & 0xFFFFu;
    if (langId == LANG_NEUTRAL || langId == LANG_USER_DEFAULT || langId == 0x0800u)
        return OrderOfLocaleName(UserLocaleName());
    // These exact ids must be tested before the switch, which looks at the primary language alone
    // and would send them to day-month-year.
    if (langId == 0x0409u || langId == 0x3409u || langId == 0x540Au)
        return DateOrder::MonthDayYear;
    // The low ten bits hold the primary language, so regional variants share a case: 0x0804 &
    // 0x3FF is 0x04, year-month-day.
    switch (langId & 0x3FFu) {
    case 0x04: case 0x11: case 0x12: case 0x0E: case 0x27:
        return DateOrder::YearMonthDay;
    default:
        return DateOrder::DayMonthYear;
    }
}

// ---- the parse -------------------------------------------------------------

struct Number {
    int value = 0;
    // The count is kept beside the value because it decides whether a number can be a year, month
    // or day. Zero means that nothing was read.
    int digits = 0;
};

struct Parsed {
    bool hasDate = false;
    bool hasTime = false;
    // The defaults are the zero day at midnight, so a time parsed on its own already carries a
    // valid date.
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// A read position in the text; every Read/Match leaves it unchanged on failure.
class CCursor {
public:
    explicit CCursor(std::string_view text) : m_text(text) {}

    size_t Pos() const { return m_pos; }
    void SetPos(size_t pos) { m_pos = pos; }
    bool AtEnd() const { return m_pos == m_text.size(); }

    int SkipBlanks()
    {
        int n = 0;
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) {
            ++m_pos;
            ++n;
        }
        return n;
    }

    bool Match(std::string_view s)
    {
        if (m_text.substr(m_pos, s.size()) != s)
            return false;
        m_pos += s.size();
        return true;
    }

    bool MatchNoCase(std::string_view s)
    {
        if (!EqualsNoCase(m_text.substr(m_pos, s.size()), s))
            return false;
        m_pos += s.size();
        return true;
    }

    // One to maxDigits ASCII digits; a longer run is no number at all.
    bool ReadNumber(Number& out, int maxDigits)
    {
        // The whole run is measured before its length is judged, so "12345" with a limit of 4
        // fails instead of giving 1234 and leaving a stray 5. The callers' limits of 2 and 4 also
        // keep the value far from overflow.
        size_t end = m_pos;
        while (end < m_text.size() && m_text[end] >= '0' && m_text[end] <= '9')
            ++end;
        const int digits = static_cast<int>(end - m_pos);
        if (digits == 0 || digits > maxDigits)
            return false;
        out = Number{};
        for (size_t i = m_pos; i < end; ++i)
            out.value = out.value * 10 + (m_text[i] - '0');
        out.digits = digits;
        m_pos = end;
        return true;
    }

    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    void Advance() { ++m_pos; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// A written year: one or two digits through the window, otherwise as written.
int YearOf(const Number& n)
{
    // The digit count decides, not the value: "29" becomes 2029, while "0029" stays 29 and is then
    // refused as a year below 100.
    if (n.digits <= 2)
        return n.value < 30 ? 2000 + n.value : 1900 + n.value;
    return n.value;
}

bool TryOrder(const Number& y, const Number& m, const Number& d, Parsed& out)
{
    // ParseDate reads the second and third numbers with up to four digits, because their roles are
    // not known yet. Here the roles are fixed, so a long month or day rules this order out.
    if (m.digits > 2 || d.digits > 2)
        return false;
    const int year = YearOf(y);
    if (!IsValidDate(year, m.value, d.value))
        return false;
    out.year = year;
    out.month = m.value;
    out.day = d.value;
    return true;
}

bool ResolveDate(const Number& a, const Number& b, const Number& c, DateOrder order, Parsed& out)
{
    if (a.digits >= 3)
        return TryOrder(a, b, c, out);
    switch (order) {
    case DateOrder::YearMonthDay:
        if (TryOrder(a, b, c, out))
            return true;
        break;
    case DateOrder::DayMonthYear:
        if (TryOrder(c, b, a, out))
            return true;
        break;
    case DateOrder::MonthDayYear:
        break;
    }
    // Month-day-year is both a locale order and the fallback of the other two. In a day-month-year
    // locale 03/15/2026 first fails with month 15, then reads here as 15 March.
    return TryOrder(c, a, b, out);
}

// A date at the cursor; sets bLongForm when it ends in 日.
bool ParseDate(CCursor& cur, DateOrder order, Parsed& out, bool& bLongForm)
{
    Number a, b, c;
    if (!cur.ReadNumber(a, 4))
        return false;

    // The first number is followed by this character only in the long form, so a failure from here
    // on is final and the separator rules are not tried.
    if (cur.Match("年")) {
        if (!cur.ReadNumber(b, 2) || !cur.Match("月") || !cur.ReadNumber(c, 2) || !cur.Match("日"))
            return false;
        bLongForm = true;
        return TryOrder(a, b, c, out);
    }

    // The separator: one of / - . used twice, or blanks both times.
    const char sep = cur.Peek();
    // The separator is taken once, after the first number, and required again after the second:
    // 1/2-2026 fails at the "-". Runs of blanks may differ in length or mix spaces and tabs. At
    // the end of the text sep is zero, which matches no branch.
    auto readSeparator = [&cur, sep]() {
        if (sep == '/' || sep == '-' || sep == '.') {
            if (cur.Peek() != sep)
                return false;
            cur.Advance();
            return true;
        }
        return sep == ' ' || sep == '\t' ? cur.SkipBlanks() > 0 : false;
    };
    if (!readSeparator() || !cur.ReadNumber(b, 4) || !readSeparator() || !cur.ReadNumber(c, 4))
        return false;
    bLongForm = false;
    return ResolveDate(a, b, c, order, out);
}

// AM/PM or 上午/下午 at the cursor.
bool MatchMarker(CCursor& cur, bool& bPM)
{
    if (cur.MatchNoCase("AM") || cur.Match("上午")) {
        bPM = false;
        return true;
    }
    if (cur.MatchNoCase("PM") || cur.Match("下午")) {
        bPM = true;
        return true;
    }
    return false;
}

bool MatchTimeSeparator(CCursor& cur) { return cur.Match(":") || cur.Match("："); }

bool ParseTime(CCursor& cur, Parsed& out)
{
    bool bPM = false;
    bool bMarker = MatchMarker(cur, bPM);
    if (bMarker)
        cur.SkipBlanks();

    Number h, m, s;
    if (!cur.ReadNumber(h, 2) || !MatchTimeSeparator(cur) || !cur.ReadNumber(m, 2))
        return false;
    const size_t afterMinute = cur.Pos();
    // A separator after the minute commits to seconds, so "10:20:" fails, whereas "10:20" leaves s
    // at zero.
    if (MatchTimeSeparator(cur) && !cur.ReadNumber(s, 2))
        return false;
    if (s.digits == 0)
        cur.SetPos(afterMinute);

    // A trailing marker is looked for only when none came first. In "AM 10:20 AM" the second one
    // stays unread, and ParseText rejects it as trailing text. When no marker follows, the skipped
    // blanks are given back.
    if (!bMarker) {
        const size_t afterTime = cur.Pos();
        cur.SkipBlanks();
        bMarker = MatchMarker(cur, bPM);
        if (!bMarker)
            cur.SetPos(afterTime);
    }

    int hour = h.value;
    if (bMarker) {
        if (hour < 1 || hour > 12)
            return false;
        // The remainder turns 12 into 0 before the afternoon offset is added: 12 AM gives 0, 12 PM
        // gives 12 and 3 PM gives 15.
        hour = hour % 12 + (bPM ? 12 : 0);
    }
    if (!IsValidTime(hour, m.value, s.value))
        return false;
    out.hour = hour;
    out.minute = m.value;
    out.second = s.value;
    out.hasTime = true;
    return true;
}

bool ParseText(std::string_view text, DateOrder order, Parsed& out)
{
    CCursor cur(text);
    cur.SkipBlanks();
    const size_t start = cur.Pos();

    bool bLongForm = false;
    Parsed date;
    // The date is tried first. "10:20" fails there because ":" is no date separator, and the
    // cursor then goes back to start for the time. Once a date has been read, a bad remainder
    // fails the whole text with no second attempt.
    if (ParseDate(cur, order, date, bLongForm)) {
        date.hasDate = true;
        const int blanks = cur.SkipBlanks();
        if (!cur.AtEnd()) {
            // A numeric date needs a blank before the time to keep their digits apart; the long
            // form ends in 日, so the time may follow directly.
            if ((blanks == 0 && !bLongForm) || !ParseTime(cur, date))
                return false;
            cur.SkipBlanks();
        }
        out = date;
        return cur.AtEnd();
    }

    cur.SetPos(start);
    Parsed time;
    if (!ParseTime(cur, time))
        return false;
    cur.SkipBlanks();
    out = time;
    return cur.AtEnd();
}

} // namespace

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    if (!IsValidDate(nYear, nMonth, nDay) || !IsValidTime(nHour, nMin, nSec)) {
        *this = COleDateTime();
        m_status = invalid;
        return 1;
    }
    m_nYear = nYear;
    m_nMonth = nMonth;
    m_nDay = nDay;
    m_nHour = nHour;
    m_nMinute = nMin;
    m_nSecond = nSec;
    m_status = valid;
    return 0;
}

int COleDateTime::GetYear() const { return m_status == valid ? m_nYear : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMonth() const { return m_status == valid ? m_nMonth : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetDay() const { return m_status == valid ? m_nDay : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetHour() const { return m_status == valid ? m_nHour : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMinute() const { return m_status == valid ? m_nMinute : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetSecond() const { return m_status == valid ? m_nSecond : AFX_OLE_DATETIME_ERROR; }

BOOL COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags, LCID lcid)
{
    Parsed p;
    // The null test has to come first, since a string_view cannot be built from a null pointer.
    if (!lpszDate || !ParseText(lpszDate, OrderOfLcid(lcid), p)) {
        *this = COleDateTime();
        m_status = invalid;
        return FALSE;
    }
    // The flags act after the parse, so the whole text must be well formed even when half of it is
    // dropped. With both flags set the result is the zero day at midnight, still valid.
    if (!p.hasDate || (dwFlags & VAR_TIMEVALUEONLY)) {
        p.year = 1899;
        p.month = 12;
        p.day = 30;
    }
    if (!p.hasTime || (dwFlags & VAR_DATEVALUEONLY))
        p.hour = p.minute = p.second = 0;
    return SetDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second) == 0 ? TRUE : FALSE;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const
{
    if (m_status == null)
        return CString();
    if (m_status == invalid)
        return CString("Invalid DateTime");
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so the zero day has tm_year -1 and tm_mon
    // 11.
    tm.tm_year = m_nYear - 1900;
    tm.tm_mon = m_nMonth - 1;
    tm.tm_mday = m_nDay;
    tm.tm_hour = m_nHour;
    tm.tm_min = m_nMinute;
    tm.tm_sec = m_nSecond;
    // Days before 1970 are negative and so is their remainder, hence the added 7. For 30 December
    // 1899, days is -25569, the remainder -5, and (-5 + 7 + 4) % 7 = 6, a Saturday.
    const long days = DaysFromCivil(m_nYear, m_nMonth, m_nDay);
    tm.tm_wday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(m_nYear, 1, 1));
    tm.tm_isdst = 0;
    return AfxFormatTime(lpszFormat, tm);
}

bool operator==(const COleDateTime& a, const COleDateTime& b)
{
    if (a.m_status != b.m_status)
        return false;
    // Two invalid or two null values are equal whatever their fields hold; SetStatus can change
    // the status and leave old fields behind.
    if (a.m_status != COleDateTime::valid)
        return true;
    return a.m_nYear == b.m_nYear && a.m_nMonth == b.m_nMonth && a.m_nDay == b.m_nDay &&
           a.m_nHour == b.m_nHour && a.m_nMinute == b.m_nMinute && a.m_nSecond == b.m_nSecond;
}
