// phonedb init and phonedb upgrade: the phone tables made on an empty
// database, or brought to the current shape on one made by an earlier
// version.
#pragma once

#include <ostream>

class CDatabase;

// Creates the phone tables (the desk's phoneRoom, phoneGrade, phoneCtrl and
// phoneOperator and the tables beside them: phoneLink, phoneAlert,
// phoneCharge, phoneCtrlArchive, phoneCtrlAudit, with the queue's triggers
// on the server engines), and with bSample loads the sample hotel. Refuses
// with the names of the tables that exist already, before changing anything.
// When a statement fails, what this run made is taken back (rolled back
// where the engine's definitions are transactional, else dropped) and
// CPhoneDbFailure tells both. Says what it did on out.
void InitPhoneTables(CDatabase& db, bool bSample, std::ostream& out);

// Brings a database whose desk tables exist to the current definitions:
// creates the tables, indexes and triggers that are missing and replaces the
// triggers with their current form. Running it again changes nothing.
// Refuses (CPhoneDbRefusal) a database without the desk's four tables. Says
// which tables it created, or that the database was current.
void UpgradePhoneTables(CDatabase& db, std::ostream& out);
