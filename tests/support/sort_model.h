// The depth sort's method written out plainly (first-record pivot, scans
// that stop on equal depths, right part first), to compare the engine's
// order of equal depths with on many inputs.
#pragma once

#include <utility>
#include <vector>

#include "engine/engine.h"

inline void ModelQuickSort(std::vector<DepthRecord>& r, int16_t lo, int16_t hi) {
    if (lo >= hi) return;
    const int32_t pivot = r[lo].depth;
    int16_t i = lo, j = hi;
    do {
        while (i <= hi && r[i].depth > pivot) ++i;
        while (j >= lo && r[j].depth < pivot) --j;
        if (i <= j) {
            std::swap(r[i], r[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (i < hi) ModelQuickSort(r, i, hi);
    if (j > lo) ModelQuickSort(r, lo, j);
}
