// The rows of a fixed query with every column read as text (NULL as
// empty): what phonedb reports and what its tests check. params are bound,
// in order, to the query's '?' markers.
#pragma once

#include <afx/db/CDatabase.h>

#include <string>
#include <vector>

namespace tolvane::tables {

using TextRows = std::vector<std::vector<std::string>>;

// A text longer than a phone table's column (a catalogue's table
// definition) is read whole up to this many characters.
constexpr int kMaxQueryText = 65536;

TextRows QueryTexts(CDatabase& db, const std::string& sql, size_t nColumns,
                    const std::vector<std::string>& params = {});

}  // namespace tolvane::tables
