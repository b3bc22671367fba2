// The fill of the DOS build: the path written for the 80386
// (engine/fill_386.cpp).
#include "engine/engine.h"
#include "engine/fill_386.h"

void FillShadedTriangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                        int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                        uint8_t* frame) {
    FillShadedTriangle386(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom, frame);
}
