/*
 * Reads the database's clock, the links, the waiting rows and the open alerts, in that order, and
 * writes each part to the stream as it goes. Stored times pass through Seconds so that they can be
 * subtracted from the one clock reading taken at the start, and Age words the difference. A
 * missing, stale or down link makes the result critical; open alerts count only after that, and
 * the length of the queue does not affect the level.
 */
#include "PhoneStatus.h"

#include "PhoneDb.h"

#include <afx/db/CDatabase.h>

#include <schema/PhoneTables.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace schema = tolvane::schema;

namespace {

// The open alerts listed at most; the count says how many there are.
constexpr int kAlertsShown = 20;

// A stored time ("2026-12-25 10:00:00", with or without a T, a fraction or a
// Z) as seconds since 1970 in UTC; nothing for text that is no time.
std::optional<long long> Seconds(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    // Seven conversions must succeed, the separator included: "2026-12-25 10:00" gives six and is
    // refused. Whatever follows the seconds is ignored, so a fraction or Z does no harm, but an
    // offset such as +02 would be dropped as well: the text has to be in UTC.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
        (sep != ' ' && sep != 'T'))
        return std::nullopt;
    std::tm tm{};
    // A tm counts years from 1900 and months from 0, so 2026-12 is stored as 126 and 11.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, where mktime would apply the local time zone of the machine.
    // It also carries over days out of range: 30 February becomes a day in March.
    return static_cast<long long>(timegm(&tm));
}

std::string Age(long long nSeconds)
{
    // A stored time can lie ahead of the clock reading; it then shows as 0 s.
    if (nSeconds < 0)
        nSeconds = 0;
    // Each unit starts at two of its own, and the division drops the rest: 119 gives "119 s", 120
    // gives "2 min", 7199 gives "119 min" and 7200 gives "2 h".
    if (nSeconds < 120)
        return std::to_string(nSeconds) + " s";
    if (nSeconds < 7200)
        return std::to_string(nSeconds / 60) + " min";
    return std::to_string(nSeconds / 3600) + " h";
}

const char* NowQuery(CDatabase::Engine engine)
{
    switch (engine) {
    case CDatabase::engineSQLite: return "SELECT strftime('%Y-%m-%d %H:%M:%S', 'now')";
    case CDatabase::enginePostgreSQL: return "SELECT CAST(now() AT TIME ZONE 'UTC' AS VARCHAR(32))";
    case CDatabase::engineMariaDB: return "SELECT CAST(UTC_TIMESTAMP() AS CHAR(32))";
    }
    return "";
}

}  // namespace

CStatusLevel PrintStatus(CDatabase& db, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    const std::optional<long long> now = Seconds(QueryTexts(db, NowQuery(engine), 1).at(0).at(0));
    bool bCritical = false;

    // The links.
    namespace link = schema::phoneLink;
    // The row indexes below follow the order of this SELECT, from 0 for the name to 5 for the last
    // error, and the 6 is its number of columns; change them together.
    const auto links = QueryTexts(db,
                                  std::string("SELECT [") + link::kLinkName.pszName + "], [" + link::kState.pszName +
                                      "], [" + link::kSince.pszName + "], [" + link::kPeer.pszName + "], [" +
                                      link::kHeartbeat.pszName + "], [" + link::kLastError.pszName + "] FROM " +
                                      link::kSqlName + " ORDER BY [" + link::kLinkName.pszName + "]",
                                  6);
    if (links.empty()) {
        out << "links: none; no controller has reported\n";
        bCritical = true;
    }
    for (const auto& row : links) {
        const std::string& state = row[1];
        out << "link " << OneLine(row[0]) << ": " << OneLine(state) << " since " << row[2];
        if (!row[3].empty())
            out << ", peer " << OneLine(row[3]);
        const std::optional<long long> beat = Seconds(row[4]);
        // An unreadable clock or heartbeat counts as stale, so doubt leads to critical. A
        // heartbeat exactly kGoneAfterS old is still accepted.
        const bool bStale = !now || !beat || *now - *beat > link::kGoneAfterS;
        out << ", heartbeat " << (beat && now ? Age(*now - *beat) + " ago" : row[4]);
        if (bStale)
            out << " (stale: the controller is gone)";
        // An error text still stored for a link that is up is not shown.
        if (state != link::kUp && !row[5].empty())
            out << ", last error: " << OneLine(row[5]);
        out << "\n";
        if (bStale || state == link::kDown)
            bCritical = true;
    }

    // The queue: rows waiting, and how long the oldest has waited.
    namespace q = schema::phoneCtrl;
    // An aggregate without GROUP BY returns one row even when nothing waits, so at(0) holds. MIN
    // is NULL then, which is why the lookup of the oldest row runs only for a count other than 0.
    const auto waiting = QueryTexts(db,
                                    std::string("SELECT COUNT(*), MIN([") + q::kSerialNo.pszName + "]) FROM " +
                                        q::kSqlName + " WHERE [" + q::kProcess.pszName +
                                        "] = " + std::to_string(schema::kQueued),
                                    2);
    const std::string nWaiting = waiting.at(0).at(0);
    out << "queue: " << nWaiting << (nWaiting == "1" ? " row waiting" : " rows waiting");
    if (nWaiting != "0") {
        // The lowest serialNo stands for the oldest row, and its time comes from the audit table.
        // Without an audit row or a readable time, the row is named but its wait is left out.
        const auto oldest = QueryTexts(db,
                                       std::string("SELECT [") + schema::phoneCtrlAudit::kInsertedAt.pszName +
                                           "] FROM " + schema::phoneCtrlAudit::kSqlName +
                                           " WHERE [serialNo] = " + std::to_string(std::stoll(waiting.at(0).at(1))),
                                       1);
        const std::optional<long long> at = oldest.empty() ? std::nullopt : Seconds(oldest[0][0]);
        out << ", the oldest (row " << waiting.at(0).at(1) << ")";
        if (at && now)
            out << " for " << Age(*now - *at);
    }
    out << "\n";

    // The open alerts, newest first.
    namespace a = schema::phoneAlert;
    // All open alerts are fetched, not just those shown, so that size() is the true count: with 25
    // open, 20 are listed and the last line says 5 more.
    const auto alerts = QueryTexts(db,
                                   std::string("SELECT [") + a::kAlertNo.pszName + "], [" + a::kRaisedAt.pszName +
                                       "], [" + a::kKind.pszName + "], [" + a::kMaincode.pszName + "], [" +
                                       a::kText.pszName + "] FROM " + a::kSqlName + " WHERE [" + a::kAckAt.pszName +
                                       "] IS NULL ORDER BY [" + a::kRaisedAt.pszName + "] DESC, [" +
                                       a::kAlertNo.pszName + "] DESC",
                                   5);
    out << "alerts: " << alerts.size() << " open\n";
    for (size_t i = 0; i < alerts.size() && i < static_cast<size_t>(kAlertsShown); ++i) {
        const auto& row = alerts[i];
        out << "  alert " << row[0] << " at " << row[1] << ": " << row[2];
        if (!row[3].empty())
            out << " " << OneLine(row[3]);
        out << ": " << OneLine(row[4]) << "\n";
    }
    if (alerts.size() > static_cast<size_t>(kAlertsShown))
        out << "  and " << alerts.size() - kAlertsShown << " more\n";

    // Critical outranks alerts: a link that is down together with open alerts returns critical.
    if (bCritical)
        return CStatusLevel::critical;
    return alerts.empty() ? CStatusLevel::ok : CStatusLevel::alerts;
}
