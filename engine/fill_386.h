// The triangle fill written for the 80386 in 16-bit code (the DOS build's
// path): the same pixels as the portable reference (engine/fill.cpp), which
// the host tests check it against; plain C++, so it runs on every host.
#pragma once

#include <stdint.h>

void FillShadedTriangle386(int16_t x1, int16_t y1, int16_t c1,
                           int16_t x2, int16_t y2, int16_t c2,
                           int16_t x3, int16_t y3, int16_t c3,
                           int16_t clipLeft, int16_t clipTop,
                           int16_t clipRight, int16_t clipBottom,
                           uint8_t* frame);
