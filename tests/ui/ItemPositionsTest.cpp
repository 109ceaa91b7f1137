// The positions of a list's items (afx/ui/private/ItemPositions.h): the same
// sequence as a plain array under any mix of insertions and removals, the
// same place for a sorted item as a binary search over the whole list, and a
// cost that grows as n log n, whatever order the items come in. The cost is
// counted (comparisons and entries moved), not timed.
#include "afx/ui/private/ItemPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<int> Entries(const CItemPositions& positions)
{
    std::vector<int> entries;
    positions.ForEach([&](int n) { entries.push_back(n); });
    return entries;
}

TEST(ItemPositions, InsertionsAndRemovalsAnywhereKeepTheSequenceOfAPlainArray)
{
    std::mt19937 random(17);
    CItemPositions positions;
    std::vector<int> plain;
    // Enough entries for many blocks, and removals that empty some of them.
    for (int nStep = 0; nStep < 20000; ++nStep) {
        const bool bRemove = !plain.empty() && (nStep > 12000 ? random() % 3 != 0 : random() % 4 == 0);
        if (bRemove) {
            const size_t nPos = random() % plain.size();
            plain.erase(plain.begin() + static_cast<long>(nPos));
            positions.Erase(nPos);
        } else {
            const size_t nPos = random() % (plain.size() + 1);
            plain.insert(plain.begin() + static_cast<long>(nPos), nStep);
            positions.Insert(nPos, nStep);
        }
        ASSERT_EQ(positions.size(), plain.size());
        if (nStep % 997 == 0) {
            ASSERT_EQ(Entries(positions), plain) << "after step " << nStep;
            for (size_t i = 0; i < plain.size(); i += 7)
                ASSERT_EQ(positions[i], plain[i]) << i;
        }
    }
    EXPECT_EQ(Entries(positions), plain);
    positions.Clear();
    EXPECT_TRUE(positions.empty());
    positions.Insert(0, 5);
    EXPECT_EQ(Entries(positions), std::vector<int>{5});
}

// Keys in the orders a database may deliver them, with many equal ones.
std::vector<int> Keys(int nPattern, size_t n)
{
    std::mt19937 random(static_cast<unsigned>(3 + nPattern));
    std::vector<int> keys(n);
    for (size_t i = 0; i < n; ++i) {
        switch (nPattern) {
        case 0: keys[i] = static_cast<int>(random() % 700); break;                           // random, many repeats
        case 1: keys[i] = static_cast<int>(i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1); break;  // two interleaved runs
        case 2: keys[i] = static_cast<int>(n - i); break;                                    // reversed
        case 3: keys[i] = static_cast<int>((i % 5) * 1000 + i / 5); break;                   // five interleaved runs
        default: keys[i] = static_cast<int>(random() % 3 == 0 ? random() % 100000 : i * 10); break;  // runs and strays
        }
    }
    return keys;
}

// A sorted list of keys: the point found, from the whole list or from the
// last insertion, is the plain array's upper bound for every key, below,
// between and above them all.
TEST(ItemPositions, InsertionPointIsTheUpperBoundOfASortedList)
{
    for (int nPattern = 0; nPattern < 5; ++nPattern) {
        SCOPED_TRACE(nPattern);
        CItemPositions positions;
        std::vector<int> plain;
        for (int nKey : Keys(nPattern, 5000)) {
            const auto it = std::upper_bound(plain.begin(), plain.end(), nKey);
            auto bAfter = [&](int nEntry) { return nKey < nEntry; };
            ASSERT_EQ(positions.PartitionPoint(bAfter), static_cast<size_t>(it - plain.begin())) << nKey;
            const size_t nPos = positions.InsertionPoint(bAfter);
            ASSERT_EQ(nPos, static_cast<size_t>(it - plain.begin())) << nKey;
            plain.insert(it, nKey);
            positions.Insert(nPos, nKey);
            // Removals move the place the next search starts from.
            if (nKey % 97 == 0) {
                const size_t nGone = static_cast<size_t>(nKey) % plain.size();
                plain.erase(plain.begin() + static_cast<long>(nGone));
                positions.Erase(nGone);
            }
        }
        ASSERT_EQ(Entries(positions), plain);
    }
}

TEST(ItemPositions, PartitionPointAtTheEdges)
{
    CItemPositions positions;
    std::vector<int> plain;
    for (int nKey : Keys(0, 3000)) {
        const auto it = std::upper_bound(plain.begin(), plain.end(), nKey);
        positions.Insert(static_cast<size_t>(it - plain.begin()), nKey);
        plain.insert(it, nKey);
    }
    for (int nKey : {-1, 0, 1, 350, 699, 700}) {
        const size_t nPos = positions.PartitionPoint([&](int nEntry) { return nKey < nEntry; });
        EXPECT_EQ(nPos, static_cast<size_t>(std::upper_bound(plain.begin(), plain.end(), nKey) - plain.begin()));
    }
    EXPECT_EQ(CItemPositions().PartitionPoint([](int) { return true; }), 0u);
}

struct CFillCost {
    size_t nCompared = 0;
    size_t nMoved = 0;
};

enum class Arrival { InOrder, Reversed, Shuffled, TwoRuns };

// Fills a sorted list with n keys as a sorted list's AddString does.
CFillCost Fill(size_t n, Arrival arrival)
{
    std::vector<int> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = static_cast<int>(i);
    if (arrival == Arrival::Reversed)
        std::reverse(keys.begin(), keys.end());
    if (arrival == Arrival::Shuffled)
        std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    if (arrival == Arrival::TwoRuns) {
        // Upper case before lower case, as a byte-order database delivers
        // what a list ignoring case interleaves.
        for (size_t i = 0; i < n; ++i)
            keys[i] = static_cast<int>(i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1);
    }
    CFillCost cost;
    CItemPositions positions;
    for (int nKey : keys) {
        const size_t nPos = positions.InsertionPoint([&](int nEntry) {
            ++cost.nCompared;
            return nKey < nEntry;
        });
        positions.Insert(nPos, nKey);
    }
    cost.nMoved = positions.Moved();
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Entries(positions), sorted);
    return cost;
}

TEST(ItemPositions, FillingASortedListCostsNLogNWhateverTheOrderOfArrival)
{
    const size_t n = 40000;
    const double fLog = std::log2(static_cast<double>(n));
    for (Arrival arrival : {Arrival::InOrder, Arrival::Reversed, Arrival::Shuffled, Arrival::TwoRuns}) {
        SCOPED_TRACE(static_cast<int>(arrival));
        const CFillCost once = Fill(n, arrival);
        const CFillCost twice = Fill(2 * n, arrival);
        // A single array would move n * n / 4 entries on average (400 million
        // here) and twice the items would cost four times as much.
        EXPECT_LE(once.nCompared, static_cast<size_t>(n * (fLog + 3)));
        EXPECT_LE(once.nMoved, n * CItemPositions::kMaxBlock);
        const double fGrowth = static_cast<double>(twice.nCompared + twice.nMoved) /
                               static_cast<double>(once.nCompared + once.nMoved);
        EXPECT_LT(fGrowth, 2.3) << "compared " << once.nCompared << " / " << twice.nCompared << ", moved "
                                << once.nMoved << " / " << twice.nMoved;
        if (arrival == Arrival::InOrder) {
            EXPECT_EQ(once.nCompared, n - 1) << "rows in the list's order take one comparison each";
        }
        if (arrival == Arrival::TwoRuns) {
            EXPECT_LE(once.nCompared, 4 * n) << "a run that interleaves with the one before takes a few each";
        }
    }
}

}  // namespace
