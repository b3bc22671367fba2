// The video writer's BGR0 pixels are bytes in the order the format names,
// blue, green, red, zero, on every processor: a colour packed as one 32-bit
// word stores them reversed on a big-endian machine (s390x).
#include "media/video_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using pictures::Bgr0;
using pictures::Yuv;

TEST(VideoPixels, BytesInTheFormatsOrder) {
    uint8_t palette[256][3] = {};
    palette[1][0] = 63;  // red at full, 8-bit 255
    palette[1][1] = 32;  // green: 32 * 255 / 63 rounded, 130
    palette[1][2] = 1;   // blue: 4
    palette[2][0] = 0;
    palette[2][1] = 63;
    palette[2][2] = 21;  // 85
    Bgr0 colours[256];
    pictures::Bgr0Colours(palette, colours);

    const uint8_t indices[] = {1, 2, 0};
    std::vector<uint8_t> row(3 * 2 * 4 + 1, 0xEE);  // one byte past the row stays
    const uint8_t* end = pictures::Bgr0Row(indices, 3, 2, colours, row.data());
    EXPECT_EQ(end, row.data() + 3 * 2 * 4);
    const std::vector<uint8_t> expected = {4,   130, 255, 0, 4,  130, 255, 0,  // index 1, twice
                                           85,  255, 0,   0, 85, 255, 0,   0,  // index 2
                                           0,   0,   0,   0, 0,  0,   0,   0,  // index 0
                                           0xEE};
    EXPECT_EQ(row, expected);
}

// Limited-range BT.601 of the primaries, white and black, as colour
// tables list them (rounded).
TEST(VideoPixels, YuvOfKnownColours) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    };
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
        {255, 0, 0, 81, 90, 240},    {0, 255, 0, 145, 54, 34},       {0, 0, 255, 41, 240, 110},
        {255, 255, 0, 210, 16, 146}, {0, 255, 255, 170, 166, 16},    {255, 0, 255, 106, 202, 222},
    };
    for (const Case& c : cases) {
        const Yuv yuv = pictures::YuvOf(c.r, c.g, c.b);
        EXPECT_EQ(yuv.y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(yuv.cb, c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(yuv.cr, c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// The 4:2:0 planes against the picture enlarged pixel by pixel: every
// luma position the colour of its source pixel, every chroma sample the
// rounded mean of its 2 x 2 luma positions, rows at the strides given and
// nothing written between them. Odd enlargements put a chroma sample
// across two source pixels.
TEST(VideoPixels, Yuv420PlanesOfAnEnlargedFrame) {
    struct Scale {
        int width, height, x, y;
    };
    const Scale scales[] = {{4, 4, 1, 1}, {4, 4, 3, 3}, {4, 2, 5, 6}, {6, 2, 2, 1}, {2, 4, 1, 3}};
    std::mt19937 random(23);
    uint8_t palette[256][3];
    for (auto& entry : palette)
        for (uint8_t& c : entry) c = static_cast<uint8_t>(random() % 64);
    Yuv colours[256];
    pictures::YuvColours(palette, colours);
    for (const Scale& s : scales) {
        std::vector<uint8_t> indices(static_cast<size_t>(s.width) * s.height);
        for (uint8_t& i : indices) i = static_cast<uint8_t>(random());
        const int w = s.width * s.x, h = s.height * s.y;
        const ptrdiff_t strides[3] = {w + 5, w / 2 + 3, w / 2 + 7};
        std::vector<uint8_t> y(static_cast<size_t>(strides[0]) * h, 0xEE);
        std::vector<uint8_t> cb(static_cast<size_t>(strides[1]) * (h / 2), 0xEE);
        std::vector<uint8_t> cr(static_cast<size_t>(strides[2]) * (h / 2), 0xEE);
        uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
        pictures::Yuv420Frame(indices.data(), s.width, s.height, s.x, s.y, colours, planes, strides);

        auto at = [&](int px, int py) -> const Yuv& { return colours[indices[(py / s.y) * s.width + px / s.x]]; };
        const std::string scale = std::to_string(s.x) + "x" + std::to_string(s.y);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < strides[0]; ++px)
                ASSERT_EQ(y[py * strides[0] + px], px < w ? at(px, py).y : 0xEE)
                    << scale << " luma " << px << "," << py;
        // the mean of sample (i, j)'s four luma positions; past the row, the
        // canary
        auto mean = [&](int i, int j, uint8_t Yuv::*part) {
            if (i >= w / 2) return 0xEE;
            return (at(2 * i, 2 * j).*part + at(2 * i + 1, 2 * j).*part + at(2 * i, 2 * j + 1).*part +
                    at(2 * i + 1, 2 * j + 1).*part + 2) /
                4;
        };
        for (int j = 0; j < h / 2; ++j) {
            for (int i = 0; i < strides[1]; ++i)
                ASSERT_EQ(cb[j * strides[1] + i], mean(i, j, &Yuv::cb)) << scale << " Cb " << i << "," << j;
            for (int i = 0; i < strides[2]; ++i)
                ASSERT_EQ(cr[j * strides[2] + i], mean(i, j, &Yuv::cr)) << scale << " Cr " << i << "," << j;
        }
    }
}

}  // namespace
