// Small record sets and helpers for the record-set tests.
#pragma once

#include <afx/afxdb.h>

#include <cstdlib>
#include <ctime>
#include <string>

// A set over a table without the byte range check and with an unlimited
// text column, to hold what the phone tables would refuse.
class CLooseSet : public CRecordset {
public:
    explicit CLooseSet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 2; }
    CString GetDefaultSQL() override { return "[dbo].[looseGrade]"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Byte(pFX, "[phoneGrade]", m_phoneGrade);
        RFX_Text(pFX, "[Description]", m_Description, 255, SQL_VARCHAR, 0);
    }
    BYTE m_phoneGrade = 0;
    CString m_Description;
};

// Sets TZ for its lifetime and puts the previous zone back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_hadOld = false;
    std::string m_old;
};

// A text of n copies of one character (given as UTF-8).
inline CString Repeat(const char* utf8, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += utf8;
    return CString(s);
}
