// The program's icon, drawn by the show's own engine: one note of the show,
// alone and a little nearer than in the show, in the show's palette on
// black. Shared by the build-time tools that write it as PNG files
// (quavers-icons) and as a Windows .ico (quavers-ico).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace icons {

// The sizes the icons are made at (the hicolor theme's; Windows takes the
// ones it knows).
constexpr int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Art {
    // The note as the show draws it, the 320 x 200 mode's tall pixels
    // widened to square ones by whole columns (5 of 6 rows): side x side
    // palette indices, 0 black.
    std::vector<uint8_t> square;
    int side = 0;
    uint8_t palette[256][3] = {};  // the show's, 6-bit
};

// Runs the show's start-up on the headless host and draws the note; false
// (with error) when the note does not fit the frame.
bool Draw(Art& art, std::string& error);

// The note averaged down to size x size RGBA pixels (not premultiplied),
// black made transparent.
std::vector<uint8_t> Rgba(const Art& art, int size);

}  // namespace icons
