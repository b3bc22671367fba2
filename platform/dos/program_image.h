// QUAVERS.COM as the build made it, for the render tool's --com: the file's
// bytes and where in them the program's Board lies (its texts, pen starts
// and farewell line, the defaults as built).
#pragma once

#include <stddef.h>

namespace dos {

extern const unsigned char ProgramImage[];
extern const size_t ProgramImageSize;
extern const size_t ProgramBoardOffset;

}  // namespace dos
