// Internal to libafx: how texts cross to the driver and back: bound as
// statement parameters, fetched into buffers sized for UTF-8, counted in
// characters.
#pragma once

#include <algorithm>

#include <afx/core/CString.h>
#include <afx/db/private/SqlDialect.h>

#include <sql.h>

#include <cstddef>

namespace afxdb {

// The text fields' buffers are sized for UTF-8: 4 bytes a character.
inline SQLLEN TextBufferBytes(int nMaxLength)
{
    return static_cast<SQLLEN>(nMaxLength) * 4 + 1;
}

// Number of UTF-8 code points in n bytes.
int CountCharacters(const char* p, size_t n);

// Whether n bytes of UTF-8 hold more than nMax characters. A character
// takes at least one byte, so a text of no more bytes than nMax is not
// counted: the common case of a fetch costs nothing.
inline bool HasMoreCharactersThan(const char* p, size_t n, int nMax)
{
    return n > static_cast<size_t>(std::max(nMax, 0)) && CountCharacters(p, n) > nMax;
}

// Binds one text as input parameter nNumber (from 1) as SQL_C_CHAR to
// SQL_VARCHAR. The text and nIndicator must live until the statement runs.
void BindTextParameter(SQLHSTMT hstmt, SQLUSMALLINT nNumber, const CString& strValue, SQLLEN& nIndicator);

// Refuses, with a CDBException naming strWhat and the text (escaped), a text
// with a zero byte for a server that cannot hold one (PostgreSQL): its
// driver would cut it at the zero without a word, and "80\0 1" would stand
// for "80". Every other text, and every text on other servers, passes.
void RefuseUnstorableText(const ConnectionInfo& info, const CString& strValue, const CString& strWhat);

// Prepares strSQL on hstmt and checks that it has one marker per value.
void PrepareWithMarkers(SQLHSTMT hstmt, const CString& strSQL, size_t nValues);

}  // namespace afxdb
