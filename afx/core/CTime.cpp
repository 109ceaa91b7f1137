#include <afx/core/CTime.h>
#include <afx/core/private/TimeFormat.h>
#include <afx/core/private/LocalTime.h>

#include <cstring>
#include <string>

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    if (nDST < 0) {
        // The C library decides whether daylight saving applies.
        std::time_t t = 0;
        if (afxcore::LocalCalendarToTime(nYear, nMonth, nDay, nHour, nMin, nSec, t)) {
            m_time = t;
            m_bHasValue = true;
        }
        return;
    }
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMonth - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMin;
    tm.tm_sec = nSec;
    tm.tm_isdst = nDST;
    // mktime returns -1 both on failure and for the second before 1970 UTC;
    // only a successful call fills in the weekday.
    tm.tm_wday = -1;
    std::time_t t = std::mktime(&tm);
    if (tm.tm_wday >= 0) {
        m_time = t;
        m_bHasValue = true;
    }
}

CTime CTime::GetCurrentTime()
{
    return CTime(std::time(nullptr));
}

bool CTime::LocalParts(std::tm& out) const
{
    if (!m_bHasValue)
        return false;
    return localtime_r(&m_time, &out) != nullptr;
}

int CTime::GetYear() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_year + 1900 : 0; }
int CTime::GetMonth() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_mon + 1 : 0; }
int CTime::GetDay() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_mday : 0; }
int CTime::GetHour() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_hour : 0; }
int CTime::GetMinute() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_min : 0; }
int CTime::GetSecond() const { std::tm tm{}; return LocalParts(tm) ? tm.tm_sec : 0; }

CString CTime::Format(const char* pszFormat) const
{
    std::tm tm{};
    if (!LocalParts(tm))
        return CString();
    return AfxFormatTime(pszFormat, tm);
}

CString AfxFormatTime(const char* pszFormat, const std::tm& tm)
{
    if (!pszFormat || !*pszFormat)
        return CString();
    // strftime returns 0 when the buffer is too small, and also for a result
    // that is really empty (a "%p" without AM/PM texts): grow the buffer up
    // to a bound far above any output the format can give, then stop.
    const size_t nLimit = 4096 + 64 * std::strlen(pszFormat);
    std::string buf(64, '\0');
    for (;;) {
        size_t n = std::strftime(buf.data(), buf.size(), pszFormat, &tm);
        if (n > 0 || buf.size() >= nLimit) {
            buf.resize(n);
            return CString(std::move(buf));
        }
        buf.resize(buf.size() * 2);
    }
}
