/*
 * Fills a fresh phone database for a test and reads the queued command rows back as plain values.
 * Construction creates the database and opens m_db, and the member helpers then work on that one
 * connection. Rooms and grades are written through recordsets, operators and deletions through
 * Exec. CtlRowsOf reads the queue back in serialNo order, ready to be compared with rows built by
 * Expected.
 */
#include "tests/phone/PhoneTestDb.h"

#include "phone/Quenby/PhCtlSet.h"
#include "phone/Quenby/PhLevel.h"
#include "phone/Quenby/PhRoomSet.h"

#include <afx/core/PassHash.h>
#include <schema/PhoneTables.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>

namespace phonetest {

// GoogleTest prints rows of a failed comparison with this. Quotes make an empty text or a trailing
// blank visible.
std::ostream& operator<<(std::ostream& os, const CtlRow& r)
{
    return os << "{" << r.maincode << ", cmd " << r.command << ", process " << r.process << ", newStatus "
              << r.newStatus << ", to '" << r.toMaincode << "', comment '" << r.comment << "', op '" << r.op
              << "', '" << r.reserve1 << "', '" << r.reserve2 << "'}";
}

// toMaincode and the two reserve texts stay empty, and operator== compares them too, so a queued
// row with anything in them does not match.
CtlRow Expected(const std::string& maincode, const std::string& op, int command, int newStatus,
                const std::string& comment)
{
    CtlRow row;
    row.maincode = maincode;
    row.command = command;
    row.process = tolvane::schema::kQueued;
    row.newStatus = newStatus;
    row.comment = comment;
    row.op = op;
    return row;
}

// m_tdb is declared before m_db, so the database and its connect string exist before the
// connection is opened, and the connection is destroyed first.
PhoneTestDb::PhoneTestDb(Engine engine) : m_tdb(tolvane::test::CreateTestDatabase(engine))
{
    m_db.OpenEx(m_tdb.connect.c_str());
}

namespace {

// All six numbers must be read, or it throws: "2026-03-15 07:05:00" gives 2026, 3, 15, 7, 5, 0,
// while a date alone gives three and is refused.
CTime ParseLocal(const std::string& text)
{
    int y, mo, d, h, mi, s;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        throw std::invalid_argument("not a YYYY-MM-DD HH:MM:SS time: " + text);
    return CTime(y, mo, d, h, mi, s);
}

} // namespace

void PhoneTestDb::AddRoom(const RoomRow& room)
{
    CPhRoomSet set(&m_db);
    set.Open(CRecordset::snapshot);
    set.AddNew();
    set.m_Maincode = CString(room.maincode);  // every byte, a zero byte included
    // c_str() ends at the first zero byte, unlike the conversion used for the maincode.
    set.m_Room = room.room.c_str();
    set.m_CheckStatus = static_cast<BYTE>(room.check);
    set.m_GradeStatus = static_cast<BYTE>(room.grade);
    set.m_KeyStatus = static_cast<BYTE>(room.keyStatus);
    set.m_Keyword = room.keyword.c_str();
    set.m_DNDStatus = static_cast<BYTE>(room.dnd);
    set.m_MWStatus = static_cast<BYTE>(room.mw);
    set.m_WakeupStatus = static_cast<BYTE>(room.wakeupStatus);
    set.m_WakeupTime = room.wakeupTime.empty() ? CTime() : ParseLocal(room.wakeupTime);
    set.m_RoomStatus = room.roomStatus.c_str();
    // RoomRow has no field for these two, so each added room starts with the same values.
    set.m_InRoom = 0;
    set.m_DateTime = CTime();
    set.Update();
    set.Close();
}

void PhoneTestDb::AddGrade(int nGrade, const std::string& description)
{
    CPhLevel set(&m_db);
    set.Open(CRecordset::snapshot);
    set.AddNew();
    set.m_phoneGrade = static_cast<BYTE>(nGrade);
    set.m_Description = description.c_str();
    set.Update();
    set.Close();
}

// RoomRow's default grade is 1, so a room added with defaults finds its grade here.
void PhoneTestDb::AddStandardGrades()
{
    AddGrade(1, "1 - 内线");
    AddGrade(2, "2 - 市话");
    AddGrade(3, "3 - 国内长途");
    AddGrade(4, "4 - 国际长途");
}

void PhoneTestDb::AddOperator(const std::string& name, const std::string& password)
{
    // A hash costs a tenth of a second by design, and tests that set up the
    // same operator for every case would spend most of their time on it: each
    // pass word is hashed once per test program, and operators given the same
    // pass word share its hash.
    static std::map<std::string, std::string> hashes;
    // Look first: emplace alone would have its hash argument computed even for a pass word already
    // in the map.
    auto it = hashes.find(password);
    if (it == hashes.end())
        it = hashes.emplace(password, AfxHashPassword(CString(password.c_str())).str()).first;
    Exec("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)", {name, it->second});
}

void PhoneTestDb::AddSmallHotel()
{
    AddStandardGrades();
    AddOperator(kOperator, kPassword);
    RoomRow room("8101");
    room.check = 1;
    AddRoom(room);
    AddRoom(RoomRow("8102"));
}

// The parameters fill the question marks in order; without any, the statement runs with an empty
// array.
void PhoneTestDb::Exec(const std::string& sql, const std::vector<std::string>& params)
{
    CStringArray values;
    for (const std::string& p : params)
        values.Add(CString(p));
    m_db.ExecuteSQL(sql.c_str(), values);
}

void PhoneTestDb::EmptyDeskTables()
{
    // A table name cannot be a bound parameter, so it is put into the statement's text.
    for (const tolvane::schema::Table* pTable : tolvane::schema::kDeskTables)
        Exec(std::string("DELETE FROM [dbo].[") + pTable->pszName + "]");
}

std::vector<CtlRow> PhoneTestDb::CtlRows()
{
    return CtlRowsOf(m_db);
}

namespace {

// One text column of a query of the caller's.
class CTextColumnSet : public CRecordset {
public:
    // m_nFields must equal the number of RFX calls in DoFieldExchange.
    explicit CTextColumnSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 1; }
    CString m_text;
    CString GetDefaultSQL() override { return CString(); }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, _T("[text]"), m_text, 255, SQL_VARCHAR, 0);
    }
};

}  // namespace

