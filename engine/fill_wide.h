// What the wider fill paths (x86-64 only) share: the triangle's set-up
// before its rows, which is the portable fill's (engine/fill.cpp) step for
// step, and the reciprocal division. The rows themselves are each path's
// (Rows, see Fill). The one change that leaves every value as it is: the
// edge steps, divisions by row differences, and the paths' rare exact span
// steps are multiplications by a table reciprocal for divisors below
// ReciprocalWidths, and divisions above.
//
// Everything here has internal linkage: each including file is compiled
// for its own instruction set, and no copy of these functions may stand in
// for another's at link time.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace {
namespace wide {

inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t ToFixed(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }
inline int32_t RoundColumn(int32_t v) { return ((v >> 15) + 1) >> 1; }

// ceil(2^63 / d) for 1 <= d < ReciprocalWidths, and 0 for d = 0. With it,
// floor(u / d) is bits 63 and up of u * ceil(2^63 / d) for every u <= 2^31:
// the product exceeds 2^63 * u / d by less than u <= 2^31 units, that is,
// the quotient by less than 2^-32, while the quotient's fraction is at most
// 1 - 1/d. Width 0 (a one-pixel span) gives step 0 from the same formula.
constexpr int32_t ReciprocalWidths = 1024;
struct ReciprocalTable {
    uint64_t entry[ReciprocalWidths];
};
constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable t{};
    t.entry[1] = uint64_t{1} << 63;
    for (int32_t d = 2; d < ReciprocalWidths; ++d) t.entry[d] = (uint64_t{1} << 63) / static_cast<uint64_t>(d) + 1u;
    return t;
}
constexpr ReciprocalTable Reciprocals = MakeReciprocals();

// The span's shade step: 0 for width 0, else n / width truncated toward zero.
inline int32_t SpanStep(int32_t n, int32_t width) {
    if (width >= ReciprocalWidths) return n / width;
    const uint32_t sign = static_cast<uint32_t>(n >> 31);                 // 0 or all ones
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;  // |n|, 2^31 included
    const uint32_t quotient = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(Reciprocals.entry[width]) * magnitude) >> 63);
    return static_cast<int32_t>((quotient ^ sign) - sign);
}

// Edge step per row, the row difference yTo - yFrom being 0 .. 65535: the
// same quotient by the same reciprocals (0 for a flat edge).
inline int32_t EdgeStep(int32_t from, int32_t to, int32_t yFrom, int32_t yTo) { return SpanStep(WrapSub(to, from), yTo - yFrom); }

struct Corner {
    int32_t x, y, c;
};
inline void Exchange(bool cond, Corner& p, Corner& q) {
    if (cond) {
        const Corner t = p;
        p = q;
        q = t;
    }
}

// Where the row blocks of the wider paths start the short point. Rows
// y .. y + upperRows - 1 advance it along the upper edge, the later ones
// along the lower edge: row y + k has short point + k * upper step while
// k <= upperRows, and from there on lowerStart + k * lower step, lowerStart
// being the short point taken back along the lower edge from the middle
// corner's row to row y (32-bit wrap, so the same values as step by step).
struct ShortEdgeStart {
    int32_t upperRows, lowerStartX, lowerStartC;
};
inline ShortEdgeStart StartShortEdge(int32_t y, int32_t middleRow, int32_t shortPointX, int32_t shortPointC,
                                     int32_t upperX, int32_t upperC, int32_t lowerX, int32_t lowerC) {
    const int32_t upperRows = middleRow > y ? middleRow - y : 0;
    return ShortEdgeStart{upperRows, WrapAdd(shortPointX, WrapMul(upperRows, WrapSub(upperX, lowerX))),
                          WrapAdd(shortPointC, WrapMul(upperRows, WrapSub(upperC, lowerC)))};
}

