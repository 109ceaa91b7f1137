#include <afx/core/private/LocalTime.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace afxcore {

namespace {

constexpr std::int64_t kDay = 86400;
// No zone is further than this from UTC (tzdata's largest offsets, local
// mean times included, stay under 16 hours).
constexpr std::int64_t kFarthestOffset = 16 * 3600;
// How densely a day's neighbourhood is sampled for a change of offset.
// Offsets change at most a few times a year, never twice within an hour.
constexpr std::int64_t kSampleStep = 3600;
constexpr size_t kMostCachedDays = 8192;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 to a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

class Zone {
public:
    // The offset from UTC that holds for every local time of local day
    // nDay, or nothing when it changes on or near that day.
    std::optional<std::int64_t> SteadyOffset(std::int64_t nDay)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Follow();
        auto it = m_days.find(nDay);
        if (it != m_days.end())
            return it->second;
        if (m_days.size() >= kMostCachedDays)
            m_days.clear();
        std::optional<std::int64_t> offset = Measure(nDay);
        m_days.emplace(nDay, offset);
        return offset;
    }

private:
    // Reads the zone again when TZ has changed since the last look, as
    // mktime would.
    void Follow()
    {
        const char* tz = std::getenv("TZ");
        std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
        if (m_bRead && now == m_tz)
            return;
        tzset();
        m_tz = std::move(now);
        m_bRead = true;
        m_days.clear();
    }

    static std::optional<std::int64_t> OffsetAt(std::int64_t t)
    {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        if (!localtime_r(&tt, &tm))
            return std::nullopt;
        return static_cast<std::int64_t>(tm.tm_gmtoff);
    }

    // Every instant whose local time can fall on nDay lies within the
    // farthest offset of that day; when all of them share one offset, each
    // local time of the day has exactly one instant.
    static std::optional<std::int64_t> Measure(std::int64_t nDay)
    {
        const std::int64_t first = nDay * kDay - kFarthestOffset;
        const std::int64_t last = (nDay + 1) * kDay + kFarthestOffset;
        std::optional<std::int64_t> offset = OffsetAt(first);
        if (!offset)
            return std::nullopt;
        for (std::int64_t t = first + kSampleStep; t <= last; t += kSampleStep) {
            if (OffsetAt(t) != offset)
                return std::nullopt;
        }
        if (OffsetAt(last) != offset)
            return std::nullopt;
        return offset;
    }

    std::mutex m_mutex;
    bool m_bRead = false;
    std::optional<std::string> m_tz;
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> m_days;
};

Zone& TheZone()
{
    static Zone zone;
    return zone;
}

bool ByMktime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, std::time_t& out)
{
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMonth - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMin;
    tm.tm_sec = nSec;
    tm.tm_isdst = -1;
    // mktime returns -1 both on failure and for the second before 1970 UTC;
    // only a successful call fills in the weekday.
    tm.tm_wday = -1;
    std::time_t t = std::mktime(&tm);
    if (tm.tm_wday < 0)
        return false;
    out = t;
    return true;
}

} // namespace

bool LocalCalendarToTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, std::time_t& out)
{
    // The local time as a count of seconds, normalised the way mktime
    // normalises out-of-range parts.
    const std::int64_t month0 = static_cast<std::int64_t>(nMonth) - 1;
    const std::int64_t year = static_cast<std::int64_t>(nYear) + FloorDiv(month0, 12);
    const auto month = static_cast<unsigned>(month0 - FloorDiv(month0, 12) * 12 + 1);
    if (year < -100000 || year > 100000)
        return ByMktime(nYear, nMonth, nDay, nHour, nMin, nSec, out);
    const std::int64_t local = (DaysFromCivil(year, month, 1) + nDay - 1) * kDay +
                               static_cast<std::int64_t>(nHour) * 3600 + static_cast<std::int64_t>(nMin) * 60 + nSec;
    std::optional<std::int64_t> offset = TheZone().SteadyOffset(FloorDiv(local, kDay));
    if (!offset)
        return ByMktime(nYear, nMonth, nDay, nHour, nMin, nSec, out);
    out = static_cast<std::time_t>(local - *offset);
    return true;
}

} // namespace afxcore
