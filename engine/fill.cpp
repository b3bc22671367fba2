// The shaded triangle fill: the reference path, which every faster path
// must match pixel for pixel.
//
// Positions and shades are 16.16 fixed point in 32-bit integers. Each row
// runs between two edge points: the long edge (top corner to bottom corner)
// and the short edges (top to middle, then middle to bottom). The short
// point is not reset at the middle row; it gets there by adding its
// truncated step, so it may fall short of the middle corner by a few
// 1/65536 units, and that shortfall is part of the picture.
#include "engine/engine.h"
#include "engine/fill_paths.h"

namespace {

struct Corner {
    int16_t x, y, c;
};

inline void Exchange(Corner& a, Corner& b) {
    const Corner t = a;
    a = b;
    b = t;
}

// Edge step per row; a flat edge (no rows between its ends) has step 0.
// The divisor is the row difference as a positive 32-bit value.
inline int32_t EdgeStep(int32_t from, int32_t to, int16_t yFrom, int16_t yTo) {
    if (yFrom == yTo) return 0;
    return WrapSub32(to, from) / (static_cast<int32_t>(yTo) - static_cast<int32_t>(yFrom));
}

// floor(v / 65536 + 1/2), the same value as RoundFixed: floor(floor(v /
// 32768) + 1) / 2) is floor((v / 32768 + 1) / 2), and nothing overflows.
inline int32_t RoundColumn(int32_t v) { return ((v >> 15) + 1) >> 1; }

// One row between the long-edge point and the short-edge point (x and
// shade of each, 16.16). The shade is carried with half a unit added
// (shade + 0x8000, wrapping), so that the rounded shade's low 8 bits are
// simply its bits 16 to 23: floor(s / 65536 + 1/2) = floor((s + 32768) /
// 65536), and those bits of a two's complement sum do not depend on its
// width.
template <bool ClipColumns>
inline void DrawRow(uint8_t* row, int32_t longX, int32_t longC, int32_t shortX, int32_t shortC,
                    int32_t clipLeft, int32_t clipRight) {
    // equal x: the long-edge point is the left end
    const bool shortIsLeft = longX > shortX;
    const int32_t leftX = shortIsLeft ? shortX : longX, leftC = shortIsLeft ? shortC : longC;
    const int32_t rightX = shortIsLeft ? longX : shortX, rightC = shortIsLeft ? longC : shortC;
    // Rounding is monotonic, so left <= right; the divisor is the span's
    // pixel count minus one and always positive.
    const int32_t left = RoundColumn(leftX);
    const int32_t right = RoundColumn(rightX);
    const int32_t step = left == right ? 0 : WrapSub32(rightC, leftC) / (right - left);

    int32_t first = left, last = right;
    uint32_t shade = static_cast<uint32_t>(leftC) + 0x8000u;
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

// Rows y..lastRow from the given edge points on. Rows above the middle
// corner's row advance the short point along the upper edge, the rest
// along the lower edge.
template <bool ClipColumns>
inline void DrawRows(uint8_t* frame, int32_t y, int32_t lastRow, int32_t middleRow, int32_t longPointX,
                     int32_t longPointC, int32_t shortPointX, int32_t shortPointC, int32_t longX, int32_t longC,
                     int32_t upperX, int32_t upperC, int32_t lowerX, int32_t lowerC, int32_t clipLeft,
                     int32_t clipRight) {
    uint8_t* row = frame + y * 320;
    const int32_t upperLast = middleRow - 1 < lastRow ? middleRow - 1 : lastRow;
    for (; y <= upperLast; ++y, row += 320) {
        DrawRow<ClipColumns>(row, longPointX, longPointC, shortPointX, shortPointC, clipLeft, clipRight);
        longPointX = WrapAdd32(longPointX, longX);
        longPointC = WrapAdd32(longPointC, longC);
        shortPointX = WrapAdd32(shortPointX, upperX);
        shortPointC = WrapAdd32(shortPointC, upperC);
    }
    for (; y <= lastRow; ++y, row += 320) {
        DrawRow<ClipColumns>(row, longPointX, longPointC, shortPointX, shortPointC, clipLeft, clipRight);
        longPointX = WrapAdd32(longPointX, longX);
        longPointC = WrapAdd32(longPointC, longC);
        shortPointX = WrapAdd32(shortPointX, lowerX);
        shortPointC = WrapAdd32(shortPointC, lowerC);
    }
}

}  // namespace

void FillShadedTrianglePortable(int16_t x1, int16_t y1, int16_t c1,
                                int16_t x2, int16_t y2, int16_t c2,
                                int16_t x3, int16_t y3, int16_t c3,
                                int16_t clipLeft, int16_t clipTop,
                                int16_t clipRight, int16_t clipBottom,
                                uint8_t* frame) {
    Corner a{x1, y1, c1}, b{x2, y2, c2}, c{x3, y3, c3};
    // Three strict exchanges in this order; corners on one row can still
    // pass each other through the other exchanges.
    if (a.y > b.y) Exchange(a, b);
    if (a.y > c.y) Exchange(a, c);
    if (b.y > c.y) Exchange(b, c);

    const int32_t X1 = ToFixed(a.x), X2 = ToFixed(b.x), X3 = ToFixed(c.x);
    const int32_t C1 = ToFixed(a.c), C2 = ToFixed(b.c), C3 = ToFixed(c.c);

    const int32_t upperX = EdgeStep(X1, X2, a.y, b.y), upperC = EdgeStep(C1, C2, a.y, b.y);
    const int32_t lowerX = EdgeStep(X2, X3, b.y, c.y), lowerC = EdgeStep(C2, C3, b.y, c.y);
    const int32_t longX = EdgeStep(X1, X3, a.y, c.y), longC = EdgeStep(C1, C3, a.y, c.y);

    // Rows above the clip rectangle only advance the edge points; reach the
    // first visible row in one step with the closed form of those advances
    // (identical under 32-bit wrap to adding the steps row by row).
    int32_t y = a.y;
    if (y < clipTop) y = clipTop;
    const int32_t lastRow = c.y < clipBottom ? c.y : clipBottom;
    if (y > lastRow) return;

    const int32_t rowsDown = y - a.y;  // 0 .. 65535
    int32_t longPointX = WrapAdd32(X1, WrapMul32(rowsDown, longX));
    int32_t longPointC = WrapAdd32(C1, WrapMul32(rowsDown, longC));
    int32_t shortPointX, shortPointC;
    if (a.y == b.y) {
        shortPointX = WrapAdd32(X2, WrapMul32(rowsDown, lowerX));
        shortPointC = WrapAdd32(C2, WrapMul32(rowsDown, lowerC));
    } else if (y <= b.y) {
        shortPointX = WrapAdd32(X1, WrapMul32(rowsDown, upperX));
        shortPointC = WrapAdd32(C1, WrapMul32(rowsDown, upperC));
    } else {
        const int32_t upperRows = static_cast<int32_t>(b.y) - a.y;
        const int32_t lowerRows = y - b.y;
        shortPointX = WrapAdd32(WrapAdd32(X1, WrapMul32(upperRows, upperX)), WrapMul32(lowerRows, lowerX));
        shortPointC = WrapAdd32(WrapAdd32(C1, WrapMul32(upperRows, upperC)), WrapMul32(lowerRows, lowerC));
    }

    // A triangle whose corners all lie between the clip columns keeps every
    // span between them: each edge point stays between its edge's corners,
    // but for the short point's shortfall of less than y3 - y1 units of
    // 1/65536, under half a column when y3 - y1 < 32768, which the rounding
    // cannot carry past a corner's column.
    const bool insideColumns = a.x >= clipLeft && b.x >= clipLeft && c.x >= clipLeft && a.x <= clipRight &&
                               b.x <= clipRight && c.x <= clipRight && static_cast<int32_t>(c.y) - a.y < 32768;
    if (insideColumns)
        DrawRows<false>(frame, y, lastRow, b.y, longPointX, longPointC, shortPointX, shortPointC, longX, longC,
                        upperX, upperC, lowerX, lowerC, clipLeft, clipRight);
    else
        DrawRows<true>(frame, y, lastRow, b.y, longPointX, longPointC, shortPointX, shortPointC, longX, longC,
                       upperX, upperC, lowerX, lowerC, clipLeft, clipRight);
}
