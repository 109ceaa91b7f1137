/*
 * Formats moments as UTC text and SQL literals through one strftime helper, and recovers the
 * moment behind a timestamp column.
 */
#include "TableTime.h"

namespace tolvane::tables {

namespace {

std::string Utc(std::time_t t, const char* pszFormat)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, pszFormat, &tm);
    return text;
}

}  // namespace

std::string UtcText(std::time_t t)
{
    return Utc(t, "%Y-%m-%d %H:%M:%S");
}

std::string IsoUtc(std::time_t t)
{
    return Utc(t, "%Y-%m-%dT%H:%M:%SZ");
}

std::string TimestampLiteral(std::time_t t, bool bPostgres)
{
    return TimestampLiteral(UtcText(t), bPostgres);
}

std::string TimestampLiteral(const std::string& digits, bool bPostgres)
{
    return (bPostgres ? "TIMESTAMP '" : "'") + digits + "'";
}

std::time_t StoredUtc(const CTime& t)
{
    if (!t.HasValue())
        return 0;
    // In a zone at UTC+2 a stored 22:40 arrives as the moment 20:40 UTC; localtime_r restores
    // 22:40 and timegm reads that as UTC.
    std::time_t local = t.GetTime();
    std::tm tm{};
    localtime_r(&local, &tm);
    return timegm(&tm);
}

}  // namespace tolvane::tables
