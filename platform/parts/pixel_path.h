// The way from the show's frame to the pixels of a window, shared by every
// screen that draws on the processor: the palette as 32-bit colours, the
// 4:3 viewport's letterbox, and the picture converted and scaled into the
// viewport (CrispScaler), redoing only what changed since the last frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/frame.h"
#include "platform/parts/crisp_scaler.h"
#include "platform/parts/palette.h"
#include "platform/parts/picture_fit.h"

namespace parts {

// c as an opaque 0xAARRGGBB pixel.
inline uint32_t Argb(vga::Rgb c) {
    return 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// Every palette entry as an opaque 0xAARRGGBB pixel.
void ArgbColours(const vga::Palette& palette, uint32_t colours[256]);

// count palette indices as 0xAARRGGBB pixels.
void ArgbPixels(const uint8_t* indices, const uint32_t colours[256], uint32_t* out, size_t count);

// What lies outside viewport v in an output of width x height: up to four
// bars (above, below, left, right), the letterbox that is drawn black.
struct Letterbox {
    Viewport bars[4];
    int count;
};
Letterbox LetterboxAround(int width, int height, const Viewport& v);

// The picture on the processor: the frame's palette indices through the
// palette, scaled crisply to the viewport's size into a buffer that keeps
// what the last Draw left there. Each Draw converts the picture rows whose
// indices differ from the last frame's and rewrites only the output rows
// that read them; a new palette, a new size or Invalidate redoes all. The
// pixels are exactly those of converting the whole frame and scaling it
// with CrispScaler::Scale.
class PixelPath {
public:
    // The output's size; a change redoes the whole picture.
    void Resize(int width, int height);
    // The output buffer lost what was drawn there: the next Draw redoes all.
    void Invalidate() { valid_ = false; }

    // Draws frame (FrameBytes palette indices) into out, width() x height()
    // pixels, pitch in bytes.
    void Draw(const uint8_t* frame, const vga::Palette& palette, uint32_t* out, int pitch);
    // Draws into the path's own buffer, pixels() (pitch width() * 4).
    void Draw(const uint8_t* frame, const vga::Palette& palette);

    // The output rows the last Draw wrote, in runs, top to bottom.
    const std::vector<RowSpan>& changed() const { return changed_; }
    // The last Draw wrote every output row.
    bool changedAll() const { return changedAll_; }

    int width() const { return scaler_.width(); }
    int height() const { return scaler_.height(); }
    const uint32_t* pixels() const { return own_.data(); }
    // The 320 x 200 picture as 0xAARRGGBB, as of the last Draw.
    const uint32_t* picture() const { return picture_.data(); }

private:
    CrispScaler scaler_;
    bool valid_ = false;
    uint8_t frame_[FrameBytes] = {};
    uint32_t colours_[256] = {};
    bool rows_[FrameHeight] = {};  // picture rows that changed
    std::vector<uint32_t> picture_ = std::vector<uint32_t>(FrameBytes, 0xFF000000u);
    std::vector<uint32_t> own_;
    std::vector<RowSpan> changed_;
    bool changedAll_ = false;
};

}  // namespace parts
