// The shaded triangle fill: the reference path, which every faster path
// must match pixel for pixel. Its set-up is every path's
// (engine/fill_setup.h); here are its rows, walked one at a time, each span
// one pixel at a time.
#include "engine/fill_paths.h"
#include "engine/fill_setup.h"

namespace {

using fill::EdgePoint;
using fill::RowWalk;

// One row between the long-edge point and the short-edge point. The shade
// is carried with half a unit added (shade + 0x8000, wrapping), so that the
// rounded shade's low 8 bits are simply its bits 16 to 23: floor(s / 65536
// + 1/2) = floor((s + 32768) / 65536), and those bits of a two's complement
// sum do not depend on its width.
template <bool ClipColumns>
inline void DrawRow(uint8_t* row, EdgePoint longPoint, EdgePoint shortPoint, int32_t clipLeft, int32_t clipRight) {
    // equal x: the long-edge point is the left end
    const bool shortIsLeft = longPoint.x > shortPoint.x;
    const EdgePoint leftEnd = shortIsLeft ? shortPoint : longPoint;
    const EdgePoint rightEnd = shortIsLeft ? longPoint : shortPoint;
    // Rounding is monotonic, so left <= right; the divisor is the span's
    // pixel count minus one and always positive.
    const int32_t left = fill::RoundColumn(leftEnd.x);
    const int32_t right = fill::RoundColumn(rightEnd.x);
    const int32_t step = left == right ? 0 : fill::WrapSub(rightEnd.c, leftEnd.c) / (right - left);

    int32_t first = left, last = right;
    uint32_t shade = static_cast<uint32_t>(leftEnd.c) + 0x8000u;
    if (ClipColumns) {
        if (first < clipLeft) {
            // columns left of the clip are not written, but the shade runs on
            shade += static_cast<uint32_t>(clipLeft - first) * static_cast<uint32_t>(step);
            first = clipLeft;
        }
        if (last > clipRight) last = clipRight;
        if (first > last) return;
    }
    // columns first..last, counted as offsets -(last - first + 1)..-1 from
    // the column after last
    uint8_t* const stop = row + last + 1;
    for (ptrdiff_t offset = first - last - 1; offset != 0; ++offset) {
        stop[offset] = static_cast<uint8_t>(shade >> 16);
        shade += static_cast<uint32_t>(step);
    }
}

inline void Advance(EdgePoint& point, EdgePoint step) {
    point.x = fill::WrapAdd(point.x, step.x);
    point.c = fill::WrapAdd(point.c, step.c);
}

// The rows one at a time: above the middle corner's row the short point
// follows the upper edge, from there on the lower edge.
struct OneRow {
    template <bool ClipColumns>
    static void Draw(uint8_t* frame, const RowWalk& walk) {
        EdgePoint longPoint = walk.longPoint, shortPoint = walk.shortPoint;
        int32_t y = walk.firstRow;
        uint8_t* row = frame + y * FrameWidth;
        const int32_t upperLast = walk.middleRow - 1 < walk.lastRow ? walk.middleRow - 1 : walk.lastRow;
        for (; y <= upperLast; ++y, row += FrameWidth) {
            DrawRow<ClipColumns>(row, longPoint, shortPoint, walk.clipLeft, walk.clipRight);
            Advance(longPoint, walk.longStep);
            Advance(shortPoint, walk.upperStep);
        }
        for (; y <= walk.lastRow; ++y, row += FrameWidth) {
            DrawRow<ClipColumns>(row, longPoint, shortPoint, walk.clipLeft, walk.clipRight);
            Advance(longPoint, walk.longStep);
            Advance(shortPoint, walk.lowerStep);
        }
    }
};

}  // namespace

void FillShadedTrianglePortable(const FillTriangle& triangle, uint8_t* frame) {
    fill::DrawTriangle<OneRow>(triangle, frame);
}
