// The video writer's pixels: BGR0, the byte order FFmpeg's AV_PIX_FMT_BGR0
// names (blue, green, red, an unused byte, in that order in memory on every
// processor), made from palette indices and the show's 6-bit palette.
// Written byte by byte, so a big-endian machine stores the same bytes.
#pragma once

#include <stdint.h>

#include "platform/common/vga.h"

namespace pictures {

// A palette entry as the four bytes of a BGR0 pixel.
struct Bgr0 {
    uint8_t bytes[4];
};

// The 256 palette entries (6-bit red, green, blue) as BGR0 pixels.
inline void Bgr0Colours(const uint8_t (*palette)[3], Bgr0 (&colours)[256]) {
    for (int i = 0; i < 256; ++i)
        colours[i] =
            Bgr0{{vga::Scale6To8(palette[i][2]), vga::Scale6To8(palette[i][1]), vga::Scale6To8(palette[i][0]), 0}};
}

// One row of `count` palette indices into `out`, each pixel repeated
// `repeat` times across; returns the byte after the row.
inline uint8_t* Bgr0Row(const uint8_t* indices, int count, int repeat, const Bgr0 (&colours)[256], uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        const Bgr0& colour = colours[indices[x]];
        for (int k = 0; k < repeat; ++k) {
            out[0] = colour.bytes[0];
            out[1] = colour.bytes[1];
            out[2] = colour.bytes[2];
            out[3] = colour.bytes[3];
            out += 4;
        }
    }
    return out;
}

}  // namespace pictures
