// What every fill path shares: the triangle's set-up before its rows, and
// the arithmetic of a row. The rows themselves are each path's own (Rows,
// see FillTriangle): the portable reference walks them one at a time
// (engine/fill.cpp), the vector paths work out eight or sixteen at once.
//
// Positions and shades are 16.16 fixed point in 32-bit integers. Each row
// runs between two edge points: the long edge (top corner to bottom corner)
// and the short edges (top to middle, then middle to bottom). The short
// point is not reset at the middle row; it gets there by adding its
// truncated step, so it may fall short of the middle corner by a few
// 1/65536 units, and that shortfall is part of the picture.
//
// Everything here has internal linkage: the vector paths include it into
// files compiled for their own instruction sets, and no copy of these
// functions may stand in for another's at link time (engine/fill_paths.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/exact_division.h"
#include "engine/fill_paths.h"

namespace {
namespace fill {

inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// A 16-bit integer as 16.16 fixed point.
inline int32_t ToFixed(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }

// The column of a 16.16 x, floor(v / 65536 + 1/2) (exact halves go up):
// floor((floor(v / 32768) + 1) / 2) is floor((v / 32768 + 1) / 2), and
// nothing overflows.
inline int32_t RoundColumn(int32_t v) { return ((v >> 15) + 1) >> 1; }

// Edge step per row; a flat edge (no rows between its ends) has step 0.
// The divisor is the row difference, 1 .. 65535.
inline int32_t EdgeStep(int32_t from, int32_t to, int32_t yFrom, int32_t yTo) {
    if (yFrom == yTo) return 0;
    const int32_t difference = WrapSub(to, from), rows = yTo - yFrom;
    return ReciprocalDivisionPays ? DivideTruncating(difference, rows) : difference / rows;
}

// A span's shade step: 0 for a one-pixel span (width 0), else the shade
// difference over the width, truncated toward zero.
inline int32_t SpanStep(int32_t shadeDifference, int32_t width) {
    return width == 0 ? 0 : DivideTruncating(shadeDifference, width);
}

// An edge point, or an edge's step per row: column and shade, 16.16.
struct EdgePoint {
    int32_t x, c;
};

// What the set-up hands to the rows: draw rows firstRow .. lastRow, from
// the edge points of firstRow on. Each row adds longStep to the long point;
// the short point adds upperStep on the rows above middleRow and lowerStep
// from middleRow on. Spans are clipped to clipLeft .. clipRight.
struct RowWalk {
    int32_t firstRow, lastRow, middleRow;
    EdgePoint longPoint, shortPoint;
    EdgePoint longStep, upperStep, lowerStep;
    int32_t clipLeft, clipRight;
};

// For paths that work out row firstRow + k in closed form: the short point
// is shortPoint + k * upperStep while k <= upperRows, and lowerStart + k *
// lowerStep from there on, lowerStart being the short point taken back
// along the lower edge from the middle corner's row to firstRow (32-bit
// wrap, so the same values as step by step).
struct ShortEdgeStart {
    int32_t upperRows;
    EdgePoint lowerStart;
};
inline ShortEdgeStart StartShortEdge(const RowWalk& walk) {
    const int32_t upperRows = walk.middleRow > walk.firstRow ? walk.middleRow - walk.firstRow : 0;
    return ShortEdgeStart{
        upperRows,
        EdgePoint{WrapAdd(walk.shortPoint.x, WrapMul(upperRows, WrapSub(walk.upperStep.x, walk.lowerStep.x))),
                  WrapAdd(walk.shortPoint.c, WrapMul(upperRows, WrapSub(walk.upperStep.c, walk.lowerStep.c)))}};
}

struct Corner {
    int32_t x, y, c;
};
inline void Exchange(Corner& p, Corner& q) {
    const Corner t = p;
    p = q;
    q = t;
}

// The whole triangle: sort, edge steps, the first visible row's edge
// points, then Rows::Draw<ClipColumns>(frame, walk), which draws the rows
// as the walk says; ClipColumns is false when no span can reach past the
// clip columns, so the rows need not clip them.
template <class Rows>
inline void DrawTriangle(const FillTriangle& triangle, uint8_t* frame) {
    const FillCorner* const t = triangle.corners;
    const int32_t clipLeft = triangle.clip.left, clipTop = triangle.clip.top;
    const int32_t clipRight = triangle.clip.right, clipBottom = triangle.clip.bottom;
    Corner a{t[0].x, t[0].y, t[0].shade}, b{t[1].x, t[1].y, t[1].shade}, c{t[2].x, t[2].y, t[2].shade};
    // Three strict exchanges in this order; corners on one row can still
    // pass each other through the other exchanges.
    if (a.y > b.y) Exchange(a, b);
    if (a.y > c.y) Exchange(a, c);
    if (b.y > c.y) Exchange(b, c);

    // Rows above the clip rectangle only advance the edge points; reach the
    // first visible row in one step with the closed form of those advances
    // (identical under 32-bit wrap to adding the steps row by row). A
    // triangle with no visible row costs no division.
    RowWalk walk;
    walk.firstRow = a.y < clipTop ? clipTop : a.y;
    walk.lastRow = c.y < clipBottom ? c.y : clipBottom;
    if (walk.firstRow > walk.lastRow) return;
    walk.middleRow = b.y;
    walk.clipLeft = clipLeft;
    walk.clipRight = clipRight;

    const int32_t X1 = ToFixed(a.x), X2 = ToFixed(b.x), X3 = ToFixed(c.x);
    const int32_t C1 = ToFixed(a.c), C2 = ToFixed(b.c), C3 = ToFixed(c.c);
    walk.upperStep = EdgePoint{EdgeStep(X1, X2, a.y, b.y), EdgeStep(C1, C2, a.y, b.y)};
    walk.lowerStep = EdgePoint{EdgeStep(X2, X3, b.y, c.y), EdgeStep(C2, C3, b.y, c.y)};
    walk.longStep = EdgePoint{EdgeStep(X1, X3, a.y, c.y), EdgeStep(C1, C3, a.y, c.y)};

    const int32_t rowsDown = walk.firstRow - a.y;  // 0 .. 65535, mostly 0
    walk.longPoint = rowsDown == 0
        ? EdgePoint{X1, C1}
        : EdgePoint{WrapAdd(X1, WrapMul(rowsDown, walk.longStep.x)), WrapAdd(C1, WrapMul(rowsDown, walk.longStep.c))};
    if (a.y == b.y) {
        walk.shortPoint = EdgePoint{WrapAdd(X2, WrapMul(rowsDown, walk.lowerStep.x)),
                                    WrapAdd(C2, WrapMul(rowsDown, walk.lowerStep.c))};
    } else if (walk.firstRow <= b.y) {
        walk.shortPoint = EdgePoint{WrapAdd(X1, WrapMul(rowsDown, walk.upperStep.x)),
                                    WrapAdd(C1, WrapMul(rowsDown, walk.upperStep.c))};
    } else {
        const int32_t upperRows = b.y - a.y;
        const int32_t lowerRows = walk.firstRow - b.y;
        walk.shortPoint =
            EdgePoint{WrapAdd(WrapAdd(X1, WrapMul(upperRows, walk.upperStep.x)), WrapMul(lowerRows, walk.lowerStep.x)),
                      WrapAdd(WrapAdd(C1, WrapMul(upperRows, walk.upperStep.c)), WrapMul(lowerRows, walk.lowerStep.c))};
    }

    // A triangle whose corners all lie between the clip columns keeps every
    // span between them: each edge point stays between its edge's corners,
    // but for the short point's shortfall of less than y3 - y1 units of
    // 1/65536, under half a column when y3 - y1 < 32768, which the rounding
    // cannot carry past a corner's column.
    const bool insideColumns = a.x >= clipLeft && b.x >= clipLeft && c.x >= clipLeft && a.x <= clipRight &&
        b.x <= clipRight && c.x <= clipRight && c.y - a.y < 32768;
    if (insideColumns)
        Rows::template Draw<false>(frame, walk);
    else
        Rows::template Draw<true>(frame, walk);
}

}  // namespace fill
}  // namespace