// The edge steps one division at a time: upper x, upper shade, lower x,
// lower shade, long x, long shade.
inline void DivideEdgeSteps(int32_t X1, int32_t X2, int32_t X3, int32_t C1, int32_t C2, int32_t C3, int32_t y1,
                            int32_t y2, int32_t y3, int32_t* steps) {
    steps[0] = EdgeStep(X1, X2, y1, y2);
    steps[1] = EdgeStep(C1, C2, y1, y2);
    steps[2] = EdgeStep(X2, X3, y2, y3);
    steps[3] = EdgeStep(C2, C3, y2, y3);
    steps[4] = EdgeStep(X1, X3, y1, y3);
    steps[5] = EdgeStep(C1, C3, y1, y3);
}

// The whole triangle; the steps before the rows are the portable fill's.
// Rows::EdgeSteps gives the six edge steps as DivideEdgeSteps does, and
// Rows::Draw<ClipColumns> draws rows y..lastRow from the edge points of
// row y on, as the portable fill's row walk does: the short point follows
// the upper edge for the rows above the middle corner's row, the lower edge
// after, and ClipColumns says whether the spans may need clipping.
template <class Rows>
inline void Fill(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                 int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                 uint8_t* frame) {
    Corner a{x1, y1, c1}, b{x2, y2, c2}, c{x3, y3, c3};
    Exchange(a.y > b.y, a, b);
    Exchange(a.y > c.y, a, c);
    Exchange(b.y > c.y, b, c);

    const int32_t X1 = ToFixed(a.x), X2 = ToFixed(b.x), X3 = ToFixed(c.x);
    const int32_t C1 = ToFixed(a.c), C2 = ToFixed(b.c), C3 = ToFixed(c.c);
    int32_t steps[6];
    Rows::EdgeSteps(X1, X2, X3, C1, C2, C3, a.y, b.y, c.y, steps);
    const int32_t upperX = steps[0], upperC = steps[1], lowerX = steps[2], lowerC = steps[3];
    const int32_t longX = steps[4], longC = steps[5];

    int32_t y = a.y;
    if (y < clipTop) y = clipTop;
    const int32_t lastRow = c.y < clipBottom ? c.y : clipBottom;
    if (y > lastRow) return;

    const int32_t rowsDown = y - a.y;
    const int32_t longPointX = WrapAdd(X1, WrapMul(rowsDown, longX));
    const int32_t longPointC = WrapAdd(C1, WrapMul(rowsDown, longC));
    int32_t shortPointX, shortPointC;
    if (a.y == b.y) {
        shortPointX = WrapAdd(X2, WrapMul(rowsDown, lowerX));
        shortPointC = WrapAdd(C2, WrapMul(rowsDown, lowerC));
    } else if (y <= b.y) {
        shortPointX = WrapAdd(X1, WrapMul(rowsDown, upperX));
        shortPointC = WrapAdd(C1, WrapMul(rowsDown, upperC));
    } else {
        const int32_t upperRows = static_cast<int32_t>(b.y) - a.y;
        const int32_t lowerRows = y - b.y;
        shortPointX = WrapAdd(WrapAdd(X1, WrapMul(upperRows, upperX)), WrapMul(lowerRows, lowerX));
        shortPointC = WrapAdd(WrapAdd(C1, WrapMul(upperRows, upperC)), WrapMul(lowerRows, lowerC));
    }

    const bool insideColumns = a.x >= clipLeft && b.x >= clipLeft && c.x >= clipLeft && a.x <= clipRight &&
                               b.x <= clipRight && c.x <= clipRight && static_cast<int32_t>(c.y) - a.y < 32768;
    if (insideColumns)
        Rows::template Draw<false>(frame, y, lastRow, b.y, longPointX, longPointC, shortPointX, shortPointC, longX,
                                   longC, upperX, upperC, lowerX, lowerC, clipLeft, clipRight);
    else
        Rows::template Draw<true>(frame, y, lastRow, b.y, longPointX, longPointC, shortPointX, shortPointC, longX,
                                  longC, upperX, upperC, lowerX, lowerC, clipLeft, clipRight);
}

}  // namespace wide
}  // namespace
