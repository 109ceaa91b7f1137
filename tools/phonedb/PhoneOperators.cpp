/*
 * Keeps the rows of phoneOperator: a pass word is hashed and stored, a name removed, or the stored
 * rows listed. Both changes go through InOneTransaction, whose callback does the SQL and decides
 * by its return value between commit and rollback. Success is written to out only after that call
 * has returned, so a failed change is never reported as done. Listing only reads and opens no
 * transaction.
 */
#include "PhoneOperators.h"

#include "PhoneDb.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

namespace {

// Runs work in one transaction where the connection has them: work returns
// true to commit what it did, false to take it back. A database failure takes
// everything back and is told with what was taken back.
template <class Work> bool InOneTransaction(CDatabase& db, Work&& work)
{
    // When this is false, work still runs, but returning false or failing then takes nothing back.
    const bool bInTransaction = db.BeginTrans();
    try {
        if (!work()) {
            if (bInTransaction)
                db.Rollback();
            return false;
        }
        if (bInTransaction)
            db.CommitTrans();
        return true;
    } catch (const CDBException& e) {
        // With nothing to roll back, the database's own exception goes on unchanged, so callers
        // can meet either exception type.
        if (!bInTransaction)
            throw;
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + RollbackAfterFailure(db));
    }
}

}  // namespace

void SetOperatorPassword(CDatabase& db, const CString& strOperator, const CSecretString& password, std::ostream& out)
{
    // Hashed before the transaction begins, so an exception here leaves the stored row untouched.
    const CString strHash = AfxHashPassword(password);
    InOneTransaction(db, [&] {
        // Deleting first serves new and known names alike, since a DELETE that matches no row is
        // no error.
        db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator] WHERE [operator] = ?", CStringArray{strOperator});
        db.ExecuteSQL("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)",
                      CStringArray{strOperator, strHash});
        return true;
    });
    out << "pass word of operator " << strOperator << " set\n";
}

void RemoveOperator(CDatabase& db, const CString& strOperator, std::ostream& out)
{
    const bool bRemoved = InOneTransaction(db, [&] {
        const bool bThere = !QueryTexts(db, "SELECT [operator] FROM [dbo].[phoneOperator] WHERE [operator] = ?", 1,
                                        {strOperator.str()})
                                 .empty();
        if (bThere)
            db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator] WHERE [operator] = ?", CStringArray{strOperator});
        return bThere;
    });
    // Refused only here, after the transaction has ended.
    if (!bRemoved)
        throw CPhoneDbRefusal("there is no operator " + strOperator.str() + "; nothing was changed");
    out << "operator " << strOperator << " removed\n";
}

void ListOperators(CDatabase& db, std::ostream& out)
{
    const auto rows = QueryTexts(db, "SELECT [operator], [passHash] FROM [dbo].[phoneOperator] ORDER BY [operator]", 2);
    if (rows.empty()) {
        out << "no operators: phonedb passwd NAME sets one\n";
        return;
    }
    for (const auto& row : rows) {
        // An empty text means the hash is usable; otherwise the text is the reason shown, and the
        // hash itself is not printed.
        const CString strProblem = AfxPasswordHashProblem(CString(row[1]));
        out << OneLine(row[0]) << "\t" << (strProblem.IsEmpty() ? "usable" : "unusable: " + strProblem.str()) << "\n";
    }
}
