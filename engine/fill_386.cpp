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
//   in x and in the shade, so a span's ends are single shifts.
// - Everything else, the span ends and the span's step, is the reference's
//   32-bit arithmetic, value for value; the set-up (corner sort, edge steps,
//   the first row's edge points) is every path's (engine/fill_setup.h).
#include "engine/fill_386.h"

#include "engine/fill_setup.h"

namespace {

using fill::RoundColumn;
using fill::WrapAdd;
using fill::WrapSub;

// A running shade split for the carry chain: frac is bits 0..15, value
// bits 16..23.
struct Shade {
    uint16_t frac;
    uint8_t value;
};

inline void Advance(Shade& s, uint16_t stepFrac, uint8_t stepValue) {
    const uint16_t sum = static_cast<uint16_t>(s.frac + stepFrac);
    s.value = static_cast<uint8_t>(s.value + stepValue + (sum < s.frac ? 1 : 0));
    s.frac = sum;
}

// count pixels (at least 1) from p on, the first with the shade (half a
// unit added), each next one a step further: per pixel one store and the
// add with carry.
inline void Span(uint8_t* p, uint8_t* end, uint32_t shade, uint32_t step) {
    Shade s{static_cast<uint16_t>(shade), static_cast<uint8_t>(shade >> 16)};
    const uint16_t stepFrac = static_cast<uint16_t>(step);
    const uint8_t stepValue = static_cast<uint8_t>(step >> 16);
    do {
        *p = s.value;
        Advance(s, stepFrac, stepValue);
    } while (++p != end);
}

// The two edge points of a row block, with half a unit added to x and to
// the shade where the rows need no column clip: a column is then x >> 16
// (no wrap: such a triangle's edge points stay within its corners' columns
// and half a column), and a pixel the shade's bits 16..23.
struct EdgePoints {
    int32_t longX, longC, shortX, shortC;
};

// Rows of one part of the triangle (count rows, at least 1) where neither
// end of a span leaves the clip columns.
void RowsInside(uint8_t* row, int32_t count, EdgePoints& e, int32_t longX, int32_t longC, int32_t shortX,
                int32_t shortC) {
    do {
        int32_t leftX = e.longX, leftC = e.longC, rightX = e.shortX, rightC = e.shortC;
        if (leftX > rightX) {
            leftX = e.shortX, leftC = e.shortC;
            rightX = e.longX, rightC = e.longC;
        }
        const int32_t first = leftX >> 16;
        const int32_t width = (rightX >> 16) - first;
        uint32_t step = 0;
        if (width != 0) step = static_cast<uint32_t>(WrapSub(rightC, leftC) / width);
        Span(row + first, row + first + width + 1, static_cast<uint32_t>(leftC), step);
        e.longX = WrapAdd(e.longX, longX);
        e.longC = WrapAdd(e.longC, longC);
        e.shortX = WrapAdd(e.shortX, shortX);
        e.shortC = WrapAdd(e.shortC, shortC);
        row += 320;
    } while (--count != 0);
}

// The same rows with the reference's column clip.
void RowsClipped(uint8_t* row, int32_t count, EdgePoints& e, int32_t longX, int32_t longC, int32_t shortX,
                 int32_t shortC, int32_t clipLeft, int32_t clipRight) {
    do {
        const bool shortIsLeft = e.longX > e.shortX;
        const int32_t leftX = shortIsLeft ? e.shortX : e.longX, leftC = shortIsLeft ? e.shortC : e.longC;
        const int32_t rightX = shortIsLeft ? e.longX : e.shortX, rightC = shortIsLeft ? e.longC : e.shortC;
        int32_t first = RoundColumn(leftX);
        int32_t last = RoundColumn(rightX);
        const int32_t width = last - first;
        uint32_t shade = static_cast<uint32_t>(leftC) + 0x8000u;
        uint32_t step = 0;
        if (width != 0) step = static_cast<uint32_t>(WrapSub(rightC, leftC) / width);
        if (first < clipLeft) {
            shade += static_cast<uint32_t>(clipLeft - first) * step;
            first = clipLeft;
        }
        if (last > clipRight) last = clipRight;
        if (first <= last) Span(row + first, row + last + 1, shade, step);
        e.longX = WrapAdd(e.longX, longX);
        e.longC = WrapAdd(e.longC, longC);
        e.shortX = WrapAdd(e.shortX, shortX);
        e.shortC = WrapAdd(e.shortC, shortC);
        row += 320;
    } while (--count != 0);
}

// The walk's rows (as the reference draws them): the short point along the
// upper edge before the middle row, then along the lower edge. One
// function for both kinds of row, which keeps the program small.
void DrawRows(bool inside, uint8_t* frame, const fill::RowWalk& walk) {
    int32_t y = walk.firstRow;
    const int32_t lastRow = walk.lastRow;
    uint8_t* row = frame + y * 320;
    const int32_t upperLast = walk.middleRow - 1 < lastRow ? walk.middleRow - 1 : lastRow;
    EdgePoints e{walk.longPoint.x, walk.longPoint.c, walk.shortPoint.x, walk.shortPoint.c};
    if (inside) {
        e.longX = WrapAdd(e.longX, 0x8000), e.longC = WrapAdd(e.longC, 0x8000);
        e.shortX = WrapAdd(e.shortX, 0x8000), e.shortC = WrapAdd(e.shortC, 0x8000);
    }
    const fill::EdgePoint longStep = walk.longStep;
    if (y <= upperLast) {
        const int32_t count = upperLast - y + 1;
        if (inside)
            RowsInside(row, count, e, longStep.x, longStep.c, walk.upperStep.x, walk.upperStep.c);
        else
            RowsClipped(row, count, e, longStep.x, longStep.c, walk.upperStep.x, walk.upperStep.c, walk.clipLeft,
                        walk.clipRight);
        row += count * 320;
        y = upperLast + 1;
    }
    if (y <= lastRow) {
        const int32_t count = lastRow - y + 1;
        if (inside)
            RowsInside(row, count, e, longStep.x, longStep.c, walk.lowerStep.x, walk.lowerStep.c);
        else
            RowsClipped(row, count, e, longStep.x, longStep.c, walk.lowerStep.x, walk.lowerStep.c, walk.clipLeft,
                        walk.clipRight);
    }
}

// The rows of the shared set-up (engine/fill_setup.h).
struct Rows386 {
    template <bool ClipColumns>
    static void Draw(uint8_t* frame, const fill::RowWalk& walk) {
        DrawRows(!ClipColumns, frame, walk);
    }
};

}  // namespace

void FillShadedTriangle386(int16_t x1, int16_t y1, int16_t c1,
                           int16_t x2, int16_t y2, int16_t c2,
                           int16_t x3, int16_t y3, int16_t c3,
                           int16_t clipLeft, int16_t clipTop,
                           int16_t clipRight, int16_t clipBottom,
                           uint8_t* frame) {
    fill::FillTriangle<Rows386>(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom, frame);
}
