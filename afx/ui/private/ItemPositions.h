// The positions of a list's items: position p holds the index of the item
// shown at p. A sorted list places each new item by its text and a plain list
// inserts where the program says, so entries go in anywhere, one at a time,
// in whatever order the database delivers the rows.
//
// The entries are held in blocks of at most kMaxBlock, with a Fenwick tree
// over the blocks' sizes. Inserting or removing at a position moves at most
// one block's entries and walks the tree in O(log n). Finding where a sorted
// item goes (InsertionPoint) takes one comparison when it belongs at the end
// (rows that come in the list's order), a few when it lands next to the item
// inserted before it (rows that come as interleaved runs: upper case, then
// lower case, which the list does not tell apart), and about log2(n)
// otherwise. Filling a list of n items costs O(n log n) whatever order they
// come in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

class CItemPositions {
public:
    static constexpr size_t kMaxBlock = 512;

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }

    int operator[](size_t nPos) const
    {
        const auto [nBlock, nOffset] = Locate(nPos);
        return m_blocks[nBlock][nOffset];
    }

    // Inserts nEntry so that it stands at nPos (0 <= nPos <= size()).
    void Insert(size_t nPos, int nEntry)
    {
        if (m_blocks.empty()) {
            m_blocks.emplace_back();
            RebuildSizes();
        }
        size_t nBlock = m_blocks.size() - 1;
        size_t nOffset = m_blocks.back().size();
        if (nPos < m_nSize)
            std::tie(nBlock, nOffset) = Locate(nPos);
        std::vector<int>& block = m_blocks[nBlock];
        m_nMoved += block.size() - nOffset;
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(nOffset), nEntry);
        ++m_nSize;
        m_nHint = nPos + 1;
        if (block.size() <= kMaxBlock) {
            AddToSize(nBlock, 1);
            return;
        }
        // A full block splits in two halves; the tree is built anew.
        std::vector<int> upper(block.begin() + static_cast<std::ptrdiff_t>(kMaxBlock / 2), block.end());
        block.resize(kMaxBlock / 2);
        m_nMoved += upper.size();
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(nBlock + 1), std::move(upper));
        RebuildSizes();
    }

    // Removes the entry at nPos (0 <= nPos < size()).
    void Erase(size_t nPos)
    {
        const auto [nBlock, nOffset] = Locate(nPos);
        std::vector<int>& block = m_blocks[nBlock];
        m_nMoved += block.size() - nOffset - 1;
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(nOffset));
        --m_nSize;
        if (nPos < m_nHint)
            --m_nHint;
        if (block.empty() && m_blocks.size() > 1) {
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(nBlock));
            RebuildSizes();
        } else {
            AddToSize(nBlock, -1);
        }
    }

    void Clear()
    {
        m_blocks.clear();
        m_tree.clear();
        m_nTopStep = 0;
        m_nSize = 0;
        m_nHint = 0;
        m_bNearHint = false;
    }

    // The first position whose entry e gives bAfter(e), for a bAfter that is
    // false for the entries of a first stretch and true for all after it;
    // size() when it is true for none. Called about log2(n) times, and once
    // when it is false for the last entry.
    template <class AfterFn> size_t PartitionPoint(AfterFn bAfter) const
    {
        if (m_nSize == 0 || !bAfter(m_blocks.back().back()))
            return m_nSize;
        return Halve(bAfter);
    }

    // PartitionPoint, for an item about to be inserted into a list sorted by
    // bAfter: when the item before it landed next to the one inserted before
    // that, the search starts where the last one went and gallops outwards;
    // otherwise it halves the whole list.
    template <class AfterFn> size_t InsertionPoint(AfterFn bAfter)
    {
        if (m_nSize == 0 || !bAfter(m_blocks.back().back()))
            return m_nSize;
        const size_t nPoint = m_bNearHint && m_nHint <= m_nSize ? GallopFrom(m_nHint, bAfter) : Halve(bAfter);
        m_bNearHint = (nPoint > m_nHint ? nPoint - m_nHint : m_nHint - nPoint) <= kNear;
        return nPoint;
    }

    // Calls fn(entry) for each entry in position order; fn may change it.
    template <class Fn> void ForEach(Fn fn)
    {
        for (std::vector<int>& block : m_blocks)
            for (int& nEntry : block)
                fn(nEntry);
    }
    template <class Fn> void ForEach(Fn fn) const
    {
        for (const std::vector<int>& block : m_blocks)
            for (int nEntry : block)
                fn(nEntry);
    }

    // Entries moved by insertions, removals and splits so far: the work that
    // grows with the list's length in a single array.
    size_t Moved() const { return m_nMoved; }

