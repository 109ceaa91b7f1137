// What the phonedb commands share: the phone tables found on a connection,
// the failures the commands report, and small queries. The engine behind a
// connection is CDatabase::GetEngine().
#pragma once

#include <afx/core/CString.h>
#include <afx/db/CDatabase.h>

#include "TextRows.h"

#include <stdexcept>
#include <string>
#include <vector>

// A request that phonedb refuses without a database failure: tables that
// exist already, a server's login asked of a file database.
class CPhoneDbRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A database failure in the middle of a command, after what the command had
// done was taken back: the driver's text, then what was taken back.
class CPhoneDbFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The phone tables (the desk's four and the tables beside them, as
// tolvane::schema names them) that exist on the connection, in the schema's
// order. Views count, since a table cannot take their names. On MariaDB only
// the tables this login has a right on are seen.
std::vector<CString> ExistingPhoneTables(CDatabase& db, CDatabase::Engine engine);

// The names of the indexes on the phone tables' schema (on PostgreSQL the
// dbo schema, elsewhere the connection's database), as the catalog spells
// them; every engine here matches index names without regard to case.
std::vector<CString> ExistingIndexes(CDatabase& db, CDatabase::Engine engine);

// The rows of a fixed query, every column read as text (NULL as empty);
// params are bound to its markers.
using tolvane::tables::QueryTexts;

// Ends a transaction that failed and says so; a rollback that fails as well
// is told too, since the database may then hold part of the work.
std::string RollbackAfterFailure(CDatabase& db);

// "a, b, c".
std::string Joined(const std::vector<CString>& items);

// A stored text on one line: a tab, line end or backslash written as \t, \n,
// \r or \\.
std::string OneLine(const std::string& text);
