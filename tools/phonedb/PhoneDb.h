// The work of the phonedb commands, on an open connection.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>

#include <ostream>
#include <stdexcept>

class CDatabase;

// The database engines the phone tables are defined for.
enum class PhoneEngine { sqlite, postgresql, mariadb };

// A request that phonedb refuses without a database failure: an engine it
// has no tables for, tables that exist already.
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

// The engine behind a driver's DBMS name ("SQLite", "PostgreSQL", "MariaDB",
// "MySQL"); throws CPhoneDbRefusal for any other name.
PhoneEngine EngineFromDBMSName(const CString& strDBMSName);
const char* EngineName(PhoneEngine engine);

// Creates phoneRoom, phoneGrade, phoneCtrl and phoneOperator, and with
// bSample loads the sample hotel. Refuses with the names of the tables that
// exist already, before changing anything. When a statement fails, what this
// run made is taken back (rolled back where the engine's definitions are
// transactional, else dropped) and CPhoneDbFailure tells both. Says what it
// did on out.
void InitPhoneTables(CDatabase& db, bool bSample, std::ostream& out);

// Stores operator strOperator's pass word as an argon2id hash in
// phoneOperator, replacing an earlier one, in one transaction (a failure
// is rolled back and told as CPhoneDbFailure). The pass word itself is
// neither stored nor written anywhere.
void SetOperatorPassword(CDatabase& db, const CString& strOperator, const CSecretString& password,
                         std::ostream& out);

// Writes the phoneCtrl rows in serialNo order, one line per row, the ten
// columns in table order separated by tabs; NULL text as empty. A tab, a
// line end or a backslash inside a text is written as \t, \n, \r or \\ so
// that each row stays one line.
void PrintCtrlRows(CDatabase& db, std::ostream& out);
