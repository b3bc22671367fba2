// The pixel path against the plain one: the whole frame through the palette,
// then CrispScaler::Scale, frame after frame.
#include "platform/parts/pixel_path.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {

// Pitch is 8 bytes wider than the 4-byte pixels (width 320 gives pitch 1288), so any mix-up of
// width and pitch lands in the wrong row; every byte starts as 0x5A, so a pixel that is never
// written keeps that filler instead of a zero.
struct Output {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Output(int w, int h) : width(w), height(h), pitch(w * 4 + 8), bytes(static_cast<size_t>(pitch) * h, 0x5A) {}
    uint32_t* pixels() { return reinterpret_cast<uint32_t*>(bytes.data()); }
    // Row y starts y * pitch bytes in, padding included.
    const uint8_t* row(int y) const { return &bytes[static_cast<size_t>(y) * static_cast<size_t>(pitch)]; }
};

// The plain path: every pixel converted and scaled anew.
Output Plain(const uint8_t* frame, const vga::Palette& palette, int width, int height) {
    // The reference: the palette becomes 256 colours, every frame byte becomes an ARGB pixel, and
    // a freshly resized scaler writes into a new Output, so nothing carries over from one call to
    // the next.
    uint32_t colours[256];
    parts::ArgbColours(palette, colours);
    std::vector<uint32_t> picture(FrameBytes);
    parts::ArgbPixels(frame, colours, picture.data(), FrameBytes);
    parts::CrispScaler scaler;
    scaler.Resize(width, height);
    Output out(width, height);
    scaler.Scale(picture.data(), out.pixels(), out.pitch);
    return out;
}

// Only width * 4 bytes of each row are compared, so the 8 padding bytes never count; ASSERT stops
// this call at the first row that differs.
void ExpectSamePicture(const Output& got, const Output& want, const char* step) {
    for (int y = 0; y < want.height; ++y)
        ASSERT_EQ(memcmp(got.row(y), want.row(y), static_cast<size_t>(want.width) * 4), 0)
            << step << ": " << want.width << "x" << want.height << " row " << y;
}

// Each component is masked to 0..63, and shift moves only red and blue; entry 10 with shift 0
// gives (10, 2, 6).
vga::Palette Shades(int shift) {
    vga::Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.Set(static_cast<uint8_t>(i), static_cast<uint8_t>((i + shift) & 63),
                    static_cast<uint8_t>((i >> 2) & 63), static_cast<uint8_t>((i * 7 + shift) & 63));
    return palette;
}

// Sizes whole and not, with and without blends each way; frames that change
// nowhere, in one pixel, in a band of rows, wholly, and with a new palette;
// a buffer that was lost; a new size.
TEST(PixelPath, DrawsWhatThePlainPathDrawsFrameAfterFrame) {
    struct Size {
        int width, height;
    };
    // Every size runs the whole sequence again with its own frame, palette, path and output.
    for (const Size size :
         {Size{960, 720}, Size{320, 200}, Size{320, 240}, Size{1000, 750}, Size{333, 250}, Size{1280, 960}}) {
        std::vector<uint8_t> frame(FrameBytes);
        // Mixing the index spreads the byte values, so neighbouring pixels differ.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        vga::Palette palette = Shades(0);
        parts::PixelPath path;
        path.Resize(size.width, size.height);
        Output out(size.width, size.height);
        // Draw keeps writing into the same out, so every step checks the path's incremental update
        // against a plain picture drawn from nothing.
        auto step = [&](const char* name) {
            path.Draw(frame.data(), palette, out.pixels(), out.pitch);
            ExpectSamePicture(out, Plain(frame.data(), palette, size.width, size.height), name);
        };
        step("first frame");
        step("the same frame");
        // With nothing new in the frame or the palette, no span is reported.
        EXPECT_TRUE(path.changed().empty());
        frame[123 * FrameWidth + 45] ^= 0x33;
        step("one pixel");
        // A change in one pixel must not be reported as a change to the whole picture.
        EXPECT_FALSE(path.changedAll());
        for (int y = 60; y < 90; ++y) memset(&frame[static_cast<size_t>(y) * FrameWidth + 100], y, 50);
        step("a band of rows");
        frame[0] ^= 1;
        frame[FrameBytes - 1] ^= 1;
        step("the first and the last row");
        palette.Set(17, 63, 0, 0);
        step("one palette entry");
        // A single palette entry is expected to mark the whole picture changed.
        EXPECT_TRUE(path.changedAll());
        palette = Shades(5);
        for (int y = 150; y < 160; ++y) frame[static_cast<size_t>(y) * FrameWidth] = 0;
        step("a new palette and new rows");
        // The buffer is zeroed and then declared lost, so a path that kept relying on what it
        // wrote before would show zeros.
        memset(out.bytes.data(), 0, out.bytes.size());
        path.Invalidate();
        step("a lost buffer");
        for (uint8_t& pixel : frame) pixel = static_cast<uint8_t>(pixel + 1);
        step("every pixel");
        // Growing by one pixel each way is drawn into a new, larger Output, checked against a
        // plain path of that size.
        path.Resize(size.width + 1, size.height + 1);
        Output bigger(size.width + 1, size.height + 1);
        path.Draw(frame.data(), palette, bigger.pixels(), bigger.pitch);
        ExpectSamePicture(bigger, Plain(frame.data(), palette, size.width + 1, size.height + 1), "a new size");
    }
}

