/*
 * Registers the two connection options with the caller's reader and defines their help text;
 * ResolveConnect later picks the source.
 */
#include "ConnectOptions.h"

void CConnectOptions::AddTo(COptionReader& reader)
{
    // ResolveConnect tests only whether this optional is set, so an empty string still wins over
    // the file.
    reader.AddValue("--connect", connect, "a connection string");
    reader.AddValue("--connect-file", connectFile, "a file name");
}

// External linkage comes from the header's extern declaration; the precedence told here must match
// ResolveConnect's order.
const char kConnectOptionsHelp[] =
    "  --connect CONN       an ODBC connection string, with or without a leading \"ODBC;\",\n"
    "                       e.g. \"DSN=vorlenphone\" or \"Driver=PostgreSQL Unicode;Server=...;Database=...\"\n"
    "  --connect-file FILE  a file readable by its owner only that holds the connection\n"
    "                       string on one line\n"
    "                       (else the environment variable TOLVANE_CONNECT; --connect wins\n"
    "                       over --connect-file, which wins over TOLVANE_CONNECT)\n"
    "                       A password in --connect can be seen by every user of the machine\n"
    "                       (ps); keep it in the data source (odbc.ini) or in the file instead.\n";
