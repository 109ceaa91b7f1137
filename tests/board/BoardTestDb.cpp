/*
 * Puts rows into the phone tables of a test database and reads them back as plain structs. The
 * writers send their INSERT through Exec: numbers and engine timestamps become part of the SQL
 * text, while free text mostly travels as parameters. The readers walk recordsets on the same
 * connection, which the constructor opens once the database exists. AddAlert uses both directions,
 * since it inserts a row and then looks up its number through Alerts.
 */
#include "BoardTestDb.h"

#include "PhoneAlertSet.h"
#include "PhoneLinkSet.h"

#include <afx/core/PassHash.h>
#include <afx/db/CRecordset.h>

namespace boardtest {

using tolvane::tables::CPhoneAlertSet;
using tolvane::tables::CPhoneLinkSet;
using tolvane::tables::ReadEveryRow;

BoardDb::BoardDb(Engine e) : engine(e), tdb(tolvane::test::CreateTestDatabase(e))
{
    // Needs tdb's connect string, so tdb must be declared before db. That order also destroys the
    // connection before the test database.
    db.OpenEx(tdb.connect.c_str(), CDatabase::noOdbcDialog);
}

std::string BoardDb::Stamp(std::time_t t) const
{
    return tolvane::tables::TimestampLiteral(t, engine == Engine::PostgreSQL);
}

void BoardDb::Exec(const std::string& sql, const std::vector<std::string>& params)
{
    // The strings fill the ? markers in order, so a caller must pass exactly one for each marker.
    CStringArray array;
    for (const std::string& p : params)
        array.Add(CString(p));
    db.ExecuteSQL(CString(sql), array);
}

void BoardDb::AddRow(const std::string& maincode, int nCommand, int nProcess, int nNewStatus,
                     const std::string& comment, const std::string& reason, std::time_t changed,
                     const std::string& strOperator)
{
    // The reason goes into reserve1 and the change time into reserve2, so the parameters follow
    // the column order, not the argument order.
    Exec("INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [comment], [operator], "
         "[reserve1], [reserve2]) VALUES (?, " +
             std::to_string(nCommand) + ", " + std::to_string(nProcess) + ", " + std::to_string(nNewStatus) +
             ", ?, ?, ?, ?)",
         {maincode, comment, strOperator, reason, changed ? IsoUtc(changed) : std::string()});
}

void BoardDb::AddRows(int nCount, int nProcess, std::time_t changed)
{
    const std::string stamp = changed ? IsoUtc(changed) : std::string();
    // The inner loop advances i, so 250 rows go out as statements of 100, 100 and 50. A count of
    // zero sends nothing.
    for (int i = 0; i < nCount;) {
        std::string sql = "INSERT INTO [dbo].[phoneCtrl] ([maincode], [command], [process], [newStatus], [comment], "
                          "[operator], [reserve1], [reserve2]) VALUES ";
        for (int j = 0; j < 100 && i < nCount; ++j, ++i) {
            if (j)
                sql += ", ";
            // Main codes run from 8101 to 8300 and then repeat: row 200 gets 8101 again.
            sql += "('" + std::to_string(8101 + i % 200) + "', 2, " + std::to_string(nProcess) +
                   ", 1, '', 'desk', '', '" + stamp + "')";
        }
        Exec(sql);
    }
}

void BoardDb::AddRoom(const std::string& maincode, const std::string& room)
{
    Exec("INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus]) VALUES (?, ?, 1)", {maincode, room});
}

void BoardDb::AddOperator(const std::string& name, const std::string& password)
{
    // Stores the hash, so a test must keep the plain password to acknowledge with.
    Exec("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)",
         {name, AfxHashPassword(CString(password)).str()});
}

void BoardDb::AddLink(const std::string& name, const std::string& state, std::time_t since, std::time_t heartbeat,
                      const std::string& peer)
{
    Exec("INSERT INTO [dbo].[phoneLink] ([linkName], [state], [since], [peer], [heartbeat]) VALUES (?, ?, " +
             Stamp(since) + ", ?, " + Stamp(heartbeat) + ")",
         {name, state, peer});
}

long BoardDb::AddAlert(const std::string& key, const std::string& kind, const std::string& maincode,
                       const std::string& text, std::time_t raised, std::time_t acked, const std::string& by)
{
    // With acked 0 both acknowledgement columns are NULL and by is ignored. The fifth ? and the
    // fifth parameter must appear together.
    Exec("INSERT INTO [dbo].[phoneAlert] ([alertKey], [kind], [maincode], [text], [raisedAt], [ackOperator], [ackAt]) "
         "VALUES (?, ?, ?, ?, " +
             Stamp(raised) + ", " + (acked ? "?" : "NULL") + ", " + (acked ? Stamp(acked) : std::string("NULL")) + ")",
         acked ? std::vector<std::string>{key, kind, maincode, text, by}
               : std::vector<std::string>{key, kind, maincode, text});
    long nNo = 0;
    // Finds the new row's number by its key; 0 means that no row has it.
    for (const Alert& a : Alerts())
        if (a.key == key)
            nNo = a.nAlertNo;
    return nNo;
}

std::vector<BoardDb::Alert> BoardDb::Alerts()
{
    // bAcked follows the acknowledgement time, not the operator's name.
    return ReadEveryRow<CPhoneAlertSet>(db, "[alertNo]", [](const CPhoneAlertSet& set) {
        return Alert{
            set.m_alertNo,    set.m_alertKey.str(),    set.m_kind.str(), set.m_maincode.str(),
            set.m_text.str(), set.m_ackOperator.str(), set.m_serialNo,   static_cast<bool>(set.m_ackAt.HasValue())};
    });
}

std::vector<BoardDb::Link> BoardDb::Links()
{
    // The heartbeat comes back as a time_t, so tests can compare it with the seconds they passed
    // in.
    return ReadEveryRow<CPhoneLinkSet>(db, "[linkName]", [](const CPhoneLinkSet& set) {
        return Link{set.m_linkName.str(),
                    set.m_state.str(),
                    set.m_peer.str(),
                    set.m_lastIn.str(),
                    set.m_lastOut.str(),
                    set.m_lastError.str(),
                    tolvane::tables::StoredUtc(set.m_heartbeat)};
    });
}

long BoardDb::AlertCount(const std::string& filter)
{
    // The filter is a bare SQL condition without WHERE. Rows are counted by stepping through the
    // snapshot to its end.
    CPhoneAlertSet set(&db);
    set.m_strFilter = CString(filter);
    set.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    long n = 0;
    for (; !set.IsEOF(); set.MoveNext())
        ++n;
    set.Close();
    return n;
}

}  // namespace boardtest
