/*
 * Scales a 320 x 200 ARGB picture to any size in two passes: across into wide_, then down into the
 * output. Each output column or row has a tap: one source index, or two neighbours blended by a
 * weight of 1 to 255. Taps maps outputs onto the whole multiple of the source at or above the
 * size, so only outputs that straddle a pixel boundary blend. Scale relies on the taps and buffer
 * that Resize builds; Resize rebuilds them only when the size changes.
 */
#include "platform/sdl/crisp_scaler.h"

#include <stddef.h>
#include <string.h>

namespace sdl {

// Take count 480 and sources 320: multiple is 2 and whole is 640. Output 0 has centre 160, giving
// k0 0, k1 1, and both map to pixel 0. Output 1 has centre 1440, giving k0 1, fraction 480, a 0
// and b 1, with weight (480·256+480)/960 = 128, an even blend. Output 2 maps to pixel 1.
std::vector<CrispScaler::Tap> CrispScaler::Taps(int count, int sources) {
    std::vector<Tap> taps(static_cast<size_t>(count > 0 ? count : 0));
    if (count <= 0) return taps;
    // Rounds up, so whole is at least count; 480 over 320 gives 2.
    const int64_t multiple = (count + sources - 1) / sources;
    const int64_t whole = sources * multiple;
    for (int i = 0; i < count; ++i) {
        // the centre of output i in the whole multiple, in units of
        // 1 / (2 count): (2i + 1) whole / (2 count) - 1/2
        int64_t centre = (2 * static_cast<int64_t>(i) + 1) * whole - count;
        if (centre < 0) centre = 0;
        const int64_t k0 = centre / (2 * count);
        const int64_t fraction = centre % (2 * count);
        // The last whole index has no right neighbour, so it pairs with itself.
        const int64_t k1 = k0 + 1 < whole ? k0 + 1 : k0;
        Tap tap{static_cast<uint16_t>(k0 / multiple), static_cast<uint16_t>(k1 / multiple), 0};
        // Adding count rounds the weight to the nearest 1/256.
        if (tap.a != tap.b) tap.weight = static_cast<uint16_t>((fraction * 256 + count) / (2 * count));
        // A weight that rounds to 0 or 256 collapses to a single tap, so Scale blends only where
        // it must.
        if (tap.weight == 0) tap.b = tap.a;
        if (tap.weight >= 256) {
            tap.a = tap.b;
            tap.weight = 0;
        }
        taps[static_cast<size_t>(i)] = tap;
    }
    return taps;
}

void CrispScaler::Resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    columns_ = Taps(width, 320);
    rows_ = Taps(height, 200);
    // When no column blends, Scale takes its copying paths across.
    acrossBlends_ = false;
    for (const Tap& t : columns_) acrossBlends_ = acrossBlends_ || t.weight != 0;
    // Holds all 200 source rows at the output width, so the vertical pass blends finished rows.
    wide_.assign(static_cast<size_t>(width) * 200, 0);
}

namespace {
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue are scaled in one multiply because their 8-bit fields are 16 bits apart. v+w is
    // 256, so each sum fits without carrying into the next field. Blending red 255 with 0 at w 128
    // gives (32640+128)>>8 = 128.
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
}  // namespace

void CrispScaler::Scale(const uint32_t* source, uint32_t* out, int pitch) {
    if (width_ <= 0 || height_ <= 0) return;
    const size_t w = static_cast<size_t>(width_);
    for (int y = 0; y < 200; ++y) {
        const uint32_t* in = source + y * 320;
        uint32_t* wide = &wide_[static_cast<size_t>(y) * w];
        // With no blending and a whole width, each pixel is simply repeated. At 960 wide, m is 3.
        if (!acrossBlends_ && w % 320 == 0) {
            // a whole multiple across: each picture pixel m times
            const size_t m = w / 320;
            for (size_t x = 0; x < 320; ++x)
                for (size_t k = 0; k < m; ++k) wide[x * m + k] = in[x];
            continue;
        }
        if (!acrossBlends_) {
            for (size_t x = 0; x < w; ++x) wide[x] = in[columns_[x].a];
            continue;
        }
        for (size_t x = 0; x < w; ++x) {
            const Tap& t = columns_[x];
            wide[x] = t.weight == 0 ? in[t.a] : Blend(in[t.a], in[t.b], t.weight);
        }
    }
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        // pitch is in bytes per output row, so the row address is computed on a byte pointer.
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t* a = &wide_[static_cast<size_t>(t.a) * w];
        // Rows with weight 0 are copied straight from one intermediate row.
        if (t.weight == 0) {
            memcpy(row, a, w * sizeof(uint32_t));
        } else {
            const uint32_t* b = &wide_[static_cast<size_t>(t.b) * w];
            for (size_t x = 0; x < w; ++x) row[x] = Blend(a[x], b[x], t.weight);
        }
    }
}

}  // namespace sdl
