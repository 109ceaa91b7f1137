/*
 * Prepares statements and binds text values to their parameters, refusing values or counts that do
 * not fit before the statement runs.
 */
#include <afx/db/private/TextBinding.h>
#include <afx/db/private/OdbcCall.h>

#include <afx/core/CodePage.h>

#include <algorithm>

namespace afxdb {

int CountCharacters(const char* p, size_t n)
{
    int count = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so skipping them counts
    // characters: the two bytes C3 A9 count as one.
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

void BindTextParameter(SQLHSTMT hstmt, SQLUSMALLINT nNumber, const CString& strValue, SQLLEN& nIndicator)
{
    // The driver keeps the addresses of the text and of nIndicator and reads them when the
    // statement is executed, so both must stay alive and unchanged until then.
    nIndicator = static_cast<SQLLEN>(strValue.GetByteLength());
    // The column size is the value's own length (at least 1, as drivers
    // refuse 0), so no driver cuts the value to a smaller size.
    SQLULEN columnSize = static_cast<SQLULEN>(std::max<SQLLEN>(nIndicator, 1));
    AFX_ODBC_STMT(hstmt, SQLBindParameter(hstmt, nNumber, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, columnSize, 0,
                                          const_cast<char*>(strValue.GetString()), nIndicator, &nIndicator));
}

void RefuseUnstorableText(const ConnectionInfo& info, const CString& strValue, const CString& strWhat)
{
    // Only databases flagged as unable to hold a zero byte are checked; for the others the text
    // passes as it is.
    if (!info.bTextHoldsNoZero || strValue.str().find('\0') == std::string::npos)
        return;
    ThrowLayerError("22021", CString::FormatV("The text for %s holds a zero byte, which %s cannot store: %s",
                                              strWhat.GetString(), info.strDBMSName.GetString(),
                                              AfxReadableText(strValue.str()).GetString()));
}

void PrepareWithMarkers(SQLHSTMT hstmt, const CString& strSQL, size_t nValues)
{
    AFX_ODBC_STMT(hstmt, SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(strSQL.GetString())), SQL_NTS));
    SQLSMALLINT nMarkers = 0;
    // The markers are counted by the driver after the prepare, so a question mark inside a literal
    // is not taken for one. A mismatch is reported here, before any value is bound.
    AFX_ODBC_STMT(hstmt, SQLNumParams(hstmt, &nMarkers));
    if (static_cast<size_t>(nMarkers) != nValues)
        ThrowLayerError("07002", CString::FormatV("The statement has %d parameter markers but %zu values were given",
                                                  static_cast<int>(nMarkers), nValues));
}

}  // namespace afxdb
