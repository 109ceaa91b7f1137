#include <afx/core/CTime.h>

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMonth - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMin;
    tm.tm_sec = nSec;
    tm.tm_isdst = nDST;
    std::time_t t = std::mktime(&tm);
    if (t != static_cast<std::time_t>(-1) || (nYear == 1969 && nMonth == 12 && nDay == 31)) {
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
    if (!pszFormat || !LocalParts(tm))
        return CString();
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, pszFormat, &tm);
    return CString(buf, static_cast<int>(n));
}
