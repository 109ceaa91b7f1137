/*
 * Finds guest numbers in two stores: a map with one number per extension for finished rows, and a
 * sorted list of newer rows. A lookup walks the list backwards, following moves to their origin,
 * and turns to the map only when the list has no match. Fold needs its rows in serialNo order,
 * because later ones overwrite earlier ones.
 */
#include "StayBook.h"

#include <schema/PhoneTables.h>

#include <algorithm>

namespace phonectl {

namespace schema = tolvane::schema;

bool CStayBook::BeginsStay(const QueuedRow& row)
{
    return (row.nCommand == schema::kCheck && row.nNewStatus == 1) ||
           (row.nCommand == schema::kChangeRoom && !row.comment.empty());
}

void CStayBook::Fold(const std::vector<QueuedRow>& rows, long nLine)
{
    for (const QueuedRow& row : rows) {
        if (!BeginsStay(row))
            continue;
        if (row.nCommand == schema::kCheck) {
            m_folded[row.maincode] = std::to_string(row.nSerialNo);
        } else {
            // Check-in 12 in 101, then a move to 102, leaves 12 under both until a later row
            // overwrites 101.
            auto from = m_folded.find(row.maincode);
            m_folded[row.comment] = from != m_folded.end() ? from->second : StableGuestNo(row.maincode);
        }
    }
    m_nFoldedBelow = std::max(m_nFoldedBelow, nLine);
}

void CStayBook::Sent(const std::vector<QueuedRow>& rows)
{
    for (const QueuedRow& row : rows)
        Sent(row);
}

void CStayBook::Sent(const QueuedRow& row)
{
    if (!BeginsStay(row))
        return;
    auto at = std::upper_bound(m_recent.begin(), m_recent.end(), row.nSerialNo,
                               [](long n, const QueuedRow& r) { return n < r.nSerialNo; });
    m_recent.insert(at, row);
}

std::string CStayBook::StayBefore(const std::string& maincode, long nBefore) const
{
    std::string ext = maincode;
    // Each move leads back to the extension the guest came from; the
    // serialNos fall at every step, so the walk ends.
    for (int nHop = 0;; ++nHop) {
        auto it = std::lower_bound(m_recent.begin(), m_recent.end(), nBefore,
                                   [](const QueuedRow& r, long n) { return r.nSerialNo < n; });
        const QueuedRow* pFound = nullptr;
        while (it != m_recent.begin()) {
            --it;
            if (BeginsStay(*it) && (it->nCommand == schema::kCheck ? it->maincode == ext : it->comment == ext)) {
                pFound = &*it;
                break;
            }
        }
        if (!pFound) {
            // The map takes no account of nBefore, which must therefore not lie below the folded
            // line.
            auto folded = m_folded.find(ext);
            if (folded != m_folded.end())
                return folded->second;
            // A guest moved here from an extension whose stay began before
            // any check-in row: that extension's stable number.
            return nHop == 0 ? std::string() : StableGuestNo(ext);
        }
        if (pFound->nCommand == schema::kCheck)
            return std::to_string(pFound->nSerialNo);
        // With check-in 40 in 101 and move 45 to 102, a lookup for 102 before 50 goes on with 101
        // before 45 and returns 40, passing over a check-in 47 in 101.
        ext = pFound->maincode;
        nBefore = pFound->nSerialNo;
    }
}

}  // namespace phonectl
