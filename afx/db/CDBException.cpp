/*
 * Carries a database failure as plain copied values and shows its message text in a message box on
 * request.
 */
#include <afx/db/CDBException.h>
#include <afx/core/MessageBox.h>

IMPLEMENT_DYNAMIC(CDBException, CException)

CDBException::CDBException(RETCODE nRetCode, const CString& strError, const CString& strSqlState,
                           long nNativeError, const CString& strStateNativeOrigin)
    : m_nRetCode(nRetCode),
      m_strError(strError),
      m_strStateNativeOrigin(strStateNativeOrigin),
      m_strSqlState(strSqlState),
      m_nNativeError(nNativeError)
{
}

CString CDBException::GetMessageText() const
{
    return m_strError;
}

// The message ID is ignored; the result is whatever AfxMessageBox returns.
int CDBException::ReportError(UINT nType, UINT /*nMessageID*/) const
{
    return AfxMessageBox(m_strError, nType);
}
