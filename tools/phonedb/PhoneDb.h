// The work of the phonedb commands, on an open connection.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>

#include <ostream>
#include <string>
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

// How `phonedb rows` lists the queue.
struct CRowsOptions {
    enum Format { tsv, csv, table };
    Format nFormat = tsv;
    bool bHeader = false;   // a first line with the column names
    long long nSince = -1;  // only rows whose serialNo is greater; -1 for all
};

// Writes the phoneCtrl rows in serialNo order, one line per row, the ten
// columns in table order; NULL text as empty. tsv: separated by tabs, a
// tab, line end or backslash inside a text written as \t, \n, \r or \\ so
// that each row stays one line. csv: RFC 4180, texts as they are. table:
// aligned columns, with the command's name after its code
// (tolvane::schema::CommandName). The rows are
// read in blocks of a fixed size, so a long queue needs no more memory than
// a short one.
void PrintCtrlRows(CDatabase& db, const CRowsOptions& options, std::ostream& out);

// Whether strName can name a desk role on every engine without quoting:
// 1 to 63 ASCII letters, digits and underscores, starting with a letter.
bool IsValidRoleName(const std::string& strName);

// Refuses (CPhoneDbRefusal) a desk role that cannot be made: on SQLite,
// or when a role or user of that name exists. Called before anything is created.
void CheckDeskRoleCanBeMade(CDatabase& db, const std::string& strName);

// Creates the role strName for the desks on PostgreSQL or MariaDB, with
// SELECT on phoneRoom, phoneGrade and phoneOperator, and SELECT and INSERT
// on phoneCtrl, nothing else. The dialog checks pass words against the
// hashes itself, so it reads phoneOperator whole, and it opens its command
// set on phoneCtrl, which reads that table.
void CreateDeskRole(CDatabase& db, const std::string& strName, std::ostream& out);
