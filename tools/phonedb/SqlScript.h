// SQL scripts: the table definitions and the sample hotel, run statement by
// statement because an ODBC driver takes one statement per call.
#pragma once

#include <afx/core/CString.h>

#include <vector>

// Splits a script at the semicolons that end its statements. Semicolons in
// quoted literals ('...', with '' for a quote) or quoted names ("...",
// `...`, [...]) or dollar-quoted bodies ($$...$$, $tag$...$tag$) do not end
// a statement, nor do those inside a BEGIN ... END or CASE ... END block
// (a trigger's body). Comments (-- to the end of a line,
// /* ... */) are left out, surrounding blanks trimmed, empty statements
// dropped; a last statement without a semicolon is kept.
std::vector<CString> SplitSqlScript(const char* pszScript);

// What a statement of the scripts does, as far as phonedb reports it.
struct CStatementKind {
    enum Kind { other, createTable, createIndex, insertInto, pragma };
    Kind nKind = other;
    CString strTable;  // for createTable, createIndex and insertInto: the bare table name
    CString strIndex;  // for createIndex: the index's name
};

// Reads the leading words: "CREATE TABLE [dbo].[phoneRoom] (" gives
// createTable with "phoneRoom"; "INSERT INTO dbo.phoneGrade ..." gives
// insertInto with "phoneGrade"; "CREATE [UNIQUE] INDEX name ON dbo.x (...)"
// gives createIndex with "x" (and the index's name). Key words match without
// regard to case.
CStatementKind ClassifyStatement(const CString& strStatement);
