// COleDateTime: a calendar date and time to the second, with no time zone.
//
// The value is held as its calendar fields (year 100 to 9999) and a status.
// A default COleDateTime is valid and lies on 30 December 1899 at midnight,
// the zero day of the class library's date values; a time read without a
// date falls on that day too.
//
// ParseDateTime reads the written forms of a date, a time, or both, that the
// user's default locale accepts. The rule, exactly:
//
// The locale. With LANG_USER_DEFAULT (0x0400), LANG_NEUTRAL (0) or the
// system default (0x0800), the user's default locale is the locale name that
// the environment gives for dates, as setlocale(LC_TIME, "") would choose it:
// LC_ALL, else LC_TIME, else LANG, the first that is set and not empty; "C"
// when none is. Only the name is read (language, then an optional "_"
// territory, up to any "." code set or "@" modifier), never the installed
// locale data, so the rule is the same whether or not that locale is
// installed. Any other LCID is read from its language id instead.
//
// The date order that the locale gives:
//   month-day-year: C, POSIX (also C.UTF-8), en with no territory, en_US,
//                   en_PH, es_US; LCIDs 0x0409, 0x3409 and 0x540A;
//   year-month-day: the languages zh, ja, ko, hu and lt, any territory;
//                   LCIDs of the primary languages 0x04, 0x11, 0x12, 0x0E, 0x27;
//   day-month-year: every other locale (en_GB, de, fr, ...).
//
// A date is three numbers joined by one separator used twice: "/", "-", "."
// or a run of blanks. Day and month have one or two digits.
//   - A first number of three or four digits is a year, and the date reads
//     year-month-day (ISO order) in every locale.
//   - Otherwise the date is read in the locale's order; if that gives no
//     valid date, it is read month-day-year. Month/day/year and the display
//     form month-day-year are the program's own forms and so are accepted in
//     every locale. A text valid both ways takes the locale's order: in a
//     day-month-year locale 03/04/2026 is 3 April, in C or en_US 4 March.
//     Day-month-year is not tried in a month-day-year locale: there
//     15/03/2026 fails.
//   - The year has one or two digits (a window: 00-29 are 2000-2029, 30-99
//     are 1930-1999), or three or four digits, read as written (100-9999).
//   - Also, in every locale: year年month月day日 (the Chinese and Japanese
//     long form), optionally followed by a time with or without blanks.
// A time is hour:minute or hour:minute:second; the colons may be ASCII ":"
// or full-width "：" (what a Chinese input method types). Each part has one
// or two digits. Without a marker the hour is 0-23. One marker may stand
// before or after the time, with or without blanks: AM/PM (any letter case)
// or 上午/下午; with a marker the hour is 1-12 (12 AM is midnight, 12 PM is
// noon). Minutes and seconds are 0-59; missing seconds are 0.
// The whole text is a date, a time, or a date then blanks then a time, with
// any blanks (spaces, tabs) before and after. A date without a time is
// midnight; a time without a date falls on 30 December 1899. Anything else
// fails: empty text, other characters or trailing text, month names, a date
// of two numbers, month 13, day 32, 30 February, hour 24, minute 60.
#pragma once

#include <afx/core/CString.h>

// ParseDateTime flags: keep only the time (the date becomes 30 December
// 1899), or only the date (the time becomes midnight).
#define VAR_TIMEVALUEONLY 0x00000001u
#define VAR_DATEVALUEONLY 0x00000002u

// What a field getter returns when the value is not valid.
#define AFX_OLE_DATETIME_ERROR (-1)

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    // A value from its fields; the status is invalid when they name no
    // date and time (year outside 100-9999, 30 February, hour 24, ...).
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);

    // Sets the fields; returns 0 when they are valid, else 1 with status invalid.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // The fields; AFX_OLE_DATETIME_ERROR unless the status is valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    // Reads a date and time by the rule above. TRUE and status valid on
    // success; FALSE and status invalid (the value reset) on failure.
    BOOL ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

    // Renders the value with the C library's strftime codes. A null value
    // gives empty text, an invalid one "Invalid DateTime".
    CString Format(LPCTSTR lpszFormat) const;

    friend bool operator==(const COleDateTime& a, const COleDateTime& b);
    friend bool operator!=(const COleDateTime& a, const COleDateTime& b) { return !(a == b); }

private:
    int m_nYear = 1899;
    int m_nMonth = 12;
    int m_nDay = 30;
    int m_nHour = 0;
    int m_nMinute = 0;
    int m_nSecond = 0;
    DateTimeStatus m_status = valid;
};
