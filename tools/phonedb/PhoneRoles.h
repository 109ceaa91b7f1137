// The database roles for the desks and for the controller (PostgreSQL and
// MariaDB; an SQLite file has none: its permissions are the boundary).
//
// desk:       reads the desk's tables, phoneLink and phoneAlert; appends only
//             queued rows to phoneCtrl (no serialNo, process 1, reserve1 and
//             reserve2 empty: column rights and the queue's trigger);
//             acknowledges alerts (updates only ackOperator and ackAt).
// controller: reads the tables it works from; moves phoneCtrl rows' states
//             (process, reserve1, reserve2); updates phoneRoom's status
//             columns; writes phoneLink; inserts phoneAlert and phoneCharge.
#pragma once

#include <ostream>
#include <string>

class CDatabase;

enum class PhoneRole { desk, controller };

// "desk" or "controller".
const char* RoleKindName(PhoneRole kind);

// A role's name: 1 to 63 small letters, digits and underscores, starting
// with a letter. Such a name needs no quoting on either engine.
bool IsValidRoleName(const std::string& strName);

// Refuses (CPhoneDbRefusal) a role on SQLite, an invalid name, or a role or
// user of that name that exists already.
void CheckRoleCanBeMade(CDatabase& db, PhoneRole kind, const std::string& strName);

// Creates role strName with its rights; the tables must exist.
void CreatePhoneRole(CDatabase& db, PhoneRole kind, const std::string& strName, std::ostream& out);

// Gives an existing role the current rights of its kind (creating it when it
// is missing): a desk role made by an earlier version loses the right to
// name serialNo. Run by phonedb upgrade.
void RenewPhoneRole(CDatabase& db, PhoneRole kind, const std::string& strName, std::ostream& out);
