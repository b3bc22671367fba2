// A deliberately literal model of the shaded triangle fill: the corner
// sort, the three edges in 16.16, a row loop from the top corner's row with
// a 16-bit row counter that advances the edge points on every row (also the
// rows above the clip rectangle), and a per-pixel walk over each span with
// the clip tests at every pixel. Slow on purpose; for comparisons only.
//
// The span ends are rounded and walked in 32 bits, as the engine does.
#pragma once

#include <stdint.h>

namespace quavers_test {

inline int32_t ModelWrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t ModelRound(int32_t v) {
    // floor(v / 65536 + 1/2), exact halves up
    return static_cast<int32_t>((static_cast<int64_t>(v) + 32768) >> 16);
}

inline void ModelFill(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                      int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                      uint8_t* frame) {
    struct Corner {
        int16_t x, y, c;
    } p1{x1, y1, c1}, p2{x2, y2, c2}, p3{x3, y3, c3};
    auto exchange = [](Corner& a, Corner& b) {
        Corner t = a;
        a = b;
        b = t;
    };
    if (p1.y > p2.y) exchange(p1, p2);
    if (p1.y > p3.y) exchange(p1, p3);
    if (p2.y > p3.y) exchange(p2, p3);

    const int32_t X1 = ModelWrap(static_cast<int64_t>(p1.x) * 65536),
                  C1 = ModelWrap(static_cast<int64_t>(p1.c) * 65536);
    const int32_t X2 = ModelWrap(static_cast<int64_t>(p2.x) * 65536),
                  C2 = ModelWrap(static_cast<int64_t>(p2.c) * 65536);
    const int32_t X3 = ModelWrap(static_cast<int64_t>(p3.x) * 65536),
                  C3 = ModelWrap(static_cast<int64_t>(p3.c) * 65536);
    auto step = [](int32_t from, int32_t to, int16_t rowFrom, int16_t rowTo) -> int32_t {
        if (rowFrom == rowTo) return 0;
        const int32_t difference = ModelWrap(static_cast<int64_t>(to) - from);
        const int32_t rows = static_cast<int32_t>(rowTo) - rowFrom;
        return difference / rows;  // truncates toward zero
    };
    const int32_t upperX = step(X1, X2, p1.y, p2.y), upperC = step(C1, C2, p1.y, p2.y);
    const int32_t lowerX = step(X2, X3, p2.y, p3.y), lowerC = step(C2, C3, p2.y, p3.y);
    const int32_t longX = step(X1, X3, p1.y, p3.y), longC = step(C1, C3, p1.y, p3.y);

    int32_t longPointX = X1, longPointC = C1;
    int32_t shortPointX = p1.y == p2.y ? X2 : X1;
    int32_t shortPointC = p1.y == p2.y ? C2 : C1;

    for (int16_t y = p1.y;; y = static_cast<int16_t>(y + 1)) {
        if (y >= clipTop) {
            if (y > clipBottom || y > p3.y) break;
            int32_t leftX, leftC, rightX, rightC;
            if (longPointX > shortPointX) {
                leftX = shortPointX;
                leftC = shortPointC;
                rightX = longPointX;
                rightC = longPointC;
            } else {
                leftX = longPointX;
                leftC = longPointC;
                rightX = shortPointX;
                rightC = shortPointC;
            }
            const int32_t left = ModelRound(leftX), right = ModelRound(rightX);
            const int32_t shadeStep =
                left == right ? 0 : ModelWrap(static_cast<int64_t>(rightC) - leftC) / (right - left);
            int32_t shade = leftC;
            for (int32_t x = left; x <= right; ++x) {
                if (x >= clipLeft) {
                    if (x > clipRight) break;
                    frame[y * 320 + x] = static_cast<uint8_t>(ModelRound(shade) & 0xFF);
                }
                shade = ModelWrap(static_cast<int64_t>(shade) + shadeStep);
            }
        }
        longPointX = ModelWrap(static_cast<int64_t>(longPointX) + longX);
        longPointC = ModelWrap(static_cast<int64_t>(longPointC) + longC);
        if (y < p2.y) {
            shortPointX = ModelWrap(static_cast<int64_t>(shortPointX) + upperX);
            shortPointC = ModelWrap(static_cast<int64_t>(shortPointC) + upperC);
        } else {
            shortPointX = ModelWrap(static_cast<int64_t>(shortPointX) + lowerX);
            shortPointC = ModelWrap(static_cast<int64_t>(shortPointC) + lowerC);
        }
    }
}

}  // namespace quavers_test
