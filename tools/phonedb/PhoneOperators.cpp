#include "PhoneOperators.h"

#include "PhoneDb.h"

#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

void SetOperatorPassword(CDatabase& db, const CString& strOperator, const CSecretString& password, std::ostream& out)
{
    const CString strHash = AfxHashPassword(password);
    const bool bInTransaction = db.BeginTrans();
    try {
        db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator] WHERE [operator] = ?", CStringArray{strOperator});
        db.ExecuteSQL("INSERT INTO [dbo].[phoneOperator] ([operator], [passHash]) VALUES (?, ?)",
                      CStringArray{strOperator, strHash});
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        if (!bInTransaction)
            throw;
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + RollbackAfterFailure(db));
    }
    out << "pass word of operator " << strOperator << " set\n";
}

void RemoveOperator(CDatabase& db, const CString& strOperator, std::ostream& out)
{
    const bool bInTransaction = db.BeginTrans();
    try {
        const bool bThere = !QueryTexts(db, "SELECT [operator] FROM [dbo].[phoneOperator] WHERE [operator] = ?", 1,
                                        {strOperator.str()})
                                 .empty();
        if (!bThere) {
            if (bInTransaction)
                db.Rollback();
            throw CPhoneDbRefusal("there is no operator " + strOperator.str() + "; nothing was changed");
        }
        db.ExecuteSQL("DELETE FROM [dbo].[phoneOperator] WHERE [operator] = ?", CStringArray{strOperator});
        if (bInTransaction)
            db.CommitTrans();
    } catch (const CDBException& e) {
        if (!bInTransaction)
            throw;
        throw CPhoneDbFailure(e.m_strError.str() + "\n" + RollbackAfterFailure(db));
    }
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
        const CString strProblem = AfxPasswordHashProblem(CString(row[1]));
        out << OneLine(row[0]) << "\t" << (strProblem.IsEmpty() ? "usable" : "unusable: " + strProblem.str()) << "\n";
    }
}
