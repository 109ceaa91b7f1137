// CDBException: a failure of the database layer or of the ODBC driver.
//
// Thrown by value, caught as const CDBException&. For a driver failure the
// members hold what the driver reported (several diagnostic records are
// joined with a newline); for the layer's own checks they hold the layer's
// message and an SQLSTATE of the same meaning (22001 text too long, 22003
// number out of range, HY010 set not open, ...).
#pragma once

#include <afx/core/CObject.h>

class CDBException : public CException {
    DECLARE_DYNAMIC(CDBException)
public:
    CDBException() = default;
    CDBException(RETCODE nRetCode, const CString& strError, const CString& strSqlState,
                 long nNativeError, const CString& strStateNativeOrigin);

    // The error text, as shown by ReportError.
    CString GetMessageText() const override;
    // Shows m_strError in one modal box through AfxMessageBox.
    int ReportError(UINT nType = MB_OK, UINT nMessageID = 0) const override;

    RETCODE m_nRetCode = 0;          // the ODBC return code (SQL_ERROR for the layer's own checks)
    CString m_strError;              // the message text, as the driver gave it
    CString m_strStateNativeOrigin;  // "State:22001,Native:7,Origin:[unixODBC][...]", one line per record
    CString m_strSqlState;           // SQLSTATE of the first record
    long m_nNativeError = 0;         // the driver's native error code of the first record
};
