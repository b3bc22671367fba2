#include "engine/engine.h"

namespace {

// One partition of records[lo..hi] (lo < hi) with the first record's depth
// as pivot. The scans stop on depths equal to the pivot from both sides, so
// equal depths are exchanged and split. On return the range splits into
// records[lo..j], all at least the pivot's depth, and records[i..hi], all at
// most; i > j.
//
// The scans need no bounds: the first pass stops both scans at the pivot
// record at the latest and always exchanges, and after every exchange the
// record at j stops the rising scan and the record at i the falling one.
inline void Partition(DepthRecord* records, int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
    const int32_t pivot = records[lo].depth;
    DepthRecord* i = records + lo;
    DepthRecord* j = records + hi;
    do {
        while (i->depth > pivot) ++i;
        while (j->depth < pivot) --j;
        if (i <= j) {
            const DepthRecord t = *i;
            *i = *j;
            *j = t;
            ++i;
            --j;
        }
    } while (i <= j);
    iOut = static_cast<int32_t>(i - records);
    jOut = static_cast<int32_t>(j - records);
}

// Ranges of three and four records are settled from a table. The
// partition sort only ever compares two depths, so the order it leaves a
// short range in depends on nothing but how its depths compare pair by
// pair; the table holds that order for every outcome of those comparisons,
// worked out at compile time by the same sort on stand-in depths.

// How depths a and b compare: 0 less, 1 equal, 2 greater.
constexpr int32_t Compare(int32_t a, int32_t b) { return (a > b) - (a < b) + 1; }

// Pairs (0,1) (0,2) (1,2), then for four records (0,3) (1,3) (2,3): the
// comparisons of a range of three are the first three of a range of four.
constexpr int PairFirst[6] = {0, 0, 1, 0, 1, 2};
constexpr int PairSecond[6] = {1, 2, 2, 3, 3, 3};

constexpr int Signature(const int32_t* depth, int pairs) {
    int index = 0;
    for (int k = pairs - 1; k >= 0; --k) index = index * 3 + Compare(depth[PairFirst[k]], depth[PairSecond[k]]);
    return index;
}

// The sort itself on a few stand-in depths, carrying where each came from.
constexpr void StandInSort(int32_t* depth, uint8_t* from, int lo, int hi) {
    if (lo >= hi) return;
    const int32_t pivot = depth[lo];
    int i = lo, j = hi;
    do {
        while (i <= hi && depth[i] > pivot) ++i;
        while (j >= lo && depth[j] < pivot) --j;
        if (i <= j) {
            const int32_t d = depth[i];
            depth[i] = depth[j];
            depth[j] = d;
            const uint8_t f = from[i];
            from[i] = from[j];
            from[j] = f;
            ++i;
            --j;
        }
    } while (i <= j);
    if (i < hi) StandInSort(depth, from, i, hi);
    if (j > lo) StandInSort(depth, from, lo, j);
}

// Entry: for each place of the sorted range, 2 bits naming the record that
// ends there (place 0 in the lowest bits).
struct ShortRangeOrders {
    uint8_t three[27];
    uint8_t four[729];
};

constexpr ShortRangeOrders MakeShortRangeOrders() {
    ShortRangeOrders orders{};
    for (int n = 3; n <= 4; ++n) {
        int combinations = 1;
        for (int k = 0; k < n; ++k) combinations *= n;
        // every way of giving n records depths 0..n-1 meets every outcome
        // of the comparisons that can happen
        for (int c = 0; c < combinations; ++c) {
            int32_t depth[4] = {};
            uint8_t from[4] = {0, 1, 2, 3};
            for (int k = 0, rest = c; k < n; ++k, rest /= n) depth[k] = rest % n;
            const int index = Signature(depth, n == 3 ? 3 : 6);
            StandInSort(depth, from, 0, n - 1);
            uint8_t entry = 0;
            for (int k = 0; k < n; ++k) entry = static_cast<uint8_t>(entry | (from[k] << (2 * k)));
            (n == 3 ? orders.three : orders.four)[index] = entry;
        }
    }
    return orders;
}

constexpr ShortRangeOrders ShortOrders = MakeShortRangeOrders();

template <int N>
inline void SortShortRange(DepthRecord* records) {
    int32_t depth[N];
    DepthRecord held[N];
    for (int k = 0; k < N; ++k) {
        held[k] = records[k];
        depth[k] = held[k].depth;
    }
    const uint8_t entry = N == 3 ? ShortOrders.three[Signature(depth, 3)] : ShortOrders.four[Signature(depth, 6)];
    for (int k = 0; k < N; ++k) records[k] = held[(entry >> (2 * k)) & 3];
}

}  // namespace

// A partition sort: partition the range, then sort its right part
// (i..hi) and its left part (lo..j) the same way. The two parts do not
// overlap, so the order in which they are taken does not change the
// result; here the smaller part is taken first and the larger waits on a
// stack, which then never holds more than 16 ranges. A range of two
// records is settled directly: its partition exchanges them exactly when
// the second depth is at least the first; ranges of three and four from
// the table above.
void SortDepthRecords(DepthRecord& records, int16_t count) {
    DepthRecord* const base = &records;
    struct Range {
        int32_t lo, hi;
    };
    Range waiting[16];
    int waitingCount = 0;
    int32_t lo = 0;
    int32_t hi = WrapSub16(count, 1);
    for (;;) {
        if (hi - lo == 1) {
            if (base[hi].depth >= base[lo].depth) {
                const DepthRecord t = base[lo];
                base[lo] = base[hi];
                base[hi] = t;
            }
        } else if (hi - lo == 2) {
            SortShortRange<3>(base + lo);
        } else if (hi - lo == 3) {
            SortShortRange<4>(base + lo);
        } else if (lo < hi) {
            int32_t i, j;
            Partition(base, lo, hi, i, j);
            // the parts are lo..j and i..hi; a part of one record is sorted
            const int32_t leftSize = j - lo, rightSize = hi - i;
            if (leftSize < rightSize) {
                if (rightSize > 0) waiting[waitingCount++] = Range{i, hi};
                hi = j;
            } else {
                if (leftSize > 0) waiting[waitingCount++] = Range{lo, j};
                lo = i;
            }
            continue;
        }
        if (waitingCount == 0) return;
        --waitingCount;
        lo = waiting[waitingCount].lo;
        hi = waiting[waitingCount].hi;
    }
}
