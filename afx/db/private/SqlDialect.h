// Internal to libafx: how the connected engine writes SQL, and the layer's
// rewriting of bracketed identifiers into that form.
#pragma once

#include <afx/core/CString.h>

#include <sql.h>

namespace afxdb {

// How the connected engine writes identifiers.
enum class IdentifierStyle { Brackets, Backticks, Unquoted };

struct ConnectionInfo {
    CString strDBMSName;
    IdentifierStyle style = IdentifierStyle::Unquoted;
    bool bSchemas = true;            // false: a schema qualifier is dropped
    bool bBackslashEscapes = false;  // true: a backslash escapes the next character in a literal
    bool bCursorReads = false;       // psqlODBC reads every select through a server cursor (UseDeclareFetch)
    bool bDatesAsText = false;       // the SQLite driver keeps dates as text and reads them through text
    bool bTextEndsAtZero = false;    // the SQLite driver ends a fetched text at its first zero byte
    bool bTextHoldsNoZero = false;   // PostgreSQL's text holds no zero byte; psqlODBC cuts a bound one there
};

// psqlODBC's own connection attribute that turns its cursor reads on and
// off; it is read when a statement runs.
constexpr SQLINTEGER kPgCursorReadsAttribute = 65539;

// Writes bracketed identifiers of strSQL the way info says (outside literals).
CString TranslateIdentifiers(const ConnectionInfo& info, const CString& strSQL);

}  // namespace afxdb
