/*
 * Creates and renews the two kinds of database role and turns each kind into a series of GRANT
 * statements, one per right. CreatePhoneRole makes no checks of its own, so a caller runs
 * CheckRoleCanBeMade first; RenewPhoneRole does its own engine and name checks and hands a missing
 * role to CreatePhoneRole. Both end in Grant, which takes its list from GrantsOf. Role names are
 * joined into the SQL text, so IsValidRoleName has to pass before a role is created or granted
 * anything.
 */
#include "PhoneRoles.h"

#include "PhoneDb.h"

#include <afx/db/CDatabase.h>

#include <schema/PhoneTables.h>

#include <vector>

namespace schema = tolvane::schema;

namespace {

// A table as a GRANT names it on the engine.
std::string GrantTable(CDatabase::Engine engine, const schema::Table& table)
{
    // A table named t becomes dbo.t on PostgreSQL; on MariaDB the bare name is looked up in the
    // connection's current database.
    return engine == CDatabase::enginePostgreSQL ? std::string("dbo.") + table.pszName : std::string(table.pszName);
}

std::string ColumnList(std::initializer_list<schema::Column> columns)
{
    std::string list;
    for (const schema::Column& column : columns)
        list += (list.empty() ? "" : ", ") + std::string(column.pszName);
    return list;
}

// What a desk appends: every column of phoneCtrl but serialNo, which the
// database assigns. The dialog's record set names all of these in its insert.
std::string DeskInsertColumns()
{
    namespace q = schema::phoneCtrl;
    // Column rights limit which columns an insert may name, not the values put in them, so the
    // value of kProcess is left to the queue's trigger.
    return ColumnList({q::kMaincode, q::kCommand, q::kProcess, q::kNewStatus, q::kToMaincode, q::kComment, q::kOperator,
                       q::kReserve1, q::kReserve2});
}

// The phoneRoom columns the controller writes back from the exchange.
std::string RoomStatusColumns()
{
    namespace r = schema::phoneRoom;
    // The server refuses an UPDATE by the controller that sets a phoneRoom column outside this
    // list, so a new status column has to be added here too.
    return ColumnList({r::kCheckStatus, r::kGradeStatus, r::kKeyStatus, r::kKeyword, r::kDNDStatus, r::kMWStatus,
                       r::kWakeupStatus, r::kWakeupTime, r::kRoomStatus, r::kInRoom});
}

struct CGrant {
    const char* pszRights;  // "SELECT", "INSERT (a, b)", ...
    const schema::Table* pTable;
};

// The entries pick their composed rights from texts by position: 0 is the desk's insert, 1 its
// acknowledgement of alerts, 2 the controller's queue states, 3 the room status. All four are
// composed for either kind, so the positions stay the same. The caller owns texts and must neither
// change nor destroy it while it uses the result.
std::vector<CGrant> GrantsOf(PhoneRole kind, const std::string& strDeskInsert, const std::string& strRoomUpdate,
                             std::vector<std::string>& texts)
{
    // texts keeps the composed rights alive for the pointers below.
    texts = {"INSERT (" + strDeskInsert + ")",
             "UPDATE (" + ColumnList({schema::phoneAlert::kAckOperator, schema::phoneAlert::kAckAt}) + ")",
             "UPDATE (" +
                 ColumnList({schema::phoneCtrl::kProcess, schema::phoneCtrl::kReserve1, schema::phoneCtrl::kReserve2}) +
                 ")",
             "UPDATE (" + strRoomUpdate + ")"};
    if (kind == PhoneRole::desk)
        return {
            {"SELECT", &schema::phoneRoom::kTable},         {"SELECT", &schema::phoneGrade::kTable},
            {"SELECT", &schema::phoneOperator::kTable},     {"SELECT", &schema::phoneCtrl::kTable},
            {texts[0].c_str(), &schema::phoneCtrl::kTable}, {"SELECT", &schema::phoneLink::kTable},
            {"SELECT", &schema::phoneAlert::kTable},        {texts[1].c_str(), &schema::phoneAlert::kTable},
        };
    // SELECT goes with the column updates because both engines also ask for the right to read the
    // columns a WHERE clause uses.
    return {
        {"SELECT", &schema::phoneRoom::kTable},          {texts[3].c_str(), &schema::phoneRoom::kTable},
        {"SELECT", &schema::phoneGrade::kTable},         {"SELECT", &schema::phoneCtrl::kTable},
        {texts[2].c_str(), &schema::phoneCtrl::kTable},  {"SELECT, INSERT, UPDATE", &schema::phoneLink::kTable},
        {"SELECT, INSERT", &schema::phoneAlert::kTable}, {"SELECT, INSERT", &schema::phoneCharge::kTable},
    };
}

// MariaDB keeps roles and users together in mysql.user, and pg_roles lists login roles too, so a
// user of the same name counts as existing. An engine other than PostgreSQL gets the MariaDB
// query, which is why RequireServer comes first.
bool RoleExists(CDatabase& db, CDatabase::Engine engine, const std::string& strName)
{
    return !QueryTexts(db,
                       engine == CDatabase::enginePostgreSQL ? "SELECT rolname FROM pg_roles WHERE rolname = ?"
                                                             : "SELECT User FROM mysql.user WHERE User = ?",
                       1, {strName})
                .empty();
}

void RequireServer(CDatabase::Engine engine, PhoneRole kind)
{
    if (engine == CDatabase::engineSQLite)
        throw CPhoneDbRefusal(std::string("--") + RoleKindName(kind) +
                              "-role: an SQLite database is a file, with no roles; its desks reach it "
                              "through the file's permissions; nothing was changed");
}

void RequireName(PhoneRole kind, const std::string& strName)
{
    if (!IsValidRoleName(strName))
        throw CPhoneDbRefusal(std::string("--") + RoleKindName(kind) +
                              "-role: a role's name has 1 to 63 small letters, digits and underscores and "
                              "starts with a letter");
}

void Grant(CDatabase& db, CDatabase::Engine engine, PhoneRole kind, const std::string& strName)
{
    // The name was checked to be letters, digits and underscores: a role's
    // name cannot be a bound parameter.
    std::vector<std::string> texts;
    // On PostgreSQL rights on a table are of no use without USAGE on the schema that holds it.
    if (engine == CDatabase::enginePostgreSQL)
        db.ExecuteSQL(("GRANT USAGE ON SCHEMA dbo TO " + strName).c_str());
    for (const CGrant& g : GrantsOf(kind, DeskInsertColumns(), RoomStatusColumns(), texts))
        db.ExecuteSQL(
            (std::string("GRANT ") + g.pszRights + " ON " + GrantTable(engine, *g.pTable) + " TO " + strName).c_str());
}

// Written by hand, not derived from GrantsOf: a change to the rights there needs the same change
// here.
const char* RoleSummary(PhoneRole kind)
{
    return kind == PhoneRole::desk
               ? "it may read phoneRoom, phoneGrade, phoneOperator, phoneCtrl, phoneLink and phoneAlert, add queued "
                 "rows to phoneCtrl and acknowledge alerts"
               : "it may read phoneRoom, phoneGrade and phoneCtrl, move phoneCtrl rows' states, update phoneRoom's "
                 "status columns, write phoneLink and add to phoneAlert and phoneCharge";
}

}  // namespace