// HEX turns each byte into two plain characters on the server, so a zero byte shows as 00 and
// "8101" as 38313031. The order is that of CtlRowsOf, so equal indexes mean the same row.
std::vector<std::string> PhoneTestDb::CtlMaincodesInHex()
{
    CTextColumnSet set(&m_db);
    set.Open(CRecordset::snapshot, "SELECT HEX([maincode]) FROM [dbo].[phoneCtrl] ORDER BY [serialNo]");
    std::vector<std::string> codes;
    for (; !set.IsEOF(); set.MoveNext())
        codes.push_back(set.m_text.str());
    set.Close();
    return codes;
}

std::vector<CtlRow> CtlRowsOf(CDatabase& db)
{
    CPhCtlSet set(&db);
    // The sort order and the exact-text column must be set before Open, which builds and runs the
    // query.
    set.m_strSort = "serialNo";
    set.SetExactText("[maincode]");  // on SQLite too, a zero byte and what follows it
    set.Open(CRecordset::snapshot);
    std::vector<CtlRow> rows;
    for (; !set.IsEOF(); set.MoveNext()) {
        // MoveNext overwrites the set's members, so each row is copied out before the next is
        // fetched.
        CtlRow r;
        r.maincode = set.m_maincode.str();
        r.command = set.m_command;
        r.process = set.m_process;
        r.newStatus = set.m_newStatus;
        r.toMaincode = set.m_toMaincode.str();
        r.comment = set.m_comment.str();
        r.op = set.m_operator.str();
        r.reserve1 = set.m_reserve1.str();
        r.reserve2 = set.m_reserve2.str();
        rows.push_back(r);
    }
    set.Close();
    return rows;
}

} // namespace phonetest
