// The rows of the fill written for the 80386 in 16-bit code
// (FillShadedTriangle386 in engine/fill_paths.h, the DOS build's path).
#pragma once

#include <stdint.h>

// The rows of a triangle whose spans all lie between the clip columns,
// from its first drawn row down: upperRows rows with the short edge point
// along the upper edge, then lowerRows rows along the lower edge (either
// count may be 0, not both). The edge points are those of the first row
// with half a unit added to x and to the shade, so that a span's end
// column is x >> 16 and a pixel is bits 16..23 of its shade; the steps are
// the edges' own, per row. row is the first row's first byte.
struct InsideRows {
    int32_t longX, longC, shortX, shortC;
    int32_t longStepX, longStepC;
    int32_t upperStepX, upperStepC;
    int32_t lowerStepX, lowerStepC;
    uint16_t upperRows, lowerRows;
    uint8_t* row;
};

// engine/fill_386_rows.cpp; in the DOS build the same rows written in
// assembly (engine/fill_386.S), which a DOSBox test holds to
// the portable reference.
extern "C" void DrawInsideRows(const InsideRows* rows);
