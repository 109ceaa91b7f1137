// `phonedb import`: loads a hotel's rooms or grades from a CSV file into
// phoneRoom or phoneGrade, all rows or none.
#pragma once

#include "CsvImport.h"

#include <ostream>
#include <string>

class CDatabase;

// Files with more rows than this get progress lines while they load.
constexpr size_t kImportProgressRows = 10000;

// Reads strPath, checks it (ParseImportCsv) and against what the table
// holds: an extension (rooms) or grade number (grades) that is there
// already is refused, or with bReplace updated: the columns the file names
// take its values, the others keep theirs. Writes every row in one
// transaction; on any failure nothing is written and CImportError names the
// file, the line and the column. Says on out how many rows were added and
// updated, and on progress how far a long file has got.
void ImportFile(CDatabase& db, CImportTable table, const std::string& strPath, bool bReplace, std::ostream& out,
                std::ostream& progress);
