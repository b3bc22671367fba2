// The fill of builds that have only the portable path: the web page and any
// build for a processor other than x86-64. The x86-64 builds replace this
// file with engine/fill_x86.cpp, the DOS build with its own entry.
#include "engine/engine.h"
#include "engine/fill_paths.h"

void FillShadedTriangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                        int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                        uint8_t* frame) {
    const FillTriangle triangle{{{x1, y1, c1}, {x2, y2, c2}, {x3, y3, c3}}, {clipLeft, clipTop, clipRight, clipBottom}};
    FillShadedTrianglePortable(triangle, frame);
}
