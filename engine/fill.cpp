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

    uint8_t* row = frame + y * 320;
    for (; y <= lastRow; ++y, row += 320) {
        int32_t leftX, leftC, rightX, rightC;
        if (longPointX > shortPointX) {
            leftX = shortPointX; leftC = shortPointC;
            rightX = longPointX; rightC = longPointC;
        } else {
            leftX = longPointX; leftC = longPointC;
            rightX = shortPointX; rightC = shortPointC;
        }
        // Rounding is monotonic, so left <= right; the divisor is the span's
        // pixel count minus one and always positive.
        const int32_t left = RoundFixed(leftX);
        const int32_t right = RoundFixed(rightX);
        const int32_t step = left == right ? 0 : WrapSub32(rightC, leftC) / (right - left);

        int32_t x = left;
        int32_t shade = leftC;
        if (x < clipLeft) {
            // columns left of the clip are not written, but the shade runs on
            shade = WrapAdd32(shade, WrapMul32(clipLeft - x, step));
            x = clipLeft;
        }
        const int32_t end = right < clipRight ? right : clipRight;
        for (; x <= end; ++x) {
            row[x] = static_cast<uint8_t>(RoundFixed(shade));
            shade = WrapAdd32(shade, step);
        }

        longPointX = WrapAdd32(longPointX, longX);
        longPointC = WrapAdd32(longPointC, longC);
        if (y < b.y) {
            shortPointX = WrapAdd32(shortPointX, upperX);
            shortPointC = WrapAdd32(shortPointC, upperC);
        } else {
            shortPointX = WrapAdd32(shortPointX, lowerX);
            shortPointC = WrapAdd32(shortPointC, lowerC);
        }
    }
}
