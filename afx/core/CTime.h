// CTime: a point in time to the second.
//
// A CTime made with the default constructor holds no value: it is what a
// date field holds before a row has been read, and what a NULL database
// column reads as. HasValue() tells the two apart; Format() of a CTime
// without a value gives empty text.
#pragma once

#include <afx/core/CString.h>

#include <ctime>

class CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t t) : m_time(t), m_bHasValue(true) {}
    // A calendar time read as local time; nDST < 0 lets the C library decide
    // whether daylight saving applies. Out-of-range parts are normalised.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

    static CTime GetCurrentTime();

    BOOL HasValue() const { return m_bHasValue; }
    std::time_t GetTime() const { return m_time; }

    // Parts in local time. Undefined (0) without a value.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    // Renders the local time with the C library's strftime codes.
    CString Format(const char* pszFormat) const;

    friend bool operator==(const CTime& a, const CTime& b)
    {
        return a.m_bHasValue == b.m_bHasValue && (!a.m_bHasValue || a.m_time == b.m_time);
    }
    friend bool operator!=(const CTime& a, const CTime& b) { return !(a == b); }

private:
    bool LocalParts(std::tm& out) const;

    std::time_t m_time = 0;
    bool m_bHasValue = false;
};