const char* RoleKindName(PhoneRole kind)
{
    return kind == PhoneRole::desk ? "desk" : "controller";
}

bool IsValidRoleName(const std::string& strName)
{
    // PostgreSQL cuts an identifier after 63 bytes and folds an unquoted one to lower case; a name
    // outside these limits would be stored in another spelling than the one RoleExists looks for.
    // So desk_1 passes, while Desk and 1desk do not. The empty test stands first so that
    // strName[0] is a real character.
    if (strName.empty() || strName.size() > 63 || !(strName[0] >= 'a' && strName[0] <= 'z'))
        return false;
    for (char c : strName)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

void CheckRoleCanBeMade(CDatabase& db, PhoneRole kind, const std::string& strName)
{
    const CDatabase::Engine engine = db.GetEngine();
    RequireServer(engine, kind);
    RequireName(kind, strName);
    if (RoleExists(db, engine, strName))
        throw CPhoneDbRefusal(std::string("--") + RoleKindName(kind) + "-role: a role or user named " + strName +
                              " exists already; nothing was changed");
}

void CreatePhoneRole(CDatabase& db, PhoneRole kind, const std::string& strName, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    // NOLOGIN is PostgreSQL's wording for a role that only carries rights; a MariaDB role cannot
    // log in anyway.
    db.ExecuteSQL(
        (engine == CDatabase::enginePostgreSQL ? "CREATE ROLE " + strName + " NOLOGIN" : "CREATE ROLE " + strName)
            .c_str());
    Grant(db, engine, kind, strName);
    out << "created role " << strName << " for the " << (kind == PhoneRole::desk ? "desks" : "controller") << ": "
        << RoleSummary(kind) << "\n";
}

void RenewPhoneRole(CDatabase& db, PhoneRole kind, const std::string& strName, std::ostream& out)
{
    const CDatabase::Engine engine = db.GetEngine();
    RequireServer(engine, kind);
    RequireName(kind, strName);
    if (!RoleExists(db, engine, strName)) {
        CreatePhoneRole(db, kind, strName, out);
        return;
    }
    // An earlier desk role could insert every column of phoneCtrl. The
    // table-wide right is granted, then revoked, so that the revoke finds a
    // grant on MariaDB, which refuses to revoke one that is not there.
    const std::string queue = GrantTable(engine, schema::phoneCtrl::kTable);
    // The pair runs for a controller role too, which ends with no INSERT on the queue.
    db.ExecuteSQL(("GRANT INSERT ON " + queue + " TO " + strName).c_str());
    db.ExecuteSQL(("REVOKE INSERT ON " + queue + " FROM " + strName).c_str());
    // Grant has to follow the revoke: on PostgreSQL, revoking INSERT on a table also takes away
    // the INSERT rights on its columns, and this gives a desk its list back. Grant only adds, so a
    // right dropped from GrantsOf stays with existing roles unless it is revoked here as well.
    Grant(db, engine, kind, strName);
    out << "renewed the rights of role " << strName << ": " << RoleSummary(kind) << "\n";
}
