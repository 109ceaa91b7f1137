#include "tests/db/Engines.h"

// PostgreSQL through psqlodbcw.so (the Unicode driver, used through the
// narrow API with UTF-8 text): the tables live in the real schema dbo, and
// names are written unquoted so that they fold to lower case like the
// unquoted names of the table definitions; a quoted "Maincode" would not be
// found.
const EngineTraits& PostgresTraits()
{
    static const EngineTraits traits = {
        tolvane::test::Engine::PostgreSQL,
        "PostgreSQL",
        "SELECT Maincode, Room, CheckStatus, GradeStatus, KeyStatus, Keyword, DNDStatus, MWStatus, "
        "WakeupStatus, WakeupTime, RoomStatus, InRoom, DateTime FROM dbo.phoneRoom ORDER BY maincode",
        "SELECT Maincode, Room, CheckStatus, GradeStatus, KeyStatus, Keyword, DNDStatus, MWStatus, "
        "WakeupStatus, WakeupTime, RoomStatus, InRoom, DateTime FROM dbo.phoneRoom WHERE maincode = ? "
        "ORDER BY maincode",
        "SELECT phoneGrade, Description FROM dbo.phoneGrade ORDER BY phoneGrade",
        "SELECT maincode, command, process, newStatus, toMaincode, comment, operator, reserve1, reserve2 "
        "FROM dbo.phoneCtrl ORDER BY serialNo",
        "INSERT INTO dbo.phoneCtrl (maincode, command, process, newStatus, toMaincode, comment, operator, "
        "reserve1, reserve2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        // The server's message: relation "dbo.nosuchtable" does not exist.
        "does not exist",
        // A name that cannot be written unquoted is quoted as it would fold.
        "SELECT Maincode, \"room name\" FROM dbo.phoneRoom WHERE Room = '[dbo].[x]' AND \"Keyword\" = 'it''s [y]' "
        "AND RoomStatus = 'a\\' OR InRoom = 1",
    };
    return traits;
}
