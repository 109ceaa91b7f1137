// What frontdesk tells the operator when it cannot connect to the database.
#pragma once

#include <afx/afxdb.h>

// The driver's reason, and how to make the database when the file is
// missing: one line each. Never the connection string, which may hold a
// password.
CString ConnectFailureText(const CDBException& e);

// Writes the text to standard error, each line after "frontdesk: ". With
// bShowBox, a desk started from an icon, whose standard error nobody reads,
// also shows it in a message box and returns once the operator closed it.
void ReportConnectFailure(const CDBException& e, BOOL bShowBox);
