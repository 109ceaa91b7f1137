// CPhoneCtrlNumberSet: one whole number from the command queue, COUNT(*),
// MIN(...) or MAX(...) of phoneCtrl under a filter (NULL, for an empty MIN
// or MAX, reads as 0).
#pragma once

#include <afx/db/CRecordset.h>

#include <string>

namespace tolvane::tables {

class CPhoneCtrlNumberSet : public CRecordset {
public:
    // pszExpression must outlive the set: a literal such as "COUNT(*)".
    CPhoneCtrlNumberSet(CDatabase* pDatabase, const char* pszExpression);
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    // Opens the set under the filter (none when empty), reads and closes it.
    long Read(const std::string& filter = {});

    long m_nValue = 0;

private:
    const char* m_pszExpression;
};

}  // namespace tolvane::tables
