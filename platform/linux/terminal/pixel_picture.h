// The 320 x 200 picture drawn in the terminal's own pixels, through one of
// the picture protocols: kitty graphics, sixel or the iTerm2 inline image.
//
// The picture keeps the PC's 4:3 at the largest size that fits the text
// area: a whole multiple of 320 x 240 where one fits (each picture column
// then k screen columns wide, each row 1.2 k rounded down or up tall; k at
// most MaxPixelScale), else the largest 4:3 that fits; centred. Every screen pixel is one picture
// pixel (the nearest: no blending), so every colour shown is a palette
// colour.
//
// Exactness, per protocol:
//   kitty   an indexed PNG (deflate level 1) of the palette's 8-bit
//           colours, base64 in chunks of 4096; one image id, replaced in
//           place.
//   iTerm2  the same PNG.
//   sixel   colour register n is palette entry n, each channel the nearest
//           whole percent of its 8-bit value ((v x 100 + 127) / 255); the
//           terminal's colour is then within 255 / 200 of the palette's.
//           Only the bands of 6 rows that changed are sent, on a
//           transparent background over the picture already there, with
//           the registers that those bands use.
// A frame equal to the one drawn last (pixels and colours) sends nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/frame.h"
#include "platform/parts/palette.h"
#include "platform/linux/terminal/picture_choice.h"

namespace terminal {

// The picture's place in the text area, in pixels.
struct PixelFit {
    int x, y, width, height;
    friend bool operator==(const PixelFit&, const PixelFit&) = default;
};

// The largest whole scale (8: 2560 x 1920; a larger picture would cost
// more than it shows).
constexpr int MaxPixelScale = 8;

// In an area of width x height pixels (each at least 1).
PixelFit FitPixels(int width, int height);

// The text area: columns x rows cells of cellWidth x cellHeight pixels.
struct TextArea {
    int columns, rows, cellWidth, cellHeight;
};

// The nearest-neighbour map of count outputs onto sources inputs: output i
// shows input i x sources / count.
std::vector<uint16_t> NearestMap(int count, int sources);

// The sixel channel of an 8-bit value: its nearest whole percent.
inline int SixelPercent(uint8_t value) { return (value * 100 + 127) / 255; }

class PixelPicture {
public:
    virtual ~PixelPicture() = default;
    // The text area changed (or is first known): the next frame is drawn
    // whole at the new place.
    void Resize(const TextArea& area);
    // The next frame is drawn whole (after the screen was cleared).
    void Invalidate() { full_ = true; }
    // Appends the bytes that bring the terminal to this picture (the cursor
    // moved there first); nothing when it shows it already.
    void Render(const uint8_t* frame, const vga::Palette& palette, std::string& out);
    // The bytes that take the picture away (before the screen is cleared).
    virtual std::string Clear() const { return std::string(); }
    // Every frame is drawn whole, never only what changed: for a terminal
    // that draws part of a picture in the wrong place (sixel in mlterm).
    void DrawEveryFrameWhole() { whole_ = true; }
    const PixelFit& fit() const { return fit_; }

protected:
    // The cells the picture starts in, and the pixels it is in from them.
    int column_ = 0, row_ = 0, offsetX_ = 0, offsetY_ = 0;
    PixelFit fit_{0, 0, 1, 1};
    std::vector<uint16_t> columns_, rows_;  // picture column (row) of each screen column (row)
    // Draws frame; full: every pixel, else what changed since last_.
    virtual void Encode(const uint8_t* frame, const vga::Palette& palette, bool full, std::string& out) = 0;
    // Sixel leaves the text area's last row free (a picture that reached it
    // would scroll the screen).
    virtual bool keepsLastRow() const { return false; }
    // The frame and colours drawn last.
    uint8_t last_[FrameBytes] = {};
    vga::Rgb lastColours_[256] = {};

private:
    bool full_ = true;
    bool whole_ = false;
};

std::unique_ptr<PixelPicture> MakePixelPicture(PictureKind kind);

// Base64 of count bytes, appended.
void AppendBase64(const uint8_t* bytes, size_t count, std::string& out);

// An 8-bit indexed PNG of width x height pixels with colours[0..255],
// appended; false when libpng fails.
bool AppendIndexedPng(const uint8_t* pixels, int width, int height, const vga::Rgb* colours, std::string& out);

}  // namespace terminal
