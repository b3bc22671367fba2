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

}  // namespace

// A partition sort: partition the range, then sort its right part
// (i..hi) and its left part (lo..j) the same way. The two parts do not
// overlap, so the order in which they are taken does not change the
// result; here the smaller part is taken first and the larger waits on a
// stack, which then never holds more than 16 ranges. A range of two
// records is settled directly: its partition exchanges them exactly when
// the second depth is at least the first.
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

int16_t FacingValue(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3) {
    return WrapSub16(WrapMul16(WrapSub16(x2, x1), WrapSub16(y3, y1)),
                     WrapMul16(WrapSub16(y2, y1), WrapSub16(x3, x1)));
}
