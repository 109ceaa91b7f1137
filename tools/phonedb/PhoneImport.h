// `phonedb import`: loads a hotel's rooms and grades from CSV files into
// phoneRoom and phoneGrade, all rows or none.
#pragma once

#include "CsvImport.h"

#include <ostream>
#include <string>
#include <vector>

class CDatabase;

// Files with more rows than this get a progress line at every such many rows.
constexpr size_t kImportProgressRows = 10000;

// One file of an import and the table it loads.
struct CImportFile {
    CImportTable table = CImportTable::rooms;
    std::string strPath;
};

// Reads the files (a grades file before a rooms file, so the rooms may use
// its grades) block by block, checks them (CImportReader) and against what
// the tables hold: an extension (rooms) or grade number (grades) that is
// there already is refused, or with bReplace updated: the columns the file
// names take its values, the others keep theirs. Writes every row in one
// transaction while it reads; on any problem nothing is written and
// CImportError names the file, the line and the column of each (or the
// right the login lacks). Says on out how many rows each file added and
// updated, and on progress how far a long file has got.
void ImportFiles(CDatabase& db, const std::vector<CImportFile>& files, bool bReplace, const CImportOptions& options,
                 std::ostream& out, std::ostream& progress);

// One file, read as UTF-8 CSV.
void ImportFile(CDatabase& db, CImportTable table, const std::string& strPath, bool bReplace, std::ostream& out,
                std::ostream& progress);
