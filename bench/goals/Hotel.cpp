/*
 * Builds the SQL that fills a test hotel and runs it on a new database. MakeHotel creates the
 * database, opens one RawSession on it and sends the room rows, the grades and then, if asked for,
 * the queue rows. RoomInsert and QueueInsert each return a single INSERT ... SELECT over a
 * sequence counted from 0, so the engine computes the rows itself. Column values are arithmetic on
 * the row number, so they repeat from run to run; only the rooms' insertion order is random.
 * NamesOf supplies the expressions for a room's extension and name.
 */
#include "bench/goals/Hotel.h"
#include "bench/goals/RawSession.h"

#include <string>

using tolvane::test::Engine;

namespace goals {

namespace {

std::string Table(Engine e, const char* name)
{
    // In PostgreSQL the tables are in the schema dbo; the other two engines take the bare name.
    return e == Engine::PostgreSQL ? std::string("dbo.") + name : std::string(name);
}

// NamesOf indexes this string with x % 52 + 1, so the 52 there must change with its length.
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";  // 52
// Twenty wings, one character each, whose code-point order is not their
// pinyin order.
const char kWings[] = "东西南北中春夏秋冬梅兰竹菊松柏金银玉翠云";  // 20

// The extension and the room name of row x (an integer column of the
// engine's sequence) in the shape, in the engine's dialect.
struct Names {
    std::string maincode, room;
};

// Returns SQL expressions, not values: x is pasted in as text, so it must name a column of the
// query that uses them.
Names NamesOf(Engine e, Shape shape, const std::string& x)
{
    const bool bSqlite = e == Engine::SQLite, bPg = e == Engine::PostgreSQL;
    // MariaDB's / gives a decimal quotient; DIV keeps it whole, as / between integers does in the
    // other two.
    const std::string div = e == Engine::MariaDB ? " DIV " : " / ";
    // Zero-pads a number: 12 at width 6 becomes 000012. PostgreSQL's LPAD takes text, hence the
    // cast. LPAD also cuts a longer value to the width, where printf lets it grow.
    auto pad = [&](const std::string& v, int width) {
        const std::string w = std::to_string(width);
        return bSqlite ? "printf('%0" + w + "d', " + v + ")"
                       : "LPAD(" + (bPg ? "(" + v + ")::text" : v) + ", " + w + ", '0')";
    };
    // MariaDB needs CONCAT because || means a logical OR there by default.
    auto cat = [&](std::initializer_list<std::string> parts) {
        std::string out;
        if (!bSqlite && !bPg)
            out = "CONCAT(";
        bool bFirst = true;
        for (const std::string& p : parts) {
            if (!bFirst)
                out += bSqlite || bPg ? " || " : ", ";
            out += p;
            bFirst = false;
        }
        return bSqlite || bPg ? out : out + ")";
    };
    auto text = [&](const std::string& v) { return bPg ? "(" + v + ")::text" : v; };
    switch (shape) {
    case Shape::digits: return {cat({"'8'", pad(x, 6)}), cat({"'Room '", text(x), "' 房间'"})};
    case Shape::mixedCase: {
        const std::string letter = "SUBSTR('" + std::string(kLetters) + "', " + x + " % 52 + 1, 1)";
        // For x = 79 the extension is b00001: 79 % 52 + 1 = 28 picks b, and 79 / 52 = 1 is the
        // number.
        return {cat({letter, pad(x + div + "52", 5)}), cat({"'Suite '", letter, text(x + div + "52")})};
    }
    case Shape::chinese: break;
    }
    const std::string wing = "SUBSTR('" + std::string(kWings) + "', " + x + " % 20 + 1, 1)";
    // For x = 45 the extension is 春楼00002房: 45 % 20 + 1 = 6 picks the sixth wing, and 45 / 20 = 2.
    return {cat({wing, "'楼'", pad(x + div + "20", 5), "'房'"}), cat({wing, "'楼'", text(x + div + "20"), "'号房间'"})};
}

// The rows of phoneRoom and phoneCtrl, made by the engine itself from a
// sequence 0..n-1 (x), each engine in its own dialect.
std::string RoomInsert(Engine e, int n, Shape shape)
{
    // The three SELECT lists below must give their values in this order.
    const std::string cols = " (Maincode, Room, CheckStatus, GradeStatus, KeyStatus, Keyword, DNDStatus, MWStatus, "
                             "WakeupStatus, WakeupTime, RoomStatus, InRoom, DateTime) ";
    // The sequences include their last number. n must be at least 1: SQLite's recursive query
    // would give row 0 even for n = 0.
    const std::string last = std::to_string(n - 1);
    const Names names = NamesOf(e, shape, e == Engine::MariaDB ? "seq" : "x");
    switch (e) {
    case Engine::SQLite:
        return "INSERT INTO phoneRoom" + cols +
               "WITH RECURSIVE seq(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM seq WHERE x < " + last + ") SELECT " +
               names.maincode + ", " + names.room +
               ", x % 2, 1 + x % 4, 1, "
               "printf('%04d', (x * 37) % 10000), x % 2, (x / 2) % 2, 1, "
               "datetime('2026-01-01 00:00:00', printf('+%d seconds', (x * 7919) % 31536000)), "
               "CASE x % 10 WHEN 0 THEN 'OOO' WHEN 1 THEN 'VCI' WHEN 2 THEN 'VCP' WHEN 3 THEN 'VDI' WHEN 4 THEN 'VDP' "
               "WHEN 5 THEN 'OCI' WHEN 6 THEN 'OCP' WHEN 7 THEN 'ODI' WHEN 8 THEN 'ODP' ELSE 'A' END, x % 2, "
               "datetime('2025-01-01 00:00:00', printf('+%d seconds', (x * 104729) % 31536000)) "
               "FROM seq ORDER BY random()";
    // The bigint casts matter: x * 104729 passes the 32-bit limit from x = 20506. The remainder by
    // 31536000, the seconds in 365 days, keeps each date within one year of its base.
    case Engine::PostgreSQL:
        return "INSERT INTO dbo.phoneRoom" + cols + "SELECT " + names.maincode + ", " + names.room +
               ", x % 2, 1 + x % 4, 1, "
               "lpad(((x * 37) % 10000)::text, 4, '0'), x % 2, (x / 2) % 2, 1, "
               "timestamp '2026-01-01' + ((x::bigint * 7919) % 31536000) * interval '1 second', "
               "(ARRAY['OOO','VCI','VCP','VDI','VDP','OCI','OCP','ODI','ODP','A'])[x % 10 + 1], x % 2, "
               "timestamp '2025-01-01' + ((x::bigint * 104729) % 31536000) * interval '1 second' "
               "FROM generate_series(0, " +
               last + ") AS x ORDER BY random()";
    case Engine::MariaDB:
        break;
    }
    // seq_0_to_N is a table of MariaDB's Sequence engine, and its column is called seq, which is
    // why NamesOf was given that name.
    return "INSERT INTO phoneRoom" + cols + "SELECT " + names.maincode + ", " + names.room +
           ", seq % 2, 1 + seq % 4, 1, "
           "LPAD((seq * 37) % 10000, 4, '0'), seq % 2, (seq DIV 2) % 2, 1, "
           "TIMESTAMPADD(SECOND, (seq * 7919) % 31536000, '2026-01-01'), "
           "ELT(seq % 10 + 1, 'OOO','VCI','VCP','VDI','VDP','OCI','OCP','ODI','ODP','A'), seq % 2, "
           "TIMESTAMPADD(SECOND, (seq * 104729) % 31536000, '2025-01-01') "
           "FROM seq_0_to_" +
           last + " ORDER BY RAND()";
}

// Extensions here take the digits form whatever the hotel's shape. With 1000 rooms, x = 1234 gives
// maincode 8000234 and, from 1234 * 7 = 8638, toMaincode 8000638. nRooms is a divisor and must not
// be 0.
std::string QueueInsert(Engine e, int n, int nRooms)
{
    const std::string cols =
        " (maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, reserve2) ";
    const std::string last = std::to_string(n - 1);
    const std::string rooms = std::to_string(nRooms);
    // The comment column holds a time as MM-dd-yyyy HH:mm:ss text; x = 1234 gives 11-03-2026
    // 10:34:00. Days stop at 28, so the date exists in every month.
    switch (e) {
    case Engine::SQLite:
        return "INSERT INTO phoneCtrl" + cols +
               "WITH RECURSIVE seq(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM seq WHERE x < " + last +
               ") SELECT printf('8%06d', x % " + rooms + "), x % 8, 1, x % 2, printf('8%06d', (x * 7) % " + rooms +
               "), printf('%02d-%02d-2026 %02d:%02d:00', 1 + x % 12, 1 + x % 28, x % 24, x % 60), '张三', "
               "printf('r%d', x % 100), 'q' FROM seq";
    case Engine::PostgreSQL:
        return "INSERT INTO dbo.phoneCtrl" + cols + "SELECT '8' || lpad((x % " + rooms +
               ")::text, 6, '0'), x % 8, 1, x % 2, '8' || lpad(((x * 7) % " + rooms +
               ")::text, 6, '0'), lpad((1 + x % 12)::text, 2, '0') || '-' || lpad((1 + x % 28)::text, 2, '0') || "
               "'-2026 ' || lpad((x % 24)::text, 2, '0') || ':' || lpad((x % 60)::text, 2, '0') || ':00', '张三', "
               "'r' || (x % 100), 'q' FROM generate_series(0, " + last + ") AS x";
    case Engine::MariaDB:
        break;
    }
    return "INSERT INTO phoneCtrl" + cols + "SELECT CONCAT('8', LPAD(seq % " + rooms +
           ", 6, '0')), seq % 8, 1, seq % 2, CONCAT('8', LPAD((seq * 7) % " + rooms +
           ", 6, '0')), CONCAT(LPAD(1 + seq % 12, 2, '0'), '-', LPAD(1 + seq % 28, 2, '0'), '-2026 ', "
           "LPAD(seq % 24, 2, '0'), ':', LPAD(seq % 60, 2, '0'), ':00'), '张三', CONCAT('r', seq % 100), 'q' "
           "FROM seq_0_to_" + last;
}

} // namespace

std::string ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::digits: return "digits";
    case Shape::mixedCase: return "mixed case";
    case Shape::chinese: break;
    }
    return "Chinese names";
}

tolvane::test::TestDatabase MakeHotel(Engine e, int nRooms, int nQueue, Shape shape)
{
    tolvane::test::TestDatabase tdb = tolvane::test::CreateTestDatabase(e);
    goals::RawSession db(tdb.connect);
    db.Exec(RoomInsert(e, nRooms, shape));
    // The numbers 1 to 4 match the GradeStatus values 1 + x % 4 that RoomInsert writes.
    db.Exec("INSERT INTO " + Table(e, "phoneGrade") +
                 " (phoneGrade, Description) VALUES (1, '国际长途'), (2, '国内长途'), (3, '内线'), (4, '市话')");
    if (nQueue > 0)
        db.Exec(QueueInsert(e, nQueue, nRooms));
    // Freshly loaded tables have no planner statistics in PostgreSQL until they are analyzed, so
    // the timed queries could otherwise get poor plans.
    if (e == Engine::PostgreSQL)
        db.Exec("ANALYZE");
    return tdb;
}

} // namespace goals