// The point of the path: a change costs output rows near it, not the whole
// picture, and the rows it names are the ones that differ.
TEST(PixelPath, WritesOnlyTheRowsThatReadAChangedRow) {
    std::vector<uint8_t> frame(FrameBytes, 3);
    const vga::Palette palette = Shades(1);
    parts::PixelPath path;
    path.Resize(960, 720);
    // Drawn without an output buffer; the first draw names every row in one span, 0 for 720.
    path.Draw(frame.data(), palette);
    EXPECT_TRUE(path.changedAll());
    ASSERT_EQ(path.changed().size(), 1u);
    EXPECT_EQ(path.changed()[0].first, 0);
    EXPECT_EQ(path.changed()[0].count, 720);
    // A copy of the path's own picture, to compare rows after the one-pixel change.
    const std::vector<uint32_t> before(path.pixels(), path.pixels() + 960 * 720);
    frame[100 * FrameWidth + 7] = 200;
    path.Draw(frame.data(), palette);
    ASSERT_EQ(path.changed().size(), 1u);
    const parts::RowSpan span = path.changed()[0];
    // picture row 100 is output rows 360..363 and the blends at its borders
    EXPECT_LE(span.first, 360);
    EXPECT_GE(span.first + span.count, 363);
    // The span may take in the blended rows at its borders, but no more than 6 rows.
    EXPECT_LE(span.count, 6);
    for (int y = 0; y < 720; ++y) {
        const bool inside = y >= span.first && y < span.first + span.count;
        const bool same = memcmp(&before[static_cast<size_t>(y) * 960], path.pixels() + y * 960, 960 * 4) == 0;
        // Rows inside the span may or may not differ; only rows outside it must be unchanged.
        if (!inside) {
            EXPECT_TRUE(same) << y;
        }
    }
}

// Each output pixel is counted as the viewport and every bar are laid over it; anything other than
// exactly 1 is a gap or an overlap, and the bar count is checked first (0 for 960x720, 2 for
// 1280x720, 1 for 961x720).
TEST(PixelPath, TheLetterboxAndTheViewportCoverTheOutputOnce) {
    struct Size {
        int width, height, bars;
    };
    for (const Size size : {Size{960, 720, 0}, Size{1280, 720, 2}, Size{800, 1000, 2}, Size{961, 720, 1}, Size{1, 1, 0},
                            Size{320, 2000, 2}}) {
        const parts::Viewport v = parts::FitFourByThree(size.width, size.height);
        const parts::Letterbox box = parts::LetterboxAround(size.width, size.height, v);
        EXPECT_EQ(box.count, size.bars) << size.width << "x" << size.height;
        std::vector<int> covered(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), 0);
        auto cover = [&](const parts::Viewport& r) {
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) ++covered[static_cast<size_t>(y) * size.width + x];
        };
        cover(v);
        for (int i = 0; i < box.count; ++i) cover(box.bars[i]);
        for (const int n : covered) ASSERT_EQ(n, 1) << size.width << "x" << size.height;
    }
}

}  // namespace
