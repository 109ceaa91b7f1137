#include "bench/goals/Hotel.h"
#include "bench/goals/RawSession.h"

#include <string>

using tolvane::test::Engine;

namespace goals {

namespace {

std::string Table(Engine e, const char* name)
{
    return e == Engine::PostgreSQL ? std::string("dbo.") + name : std::string(name);
}

// The rows of phoneRoom and phoneCtrl, made by the engine itself from a
// sequence 0..n-1 (x), each engine in its own dialect.
std::string RoomInsert(Engine e, int n)
{
    const std::string cols = " (Maincode, Room, CheckStatus, GradeStatus, KeyStatus, Keyword, DNDStatus, MWStatus, "
                             "WakeupStatus, WakeupTime, RoomStatus, InRoom, DateTime) ";
    const std::string last = std::to_string(n - 1);
    switch (e) {
    case Engine::SQLite:
        return "INSERT INTO phoneRoom" + cols +
               "WITH RECURSIVE seq(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM seq WHERE x < " + last +
               ") SELECT printf('8%06d', x), printf('Room %d 房间', x), x % 2, 1 + x % 4, 1, "
               "printf('%04d', (x * 37) % 10000), x % 2, (x / 2) % 2, 1, "
               "datetime('2026-01-01 00:00:00', printf('+%d seconds', (x * 7919) % 31536000)), "
               "CASE x % 10 WHEN 0 THEN 'OOO' WHEN 1 THEN 'VCI' WHEN 2 THEN 'VCP' WHEN 3 THEN 'VDI' WHEN 4 THEN 'VDP' "
               "WHEN 5 THEN 'OCI' WHEN 6 THEN 'OCP' WHEN 7 THEN 'ODI' WHEN 8 THEN 'ODP' ELSE 'A' END, x % 2, "
               "datetime('2025-01-01 00:00:00', printf('+%d seconds', (x * 104729) % 31536000)) "
               "FROM seq ORDER BY random()";
    case Engine::PostgreSQL:
        return "INSERT INTO dbo.phoneRoom" + cols +
               "SELECT '8' || lpad(x::text, 6, '0'), 'Room ' || x || ' 房间', x % 2, 1 + x % 4, 1, "
               "lpad(((x * 37) % 10000)::text, 4, '0'), x % 2, (x / 2) % 2, 1, "
               "timestamp '2026-01-01' + ((x::bigint * 7919) % 31536000) * interval '1 second', "
               "(ARRAY['OOO','VCI','VCP','VDI','VDP','OCI','OCP','ODI','ODP','A'])[x % 10 + 1], x % 2, "
               "timestamp '2025-01-01' + ((x::bigint * 104729) % 31536000) * interval '1 second' "
               "FROM generate_series(0, " + last + ") AS x ORDER BY random()";
    case Engine::MariaDB:
        break;
    }
    return "INSERT INTO phoneRoom" + cols +
           "SELECT CONCAT('8', LPAD(seq, 6, '0')), CONCAT('Room ', seq, ' 房间'), seq % 2, 1 + seq % 4, 1, "
           "LPAD((seq * 37) % 10000, 4, '0'), seq % 2, (seq DIV 2) % 2, 1, "
           "TIMESTAMPADD(SECOND, (seq * 7919) % 31536000, '2026-01-01'), "
           "ELT(seq % 10 + 1, 'OOO','VCI','VCP','VDI','VDP','OCI','OCP','ODI','ODP','A'), seq % 2, "
           "TIMESTAMPADD(SECOND, (seq * 104729) % 31536000, '2025-01-01') "
           "FROM seq_0_to_" + last + " ORDER BY RAND()";
}

std::string QueueInsert(Engine e, int n, int nRooms)
{
    const std::string cols =
        " (maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, reserve2) ";
    const std::string last = std::to_string(n - 1);
    const std::string rooms = std::to_string(nRooms);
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

tolvane::test::TestDatabase MakeHotel(Engine e, int nRooms, int nQueue)
{
    tolvane::test::TestDatabase tdb = tolvane::test::CreateTestDatabase(e);
    goals::RawSession db(tdb.connect);
    db.Exec(RoomInsert(e, nRooms));
    db.Exec("INSERT INTO " + Table(e, "phoneGrade") +
                 " (phoneGrade, Description) VALUES (1, '国际长途'), (2, '国内长途'), (3, '内线'), (4, '市话')");
    if (nQueue > 0)
        db.Exec(QueueInsert(e, nQueue, nRooms));
    if (e == Engine::PostgreSQL)
        db.Exec("ANALYZE");
    return tdb;
}

} // namespace goals
