#include "tests/db/Engines.h"

// SQLite through libsqlite3odbc.so: brackets are SQLite's own quoting, so
// names stay as the record classes write them; the driver reports no schemas
// (SQL_SCHEMA_USAGE 0), so the [dbo] qualifier is dropped.
const EngineTraits& SqliteTraits()
{
    static const EngineTraits traits = {
        tolvane::test::Engine::SQLite,
        "SQLite",
        "SELECT [Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], "
        "[WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime] FROM [phoneRoom] ORDER BY maincode",
        "SELECT [Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], "
        "[WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime] FROM [phoneRoom] WHERE maincode = ? "
        "ORDER BY maincode",
        "SELECT [phoneGrade], [Description] FROM [phoneGrade] ORDER BY phoneGrade",
        "SELECT [maincode], [command], [process], [newStatus], [toMaincode], [comment], [operator], [reserve1], "
        "[reserve2] FROM [phoneCtrl] ORDER BY serialNo",
        "INSERT INTO [phoneCtrl] ([maincode], [command], [process], [newStatus], [toMaincode], [comment], "
        "[operator], [reserve1], [reserve2]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        // sqlite3's own text, passed through by the driver.
        "no such table",
        "SELECT [Maincode], [Room Name] FROM [phoneRoom] WHERE [Room] = '[dbo].[x]' AND \"Keyword\" = 'it''s [y]' "
        "AND [RoomStatus] = 'a\\' OR [InRoom] = 1",
    };
    return traits;
}
