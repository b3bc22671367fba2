// The video writer's pixels: BGR0, the byte order FFmpeg's AV_PIX_FMT_BGR0
// names (blue, green, red, an unused byte, in that order in memory on every
// processor), made from palette indices and the show's 6-bit palette.
// Written byte by byte, so a big-endian machine stores the same bytes.
//
// The lossy videos take 4:2:0 YUV planes made straight from the indices:
// each palette entry's Y, Cb and Cr once a frame (BT.601, limited range),
// each enlarged pixel a block of one luma value, each chroma sample the
// rounded mean of the four luma positions it covers.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/parts/vga.h"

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

// A palette entry in BT.601's limited range: Y 16 to 235, Cb and Cr 16 to
// 240 (128 for greys).
struct Yuv {
    uint8_t y, cb, cr;
};

// The 8-bit sRGB colour as limited-range BT.601, rounded: coefficients in
// 1/65536, each row's offset added before the shift so that the sums stay
// positive.
constexpr Yuv YuvOf(uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t r = red, g = green, b = blue;
    return Yuv{static_cast<uint8_t>((16829 * r + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16),
               static_cast<uint8_t>((-9714 * r - 19071 * g + 28785 * b + (128 << 16) + 32768) >> 16),
               static_cast<uint8_t>((28784 * r - 24103 * g - 4681 * b + (128 << 16) + 32768) >> 16)};
}

inline void YuvColours(const uint8_t (*palette)[3], Yuv (&colours)[256]) {
    for (int i = 0; i < 256; ++i)
        colours[i] = YuvOf(vga::Scale6To8(palette[i][0]), vga::Scale6To8(palette[i][1]), vga::Scale6To8(palette[i][2]));
}

// 4:2:0 planes of a frame of `width` x `height` indices enlarged scaleX x
// scaleY (the enlarged size even both ways): planes[0] the luma, planes[1]
// Cb and planes[2] Cr at half the size each way, rows `strides` apart.
inline void Yuv420Frame(const uint8_t* indices, int width, int height, int scaleX, int scaleY,
                        const Yuv (&colours)[256], uint8_t* const planes[3], const ptrdiff_t strides[3]) {
    const int outWidth = width * scaleX;
    // luma: one row per source row, copied to the block's other rows
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = indices + y * width;
        uint8_t* first = planes[0] + strides[0] * y * scaleY;
        uint8_t* out = first;
        for (int x = 0; x < width; ++x, out += scaleX) memset(out, colours[row[x]].y, static_cast<size_t>(scaleX));
        for (int k = 1; k < scaleY; ++k) memcpy(first + strides[0] * k, first, static_cast<size_t>(outWidth));
    }
    // chroma: sample (i, j) covers luma columns 2i, 2i + 1 and rows 2j,
    // 2j + 1; a row whose two source rows are the previous row's is a copy
    const int chromaWidth = outWidth / 2, chromaHeight = height * scaleY / 2;
    int previous0 = -1, previous1 = -1;
    for (int j = 0; j < chromaHeight; ++j) {
        const int r0 = 2 * j / scaleY, r1 = (2 * j + 1) / scaleY;
        uint8_t* cb = planes[1] + strides[1] * j;
        uint8_t* cr = planes[2] + strides[2] * j;
        if (r0 == previous0 && r1 == previous1) {
            memcpy(cb, cb - strides[1], static_cast<size_t>(chromaWidth));
            memcpy(cr, cr - strides[2], static_cast<size_t>(chromaWidth));
            continue;
        }
        previous0 = r0;
        previous1 = r1;
        const uint8_t* top = indices + r0 * width;
        const uint8_t* bottom = indices + r1 * width;
        int column = 0, within = 0;  // the source column of the next luma column, and its place in the block
        for (int i = 0; i < chromaWidth; ++i) {
            const int c0 = column;
            if (++within == scaleX) within = 0, ++column;
            const int c1 = column;
            if (++within == scaleX) within = 0, ++column;
            const Yuv& a = colours[top[c0]];
            const Yuv& b = colours[top[c1]];
            const Yuv& c = colours[bottom[c0]];
            const Yuv& d = colours[bottom[c1]];
            cb[i] = static_cast<uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) >> 2);
            cr[i] = static_cast<uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) >> 2);
        }
    }
}

}  // namespace pictures
