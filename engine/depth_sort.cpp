#include "engine/engine.h"

namespace {

// Partition sort with the first record's depth as pivot. The scans stop on
// depths equal to the pivot from both sides, so equal depths are exchanged
// and split; the right part is sorted before the left.
void QuickSortRange(DepthRecord* records, int16_t lo, int16_t hi) {
    if (lo >= hi) return;
    const int32_t pivot = records[lo].depth;
    int16_t i = lo;
    int16_t j = hi;
    do {
        while (i <= hi && records[i].depth > pivot) ++i;
        while (j >= lo && records[j].depth < pivot) --j;
        if (i <= j) {
            const DepthRecord t = records[i];
            records[i] = records[j];
            records[j] = t;
            ++i;
            --j;
        }
    } while (i <= j);
    if (i < hi) QuickSortRange(records, i, hi);
    if (j > lo) QuickSortRange(records, lo, j);
}

}  // namespace

void SortDepthRecords(DepthRecord& records, int16_t count) {
    QuickSortRange(&records, 0, WrapSub16(count, 1));
}

int16_t FacingValue(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3) {
    return WrapSub16(WrapMul16(WrapSub16(x2, x1), WrapSub16(y3, y1)),
                     WrapMul16(WrapSub16(y2, y1), WrapSub16(x3, x1)));
}
