// The fill of a build with the 80386 path in C++ alone
// (engine/fill_386.cpp, its rows in engine/fill_386_rows.cpp). The DOS
// build's entry is the same path with its entry and rows in assembly
// (engine/fill_386.S).
#include "engine/engine.h"
#include "engine/fill_paths.h"

void FillShadedTriangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                        int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                        uint8_t* frame) {
    const FillTriangle triangle{{{x1, y1, c1}, {x2, y2, c2}, {x3, y3, c3}}, {clipLeft, clipTop, clipRight, clipBottom}};
    FillShadedTriangle386(triangle, frame);
}
