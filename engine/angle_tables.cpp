/*
 * Builds the sine and cosine tables that angles are masked into. The bit count is clamped to 1..14
 * and sets AngleMask. Two heap blocks are then filled over one full turn, scaled to 256.
 */
#include "engine/engine.h"
#include "platform/heap.h"

uint16_t AngleMask;
int16_t* SinTable;
int16_t* CosTable;

void InitAngleTables(uint8_t bits) {
    if (bits == 0) bits = 1;
    if (bits > 14) bits = 14;
    // For example, bits 10 gives mask 1023 and 1024 entries. Half is then 512, so entry 256 is a
    // quarter turn, with sine 256.
    AngleMask = static_cast<uint16_t>((1u << bits) - 1u);
    const uint16_t size = static_cast<uint16_t>(AngleMask + 1u);
    SinTable = static_cast<int16_t*>(GetMem(static_cast<uint16_t>(size * 2u)));
    CosTable = static_cast<int16_t*>(GetMem(static_cast<uint16_t>(size * 2u)));
    // angle i of the table is i * pi / half radians, half = size / 2
    const uint16_t half = static_cast<uint16_t>(size / 2u);
    for (uint16_t i = 0; i <= AngleMask; ++i) {
        SinTable[i] = ScaledSine(i, half, 256);
        CosTable[i] = ScaledCosine(i, half, 256);
    }
}
