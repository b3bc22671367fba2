/*
 * Converts the frame's palette indices to 0xAARRGGBB pixels and has CrispScaler scale them into an
 * output buffer. The last frame and colours are cached, so each Draw reconverts only rows whose
 * indices changed and rewrites the output rows that read them. Resize, Invalidate and a fresh own
 * buffer clear valid_, which makes the next Draw redo every row.
 */
#include "platform/parts/pixel_path.h"

#include <string.h>

namespace parts {

void ArgbColours(const vga::Palette& palette, uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i) colours[i] = Argb(palette.rgb[i]);
}

void ArgbPixels(const uint8_t* indices, const uint32_t colours[256], uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = colours[indices[i]];
}

// Empty bars are skipped, so count runs 0..4; a viewport that fills the output gives none.
Letterbox LetterboxAround(int width, int height, const Viewport& v) {
    Letterbox box{};
    const Viewport bars[4] = {{0, 0, width, v.y},
                              {0, v.y + v.height, width, height - v.y - v.height},
                              {0, v.y, v.x, v.height},
                              {v.x + v.width, v.y, width - v.x - v.width, v.height}};
    for (const Viewport& bar : bars)
        if (bar.width > 0 && bar.height > 0) box.bars[box.count++] = bar;
    return box;
}

void PixelPath::Resize(int width, int height) {
    // An unchanged size keeps the cache and the output.
    if (width == scaler_.width() && height == scaler_.height()) return;
    scaler_.Resize(width, height);
    // The owning Draw then reallocates its buffer at the new size.
    own_.clear();
    valid_ = false;
}

void PixelPath::Draw(const uint8_t* frame, const vga::Palette& palette, uint32_t* out, int pitch) {
    changed_.clear();
    changedAll_ = false;
    uint32_t colours[256];
    ArgbColours(palette, colours);
    // a new colour changes every pixel that shows it: all is redone
    const bool all = !valid_ || memcmp(colours, colours_, sizeof colours) != 0;
    bool any = all;
    for (int y = 0; y < FrameHeight; ++y) {
        const size_t at = static_cast<size_t>(y) * FrameWidth;
        // A row counts as changed when its indices differ from the cached frame_.
        rows_[y] = all || memcmp(frame + at, frame_ + at, FrameWidth) != 0;
        if (!rows_[y]) continue;
        any = true;
        ArgbPixels(frame + at, colours, &picture_[at], FrameWidth);
    }
    // Returning here leaves the cache as it was and changed_ empty; after a zero-size output,
    // valid_ stays as it was.
    if (!any || width() <= 0 || height() <= 0) return;
    memcpy(frame_, frame, FrameBytes);
    memcpy(colours_, colours, sizeof colours);
    valid_ = true;
    scaler_.Scale(picture_.data(), out, pitch, rows_, changed_);
    changedAll_ = all;
}

void PixelPath::Draw(const uint8_t* frame, const vga::Palette& palette) {
    const size_t size = static_cast<size_t>(width()) * static_cast<size_t>(height());
    if (own_.size() != size) {
        // A new buffer is opaque black, so its contents no longer match the cache.
        own_.assign(size, 0xFF000000u);
        valid_ = false;
    }
    // Pitch is in bytes, four per pixel.
    Draw(frame, palette, own_.data(), width() * 4);
}

}  // namespace parts
