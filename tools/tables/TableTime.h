// TableTime: the phone tables' timestamps as text, for the programs that
// read and write them beside the library (the controller, the desk board).
//
// The tables hold UTC. A timestamp is written as a literal of our own
// digits, never outside text, since the server engines take no text
// parameter for a timestamp column.
#pragma once

#include <afx/core/CTime.h>

#include <ctime>
#include <string>

namespace tolvane::tables {

// A timestamp as the tables hold it (UTC): "2026-12-25 22:40:00".
std::string UtcText(std::time_t t);
// The ISO form the queue's reserve2 holds: "2026-12-25T22:40:00Z".
std::string IsoUtc(std::time_t t);
// UtcText(t) as a timestamp literal for the engine: TIMESTAMP '...' on
// PostgreSQL, '...' elsewhere.
std::string TimestampLiteral(std::time_t t, bool bPostgres);
// A "YYYY-MM-DD HH:MM:SS" text of our own digits as that literal.
std::string TimestampLiteral(const std::string& digits, bool bPostgres);
// The moment a timestamp column stored: the layer reads it as local time,
// and its fields, taken as UTC again, give it back. 0 for NULL.
std::time_t StoredUtc(const CTime& t);

}  // namespace tolvane::tables
