// `phonedb check`: tells, line by line, what is right and what is wrong
// with a phone database.
#pragma once

#include <ostream>

class CDatabase;

// Reports the engine and the driver, each of the four tables with its
// columns and their types, the row counts, the operators who have a pass
// word and the index on the extension, the tables beside the desk's, and
// the files others can read that they should not (FilesOthersCanRead). Each line starts with "ok",
// "WRONG" or "note"; the last line sums up. True only when nothing is wrong.
bool CheckPhoneDatabase(CDatabase& db, std::ostream& out);
