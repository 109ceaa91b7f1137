// phonedb rows and phonedb charges: a table listed in key order, in blocks,
// in one of three formats.
#pragma once

#include <ostream>

class CDatabase;

// How a listing is written.
struct CRowsOptions {
    enum Format { tsv, csv, table };
    Format nFormat = tsv;
    bool bHeader = false;   // a first line with the column names
    long long nSince = -1;  // only rows whose key is greater; -1 for all
};

// What phonedb rows lists.
enum class CRowsSource {
    queue,    // phoneCtrl
    audit,    // phoneCtrl with the login and time phoneCtrlAudit holds for each row
    archive,  // phoneCtrlArchive
};

// Writes the rows in serialNo order, one line per row, the columns in table
// order (with --audit, dbLogin and insertedAt after them); NULL as empty.
// tsv: separated by tabs, a tab, line end or backslash inside a text written
// as \t, \n, \r or \\ so that each row stays one line. csv: RFC 4180, texts as
// they are, lines ended by CR LF. table: aligned columns, numbers to the
// right, with the command's name after its code. The rows are read in blocks
// of a fixed size and written in large blocks, so a long queue needs no more
// memory than a short one.
void PrintCtrlRows(CDatabase& db, CRowsSource source, const CRowsOptions& options, std::ostream& out);

// The same for phoneCharge, in chargeNo order (nSince: after chargeNo).
void PrintCharges(CDatabase& db, const CRowsOptions& options, std::ostream& out);
