// The triangle fill for the 80386 in 16-bit code: the portable reference's
// arithmetic (engine/fill.cpp), arranged for what the 386 and a 16-bit
// compiler do well.
//
// - The pixel loop keeps the shade as a 16-bit fraction and the 8-bit pixel
//   value and adds the step with a carry between them (add, adc): no 32-bit
//   operand, no shift per pixel. A pixel is bits 16..23 of the 32-bit shade
//   (with half a unit added), and those bits of a sum are the sum of the
//   bits 16..23 of its terms plus the carry out of bits 0..15, modulo 256:
//   the bits above 23 never reach them.
// - Where no span needs the column clip, the edge points carry half a unit
//   in x and in the shade, so a span's ends are single shifts; those rows
//   are DrawInsideRows (engine/fill_386_rows.cpp, and in the DOS build the
//   same rows written in assembly, engine/fill_386.S).
// - Everything else, the span ends and the span's step, is the reference's
//   32-bit arithmetic, value for value; the set-up (corner sort, edge steps,
//   the first row's edge points) is every path's (engine/fill_setup.h).
#include "engine/fill_386.h"

#include "engine/fill_386_span.h"
#include "engine/fill_setup.h"

namespace {

using fill::RoundColumn;
using fill::WrapAdd;
using fill::WrapSub;

// The two edge points of a row block.
struct EdgePoints {
    int32_t longX, longC, shortX, shortC;
};

// The rows of one part of the triangle (count rows, at least 1) with the
// reference's column clip.
void RowsClipped(uint8_t* row, int32_t count, EdgePoints& e, int32_t longX, int32_t longC, int32_t shortX,
                 int32_t shortC, int32_t clipLeft, int32_t clipRight) {
    do {
        const bool shortIsLeft = e.longX > e.shortX;
        const int32_t leftX = shortIsLeft ? e.shortX : e.longX, leftC = shortIsLeft ? e.shortC : e.longC;
        const int32_t rightX = shortIsLeft ? e.longX : e.shortX, rightC = shortIsLeft ? e.longC : e.shortC;
        int32_t first = RoundColumn(leftX);
        int32_t last = RoundColumn(rightX);
        // a span wholly outside the clip columns needs no step
        if (first <= clipRight && last >= clipLeft) {
            const int32_t width = last - first;
            uint32_t shade = static_cast<uint32_t>(leftC) + 0x8000u;
            uint32_t step = 0;
            if (width != 0) step = static_cast<uint32_t>(WrapSub(rightC, leftC) / width);
            if (first < clipLeft) {
                shade += static_cast<uint32_t>(clipLeft - first) * step;
                first = clipLeft;
            }
            if (last > clipRight) last = clipRight;
            if (first <= last) fill386::Span(row + first, row + last + 1, shade, step);  // empty clips
        }
        e.longX = WrapAdd(e.longX, longX);
        e.longC = WrapAdd(e.longC, longC);
        e.shortX = WrapAdd(e.shortX, shortX);
        e.shortC = WrapAdd(e.shortC, shortC);
        row += FrameWidth;
    } while (--count != 0);
}

// The walk's rows (as the reference draws them): the short point along the
// upper edge before the middle row, then along the lower edge.
void DrawRows(bool inside, uint8_t* frame, const fill::RowWalk& walk) {
    const int32_t y = walk.firstRow, lastRow = walk.lastRow;
    uint8_t* row = frame + y * FrameWidth;
    const int32_t upperLast = walk.middleRow - 1 < lastRow ? walk.middleRow - 1 : lastRow;
    const int32_t upperCount = y <= upperLast ? upperLast - y + 1 : 0;
    const int32_t lowerCount = lastRow - (y + upperCount) + 1;
    if (inside) {
        const InsideRows rows{WrapAdd(walk.longPoint.x, 0x8000),
                              WrapAdd(walk.longPoint.c, 0x8000),
                              WrapAdd(walk.shortPoint.x, 0x8000),
                              WrapAdd(walk.shortPoint.c, 0x8000),
                              walk.longStep.x,
                              walk.longStep.c,
                              walk.upperStep.x,
                              walk.upperStep.c,
                              walk.lowerStep.x,
                              walk.lowerStep.c,
                              static_cast<uint16_t>(upperCount),
                              static_cast<uint16_t>(lowerCount),
                              row};
        DrawInsideRows(&rows);
        return;
    }
    EdgePoints e{walk.longPoint.x, walk.longPoint.c, walk.shortPoint.x, walk.shortPoint.c};
    if (upperCount != 0) {
        RowsClipped(row, upperCount, e, walk.longStep.x, walk.longStep.c, walk.upperStep.x, walk.upperStep.c,
                    walk.clipLeft, walk.clipRight);
        row += upperCount * FrameWidth;
    }
    if (lowerCount != 0)
        RowsClipped(row, lowerCount, e, walk.longStep.x, walk.longStep.c, walk.lowerStep.x, walk.lowerStep.c,
                    walk.clipLeft, walk.clipRight);
}

// The rows of the shared set-up (engine/fill_setup.h). One function for
// both kinds of row, which keeps the program small.
struct Rows386 {
    template <bool ClipColumns>
    static void Draw(uint8_t* frame, const fill::RowWalk& walk) {
        DrawRows(!ClipColumns, frame, walk);
    }
};

}  // namespace

void FillShadedTriangle386(const FillTriangle& triangle, uint8_t* frame) {
    // Corners all left or all right of the clip columns: no span reaches
    // them (each edge point stays within its edge's corners' columns but
    // for the short point's shortfall, under half a column while the
    // triangle has fewer than 32768 rows; see engine/fill_setup.h). An edge
    // point stays between its corners only while their columns lie less
    // than 32768 apart: further apart, the 16.16 difference wraps and the
    // edge's step points the other way.
    const FillCorner* const t = triangle.corners;
    const int32_t clipLeft = triangle.clip.left, clipRight = triangle.clip.right;
    const int32_t y1 = t[0].y, y2 = t[1].y, y3 = t[2].y;
    const int32_t x1 = t[0].x, x2 = t[1].x, x3 = t[2].x;
    const int32_t top = y1 < y2 ? (y1 < y3 ? y1 : y3) : (y2 < y3 ? y2 : y3);
    const int32_t bottom = y1 > y2 ? (y1 > y3 ? y1 : y3) : (y2 > y3 ? y2 : y3);
    const int32_t left = x1 < x2 ? (x1 < x3 ? x1 : x3) : (x2 < x3 ? x2 : x3);
    const int32_t right = x1 > x2 ? (x1 > x3 ? x1 : x3) : (x2 > x3 ? x2 : x3);
    if (bottom - top < 32768 && right - left < 32768 && (right < clipLeft || left > clipRight)) return;
    fill::DrawTriangle<Rows386>(triangle, frame);
}
