// CTime's local-time conversion against the C library's mktime, in zones
// with daylight saving, half-hour changes, a skipped day and local mean
// time before 1970: the conversion reads the zone once, so these cases show
// that it still gives what mktime gives at every change of offset.
#include <afx/core/CTime.h>

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct LocalParts {
    int y, mo, d, h, mi, s;
};

// What mktime makes of a local time, or nothing where it fails.
bool Mktime(const LocalParts& p, std::time_t& out)
{
    std::tm tm{};
    tm.tm_year = p.y - 1900;
    tm.tm_mon = p.mo - 1;
    tm.tm_mday = p.d;
    tm.tm_hour = p.h;
    tm.tm_min = p.mi;
    tm.tm_sec = p.s;
    tm.tm_isdst = -1;
    tm.tm_wday = -1;
    out = std::mktime(&tm);
    return tm.tm_wday >= 0;
}

LocalParts PartsOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string Show(const LocalParts& p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
    return buf;
}

// Compares CTime with mktime for one local time; counts disagreements.
int Disagrees(const LocalParts& p)
{
    std::time_t expected = 0;
    bool ok = Mktime(p, expected);
    CTime t(p.y, p.mo, p.d, p.h, p.mi, p.s);
    if (t.HasValue() != ok || (ok && t.GetTime() != expected)) {
        ADD_FAILURE() << Show(p) << ": CTime " << (t.HasValue() ? std::to_string(t.GetTime()) : "none")
                      << ", mktime " << (ok ? std::to_string(expected) : "fails");
        return 1;
    }
    return 0;
}

// The instants in [from, to) where the zone's offset from UTC changes,
// found to the second.
std::vector<std::time_t> Changes(std::time_t from, std::time_t to)
{
    auto offset = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_gmtoff;
    };
    std::vector<std::time_t> found;
    const std::time_t step = 6 * 3600;
    for (std::time_t t = from; t < to; t += step) {
        if (offset(t) == offset(t + step))
            continue;
        std::time_t lo = t, hi = t + step;  // offset(lo) != offset(hi)
        while (hi - lo > 1) {
            std::time_t mid = lo + (hi - lo) / 2;
            (offset(mid) == offset(lo) ? lo : hi) = mid;
        }
        found.push_back(hi);
    }
    return found;
}

TEST(LocalTime, AgreesWithMktimeAroundEveryChangeOfOffset)
{
    const char* const zones[] = {
        "Europe/Berlin",        // summer time, and double summer time in 1945 and 1947
        "America/New_York",     // daylight saving since 1918, rules changed in 2007
        "Asia/Shanghai",        // daylight saving 1986 to 1991, local mean time before 1901
        "Australia/Lord_Howe",  // half-hour daylight saving
        "Pacific/Apia",         // skipped 30 December 2011, crossing the date line
        "America/Sao_Paulo",    // changes at midnight: the day starts at 01:00
        "Europe/Dublin",        // negative daylight saving in tzdata
        "EST5EDT,M3.2.0,M11.1.0",  // a POSIX rule, no zone file
    };
    const std::time_t from = -2208988800;  // 1900-01-01 UTC
    const std::time_t to = 2240524800;     // 2041-01-01 UTC
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ScopedEnv env;
        env.Set("TZ", zone);
        std::vector<std::time_t> changes = Changes(from, to);
        ASSERT_FALSE(changes.empty());
        int bad = 0;
        for (std::time_t change : changes) {
            // Every 10 minutes from a day before to a day after, plus the
            // seconds next to the change as the clock shows them on both sides.
            for (std::time_t t = change - 86400; t <= change + 86400 && bad < 10; t += 600)
                bad += Disagrees(PartsOf(t));
            for (std::time_t t : {change - 3601, change - 1, change, change + 1, change + 3599, change + 3600}) {
                LocalParts p = PartsOf(t);
                bad += Disagrees(p);
                // The same clock reading shifted by the change's size lands
                // in the gap or the overlap.
                for (int shift : {-3600, -1800, 1800, 3600}) {
                    LocalParts q = p;
                    q.s += shift;
                    bad += Disagrees(q);
                }
            }
            if (bad >= 10)
                break;
        }
        // A sweep over the whole range, away from the changes too.
        for (std::time_t t = from; t < to && bad < 10; t += 7 * 86400 + 4567)
            bad += Disagrees(PartsOf(t));
        EXPECT_EQ(bad, 0);
    }
}

TEST(LocalTime, OutOfRangePartsAreNormalisedAsMktimeDoes)
{
    ScopedEnv env;
    env.Set("TZ", "America/New_York");
    const LocalParts cases[] = {
        {2024, 13, 1, 0, 0, 0},     // month 13: January of the next year
        {2024, 0, 1, 0, 0, 0},      // month 0: December of the year before
        {2024, -13, 1, 0, 0, 0},
        {2024, 3, 0, 12, 0, 0},     // day 0: the last day of February
        {2024, 2, 30, 12, 0, 0},
        {2024, 3, 10, 26, 30, 0},   // hour 26 on the day the clocks go forward
        {2024, 3, 10, 2, 30, 0},    // in the hour that does not exist
        {2024, 11, 3, 1, 30, 0},    // in the hour that comes twice
        {2024, 11, 3, 0, 90, 0},    // reaches that hour by minutes
        {2024, 1, 1, 0, 0, -1},
        {1969, 12, 31, 23, 59, 59},
        {1901, 12, 13, 20, 45, 52},
        {1850, 6, 1, 12, 0, 0},     // before the zone's first rule: local mean time
    };
    for (const LocalParts& p : cases)
        EXPECT_EQ(Disagrees(p), 0) << Show(p);
}

TEST(LocalTime, FollowsAChangeOfTimeZone)
{
    ScopedEnv env;
    const LocalParts p{2024, 7, 1, 12, 0, 0};
    env.Set("TZ", "Asia/Shanghai");
    const CTime china(p.y, p.mo, p.d, p.h, p.mi, p.s);
    env.Set("TZ", "Europe/Berlin");
    const CTime berlin(p.y, p.mo, p.d, p.h, p.mi, p.s);
    EXPECT_EQ(berlin.GetTime() - china.GetTime(), 6 * 3600);
    EXPECT_EQ(Disagrees(p), 0);
    env.Set("TZ", nullptr);  // the system's zone, as at a desk without TZ
    EXPECT_EQ(Disagrees(p), 0);
}

} // namespace
