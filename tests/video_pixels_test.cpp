// The video writer's BGR0 pixels are bytes in the order the format names,
// blue, green, red, zero, on every processor: a colour packed as one 32-bit
// word stores them reversed on a big-endian machine (s390x).
#include "media/video_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pictures::Bgr0;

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

}  // namespace
