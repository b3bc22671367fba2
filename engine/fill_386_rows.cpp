// The rows of a triangle between the clip columns (engine/fill_386.h): the
// definition of what the DOS build's assembly (engine/fill_386.S)
// does, and the path that every other host takes.
#include "engine/engine.h"
#include "engine/frame.h"
#include "engine/fill_386.h"
#include "engine/fill_386_span.h"

namespace {

// count rows (at least 1): each row's span between the two edge points
// (the long one left unless it lies right of the short one), then both
// points a step down.
uint8_t* Rows(uint8_t* row, uint16_t count, int32_t& longX, int32_t& longC, int32_t& shortX, int32_t& shortC,
              int32_t longStepX, int32_t longStepC, int32_t shortStepX, int32_t shortStepC) {
    do {
        int32_t leftX = longX, leftC = longC, rightX = shortX, rightC = shortC;
        if (leftX > rightX) {
            leftX = shortX, leftC = shortC;
            rightX = longX, rightC = longC;
        }
        const int32_t first = leftX >> 16;
        const int32_t width = (rightX >> 16) - first;
        uint32_t step = 0;
        if (width != 0) step = static_cast<uint32_t>(WrapSub32(rightC, leftC) / width);
        fill386::Span(row + first, row + first + width + 1, static_cast<uint32_t>(leftC), step);
        longX = WrapAdd32(longX, longStepX);
        longC = WrapAdd32(longC, longStepC);
        shortX = WrapAdd32(shortX, shortStepX);
        shortC = WrapAdd32(shortC, shortStepC);
        row += FrameWidth;
    } while (--count != 0);
    return row;
}

}  // namespace

extern "C" void DrawInsideRows(const InsideRows* r) {
    int32_t longX = r->longX, longC = r->longC, shortX = r->shortX, shortC = r->shortC;
    uint8_t* row = r->row;
    if (r->upperRows != 0)
        row = Rows(row, r->upperRows, longX, longC, shortX, shortC, r->longStepX, r->longStepC, r->upperStepX,
                   r->upperStepC);
    if (r->lowerRows != 0)
        Rows(row, r->lowerRows, longX, longC, shortX, shortC, r->longStepX, r->longStepC, r->lowerStepX, r->lowerStepC);
}