private:
    // A point this close to where the last insertion went counts as next to it.
    static constexpr size_t kNear = 16;

    // PartitionPoint's search, once bAfter holds for the last entry.
    template <class AfterFn> size_t Halve(AfterFn bAfter) const
    {
        // The first block whose last entry is after: the point lies in it.
        const auto itBlock = std::partition_point(m_blocks.begin(), m_blocks.end() - 1,
                                                  [&](const std::vector<int>& block) { return !bAfter(block.back()); });
        const auto itEntry = std::partition_point(itBlock->begin(), itBlock->end(),
                                                  [&](int nEntry) { return !bAfter(nEntry); });
        const size_t nBlock = static_cast<size_t>(itBlock - m_blocks.begin());
        return BlockStart(nBlock) + static_cast<size_t>(itEntry - itBlock->begin());
    }

    // The point, once bAfter holds for the last entry, searched from nHint
    // (<= size()) outwards in steps of 1, 2, 4, ... and then halved between
    // the last two entries probed: about 2 log2(d) comparisons for a point d
    // positions away.
    template <class AfterFn> size_t GallopFrom(size_t nHint, AfterFn bAfter) const
    {
        size_t nLow;   // bAfter is false before nLow
        size_t nHigh;  // and true at nHigh
        if (nHint < m_nSize && !bAfter((*this)[nHint])) {
            nLow = nHint + 1;
            nHigh = m_nSize - 1;
            for (size_t nStep = 1; nHint + nStep < nHigh; nStep *= 2) {
                if (bAfter((*this)[nHint + nStep])) {
                    nHigh = nHint + nStep;
                    break;
                }
                nLow = nHint + nStep + 1;
            }
        } else {
            const size_t nTop = std::min(nHint, m_nSize - 1);
            nLow = 0;
            nHigh = nTop;
            for (size_t nStep = 1; nStep <= nTop; nStep *= 2) {
                const size_t nProbe = nTop - nStep;
                if (!bAfter((*this)[nProbe])) {
                    nLow = nProbe + 1;
                    break;
                }
                nHigh = nProbe;
            }
        }
        while (nLow < nHigh) {
            const size_t nMiddle = nLow + (nHigh - nLow) / 2;
            if (bAfter((*this)[nMiddle]))
                nHigh = nMiddle;
            else
                nLow = nMiddle + 1;
        }
        return nLow;
    }

    // The block holding position nPos (< size()) and the offset in it.
    std::pair<size_t, size_t> Locate(size_t nPos) const
    {
        size_t nBlock = 0;  // blocks wholly before nPos
        size_t nRest = nPos;
        for (size_t nStep = m_nTopStep; nStep > 0; nStep >>= 1) {
            if (nBlock + nStep <= m_blocks.size() && m_tree[nBlock + nStep] <= nRest) {
                nBlock += nStep;
                nRest -= m_tree[nBlock];
            }
        }
        return {nBlock, nRest};
    }

    // The position of the first entry of block nBlock.
    size_t BlockStart(size_t nBlock) const
    {
        size_t nStart = 0;
        for (size_t i = nBlock; i > 0; i &= i - 1)
            nStart += m_tree[i];
        return nStart;
    }

    void AddToSize(size_t nBlock, int nDelta)
    {
        for (size_t i = nBlock + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] = static_cast<size_t>(static_cast<std::ptrdiff_t>(m_tree[i]) + nDelta);
    }

    void RebuildSizes()
    {
        m_tree.assign(m_blocks.size() + 1, 0);
        for (size_t i = 1; i < m_tree.size(); ++i) {
            m_tree[i] += m_blocks[i - 1].size();
            const size_t nParent = i + (i & (~i + 1));
            if (nParent < m_tree.size())
                m_tree[nParent] += m_tree[i];
        }
        m_nTopStep = 1;
        while (m_nTopStep * 2 <= m_blocks.size())
            m_nTopStep *= 2;
    }

    std::vector<std::vector<int>> m_blocks;
    std::vector<size_t> m_tree;  // 1-based: m_tree[i] sums a stretch of block sizes ending at block i - 1
    size_t m_nTopStep = 0;       // the largest power of two not above the number of blocks
    size_t m_nSize = 0;
    size_t m_nMoved = 0;
    size_t m_nHint = 0;        // the position after the last insertion
    bool m_bNearHint = false;  // the last insertion point was next to the one before it
};
