// phonedb archive: finished queue rows moved out of phoneCtrl into
// phoneCtrlArchive, so that the queue the desks and controllers work on
// stays short.
//
// A row is finished when the controller has taken it: process 2 (sent),
// 3 (confirmed) or 4 (failed); a queued row (process 1) is never moved. A
// row is older than the cut-off when the time of its last change of state,
// which the controller writes into reserve2 (UTC, 2026-12-25T10:00:00Z), is
// earlier; a finished row without such a time stays. Rows move in batches
// of a fixed size, each batch in one transaction that locks its rows first,
// so desks and controllers go on working while it runs, and a failure takes
// back only the batch it happened in.
#pragma once

#include <ostream>
#include <string>

class CDatabase;

// The cut-off as reserve2 writes times: "2026-12-25" (midnight),
// "2026-12-25 10:00", "2026-12-25T10:00:00" or with a final Z, all UTC, to
// "2026-12-25T10:00:00Z". Empty text for anything else, or a date that does
// not exist.
std::string ArchiveCutoff(const std::string& strDate);

// Moves the finished rows older than strCutoff (as ArchiveCutoff gives it);
// says how many moved.
void ArchiveFinishedRows(CDatabase& db, const std::string& strCutoff, std::ostream& out);
