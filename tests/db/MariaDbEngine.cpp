#include "tests/db/Engines.h"

// MariaDB through libmaodbc.so: backticks quote names (column names match
// without regard to case, table names with it); the driver reports no
// schemas, so the [dbo] qualifier is dropped.
const EngineTraits& MariaDbTraits()
{
    static const EngineTraits traits = {
        tolvane::test::Engine::MariaDB,
        "MariaDB",
        "SELECT `Maincode`, `Room`, `CheckStatus`, `GradeStatus`, `KeyStatus`, `Keyword`, `DNDStatus`, `MWStatus`, "
        "`WakeupStatus`, `WakeupTime`, `RoomStatus`, `InRoom`, `DateTime` FROM `phoneRoom` ORDER BY maincode",
        "SELECT `Maincode`, `Room`, `CheckStatus`, `GradeStatus`, `KeyStatus`, `Keyword`, `DNDStatus`, `MWStatus`, "
        "`WakeupStatus`, `WakeupTime`, `RoomStatus`, `InRoom`, `DateTime` FROM `phoneRoom` WHERE maincode = ? "
        "ORDER BY maincode",
        "SELECT `phoneGrade`, `Description` FROM `phoneGrade` ORDER BY phoneGrade",
        "SELECT `maincode`, `command`, `process`, `newStatus`, `toMaincode`, `comment`, `operator`, `reserve1`, "
        "`reserve2` FROM `phoneCtrl` ORDER BY serialNo",
        "INSERT INTO `phoneCtrl` (`maincode`, `command`, `process`, `newStatus`, `toMaincode`, `comment`, "
        "`operator`, `reserve1`, `reserve2`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        // The server's message: Table '<db>.nosuchtable' doesn't exist.
        "doesn't exist",
        // A backslash escapes the quote after it, so the literal runs on
        // and [InRoom] is inside it.
        "SELECT `Maincode`, `Room Name` FROM `phoneRoom` WHERE `Room` = '[dbo].[x]' AND \"Keyword\" = 'it''s [y]' "
        "AND `RoomStatus` = 'a\\' OR [InRoom] = 1",
    };
    return traits;
}
