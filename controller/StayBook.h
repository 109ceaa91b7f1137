// CStayBook: the guest number (G#) of each extension's stay, as the rows
// that begin stays give it: a check-in's own serialNo, carried along by
// every room move to the extension moved to. An extension's stay before a
// row is the one its newest check-in or move into it below that row
// began; a move from an extension no check-in was ever sent for carries
// that extension's stable number.
//
// The book reads the queue's history once and then only what is new: the
// finished rows (below the oldest row still queued, which no longer change)
// are folded into one number per extension, and a batch adds the rows at
// or above that line sent meanwhile and its own rows as it sends them.
#pragma once

#include "CommandMap.h"

#include <map>
#include <string>
#include <vector>

namespace phonectl {

class CStayBook {
public:
    // Every row below this serialNo has been folded in.
    long FoldedBelow() const { return m_nFoldedBelow; }
    // Folds in rows (sent or confirmed check-ins and moves, in serialNo
    // order, from FoldedBelow() up to nLine) and moves the line to nLine.
    void Fold(const std::vector<QueuedRow>& rows, long nLine);

    // A batch begins: what the last one saw above the line is forgotten.
    void BeginBatch() { m_recent.clear(); }
    // Rows that begin stays at or above the folded line, sent meanwhile by
    // another controller (read once a batch, when a row first needs a G#),
    // or rows of the batch that were sent: the rows after them see them.
    void Sent(const std::vector<QueuedRow>& rows);
    void Sent(const QueuedRow& row);

    // The G# of the stay ext holds before row nBefore; empty when no row
    // ever began one there.
    std::string StayBefore(const std::string& ext, long nBefore) const;

    // True when row begins a stay (a check-in, or a move to an extension).
    static bool BeginsStay(const QueuedRow& row);

private:
    // extension -> the G# of its stay, as of the folded line
    std::map<std::string, std::string> m_folded;
    long m_nFoldedBelow = 0;
    // The rows at or above the line, in serialNo order.
    std::vector<QueuedRow> m_recent;
};

}  // namespace phonectl
