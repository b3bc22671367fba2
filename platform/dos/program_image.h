// QUAVERS.COM as the build made it, for the render tool's --com: the file's
// bytes and where in them the program's board lies (the default's: its
// banner texts, its farewell line and the code's bytes that hold the pen
// starts), and the same program with another board.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/board.h"

namespace dos {

extern const unsigned char ProgramImage[];
extern const size_t ProgramImageSize;
extern const size_t ProgramBannerTextsOffset;
extern const size_t ProgramFarewellLineOffset;

// A byte of the code that holds the pen start of text 1 or 2 (built: the
// byte as built).
struct TextStartByte {
    size_t offset;
    uint8_t text;
    uint8_t built;
};
extern const TextStartByte ProgramTextStartBytes[];
extern const size_t ProgramTextStartByteCount;

// Sets image, ProgramImageSize bytes, to the program with board's texts
// and pen starts: ProgramImage with only the board's bytes changed. False
// (image unchanged) when ProgramImage does not hold the default board
// where the build found it.
bool ProgramWithBoard(const BoardTexts& board, unsigned char* image);

}  // namespace dos
