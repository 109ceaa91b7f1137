/*
 * Words a failed database connection for the operator and delivers it: the text is built once,
 * printed to standard error, then optionally shown unchanged in a message box.
 */
#include "ConnectFailure.h"

#include <afx/afxwin.h>
#include <afx/core/MessageBox.h>

#include <cstdio>
#include <sstream>
#include <string>

CString ConnectFailureText(const CDBException& e)
{
    CString strText = CString("cannot connect: ") + e.m_strError;
    // The layer refuses an SQLite database file that is missing rather than make an empty one.
    if (e.m_strSqlState == "08001" && e.m_strError.str().find("does not exist") != std::string::npos)
        strText += "\na new database is made by: phonedb init --connect CONN (with --sample for the sample hotel)";
    return strText;
}

void ReportConnectFailure(const CDBException& e, BOOL bShowBox)
{
    const CString strText = ConnectFailureText(e);
    // The text may span several lines; splitting it gives each one the program's prefix.
    std::istringstream lines(strText.str());
    for (std::string line; std::getline(lines, line);)
        std::fprintf(stderr, "frontdesk: %s\n", line.c_str());
    std::fflush(stderr);
    if (bShowBox)
        AfxMessageBox(strText, MB_OK | MB_ICONHAND);
}
