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
//   same rows written in assembly, platform/dos/fill_386.S).
// - Everything else, the edge steps, the corner sort, the span ends and the
//   span's step, is the reference's 32-bit arithmetic, value for value.
#include "engine/fill_386.h"

#include "engine/engine.h"
#include "engine/fill_386_span.h"

namespace {

struct Corner {
    int16_t x, y, c;
};

inline void Exchange(Corner& a, Corner& b) {
    const Corner t = a;
    a = b;
    b = t;
}

inline int32_t EdgeStep(int32_t from, int32_t to, int16_t yFrom, int16_t yTo) {
    if (yFrom == yTo) return 0;
    return WrapSub32(to, from) / (static_cast<int32_t>(yTo) - static_cast<int32_t>(yFrom));
}

inline int32_t RoundColumn(int32_t v) { return ((v >> 15) + 1) >> 1; }

// The two edge points of a row block.
struct EdgePoints {
    int32_t longX, longC, shortX, shortC;
};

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
        if (width != 0) step = static_cast<uint32_t>(WrapSub32(rightC, leftC) / width);
        if (first < clipLeft) {
            shade += static_cast<uint32_t>(clipLeft - first) * step;
            first = clipLeft;
        }
        if (last > clipRight) last = clipRight;
        if (first <= last) fill386::Span(row + first, row + last + 1, shade, step);
        e.longX = WrapAdd32(e.longX, longX);
        e.longC = WrapAdd32(e.longC, longC);
        e.shortX = WrapAdd32(e.shortX, shortX);
        e.shortC = WrapAdd32(e.shortC, shortC);
        row += 320;
    } while (--count != 0);
}

// Rows y..lastRow (as the reference's DrawRows): the short point along the
// upper edge before the middle row, then along the lower edge.
void DrawRows(bool inside, uint8_t* frame, int32_t y, int32_t lastRow, int32_t middleRow, EdgePoints& e,
              int32_t longX, int32_t longC, int32_t upperX, int32_t upperC, int32_t lowerX, int32_t lowerC,
              int32_t clipLeft, int32_t clipRight) {
    uint8_t* row = frame + y * 320;
    const int32_t upperLast = middleRow - 1 < lastRow ? middleRow - 1 : lastRow;
    const int32_t upperCount = y <= upperLast ? upperLast - y + 1 : 0;
    const int32_t lowerCount = lastRow - (y + upperCount) + 1;
    if (inside) {
        const InsideRows rows{WrapAdd32(e.longX, 0x8000),
                              WrapAdd32(e.longC, 0x8000),
                              WrapAdd32(e.shortX, 0x8000),
                              WrapAdd32(e.shortC, 0x8000),
                              longX,
                              longC,
                              upperX,
                              upperC,
                              lowerX,
                              lowerC,
                              static_cast<uint16_t>(upperCount),
                              static_cast<uint16_t>(lowerCount),
                              row};
        DrawInsideRows(&rows);
        return;
    }
    if (upperCount != 0) {
        RowsClipped(row, upperCount, e, longX, longC, upperX, upperC, clipLeft, clipRight);
        row += upperCount * 320;
    }
    if (lowerCount != 0) RowsClipped(row, lowerCount, e, longX, longC, lowerX, lowerC, clipLeft, clipRight);
}

}  // namespace

void FillShadedTriangle386(int16_t x1, int16_t y1, int16_t c1,
                           int16_t x2, int16_t y2, int16_t c2,
                           int16_t x3, int16_t y3, int16_t c3,
                           int16_t clipLeft, int16_t clipTop,
                           int16_t clipRight, int16_t clipBottom,
                           uint8_t* frame) {
    Corner a{x1, y1, c1}, b{x2, y2, c2}, c{x3, y3, c3};
    if (a.y > b.y) Exchange(a, b);
    if (a.y > c.y) Exchange(a, c);
    if (b.y > c.y) Exchange(b, c);

    int32_t y = a.y;
    if (y < clipTop) y = clipTop;
    const int32_t lastRow = c.y < clipBottom ? c.y : clipBottom;
    if (y > lastRow) return;

    const int32_t X1 = ToFixed(a.x), X2 = ToFixed(b.x), X3 = ToFixed(c.x);
    const int32_t C1 = ToFixed(a.c), C2 = ToFixed(b.c), C3 = ToFixed(c.c);
    const int32_t upperX = EdgeStep(X1, X2, a.y, b.y), upperC = EdgeStep(C1, C2, a.y, b.y);
    const int32_t lowerX = EdgeStep(X2, X3, b.y, c.y), lowerC = EdgeStep(C2, C3, b.y, c.y);
    const int32_t longX = EdgeStep(X1, X3, a.y, c.y), longC = EdgeStep(C1, C3, a.y, c.y);

    const int32_t rowsDown = y - a.y;
    EdgePoints e{X1, C1, 0, 0};
    if (rowsDown != 0) {
        e.longX = WrapAdd32(X1, WrapMul32(rowsDown, longX));
        e.longC = WrapAdd32(C1, WrapMul32(rowsDown, longC));
    }
    if (a.y == b.y) {
        e.shortX = WrapAdd32(X2, WrapMul32(rowsDown, lowerX));
        e.shortC = WrapAdd32(C2, WrapMul32(rowsDown, lowerC));
    } else if (y <= b.y) {
        e.shortX = WrapAdd32(X1, WrapMul32(rowsDown, upperX));
        e.shortC = WrapAdd32(C1, WrapMul32(rowsDown, upperC));
    } else {
        const int32_t upperRows = static_cast<int32_t>(b.y) - a.y;
        const int32_t lowerRows = y - b.y;
        e.shortX = WrapAdd32(WrapAdd32(X1, WrapMul32(upperRows, upperX)), WrapMul32(lowerRows, lowerX));
        e.shortC = WrapAdd32(WrapAdd32(C1, WrapMul32(upperRows, upperC)), WrapMul32(lowerRows, lowerC));
    }

    // the reference's shortcut: corners between the clip columns keep every
    // span between them (see engine/fill.cpp)
    const bool insideColumns = a.x >= clipLeft && b.x >= clipLeft && c.x >= clipLeft && a.x <= clipRight &&
                               b.x <= clipRight && c.x <= clipRight && static_cast<int32_t>(c.y) - a.y < 32768;
    DrawRows(insideColumns, frame, y, lastRow, b.y, e, longX, longC, upperX, upperC, lowerX, lowerC, clipLeft,
             clipRight);
}
