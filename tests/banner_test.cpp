// The banner: the font strip against the glyph table, DrawGlyph against a
// literal rendering of that table, the banner's timer, switch and pen, and
// the pixels of both texts.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "driver/driver.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

// Each glyph's rows 0..7, bit 7 the leftmost column; glyph g is entry g - 1.
constexpr uint8_t GlyphRows[40][8] = {
    {0x7E, 0xF3, 0xFF, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // A
    {0xFE, 0xF3, 0xFE, 0xF3, 0xF3, 0xF3, 0xF3, 0xFE},  // B
    {0x7E, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x7F},  // C
    {0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xFE},  // D
    {0xFE, 0xE0, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xFF},  // E
    {0x7F, 0xF0, 0xFC, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},  // F
    {0x7F, 0xF0, 0xF7, 0xF3, 0xF3, 0xF3, 0xF3, 0xFE},  // G
    {0xF3, 0xF3, 0xFF, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // H
    {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},  // I
    {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0xFE},  // J
    {0xF3, 0xF3, 0xFE, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // K
    {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF},  // L
    {0x7E, 0xEB, 0xEB, 0xE3, 0xF3, 0xF3, 0xF3, 0xF3},  // M
    {0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // N
    {0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0x7E},  // O
    {0xFE, 0xF3, 0xFE, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},  // P
    {0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF7, 0x7F},  // Q
    {0x7E, 0xF3, 0xFE, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // R
    {0x7F, 0xF0, 0x7E, 0x03, 0x03, 0x03, 0x03, 0xFE},  // S
    {0xFE, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03},  // T
    {0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0x7F},  // U
    {0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0x3E},  // V
    {0xF7, 0xF3, 0xF3, 0xF3, 0xE3, 0xEB, 0xEB, 0x7E},  // W
    {0xF3, 0xF3, 0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},  // X
    {0xF3, 0xF3, 0x7F, 0x03, 0x03, 0x03, 0x03, 0x03},  // Y
    {0x7F, 0x03, 0x7E, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF},  // Z
    {0x7E, 0xF3, 0xF3, 0xF7, 0xFB, 0xF3, 0xF3, 0x7E},  // 0
    {0x70, 0x70, 0x70, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},  // 1
    {0x7E, 0x03, 0x7E, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF},  // 2
    {0x7E, 0x03, 0x0F, 0x03, 0x03, 0x03, 0x03, 0xFE},  // 3
    {0xF3, 0xF3, 0xFF, 0x03, 0x03, 0x03, 0x03, 0x03},  // 4
    {0xFF, 0xF0, 0xFE, 0x03, 0x03, 0x03, 0x03, 0xFE},  // 5
    {0x7C, 0xF0, 0xFE, 0xF3, 0xF3, 0xF3, 0xF3, 0x7F},  // 6
    {0xFF, 0x03, 0x0F, 0x03, 0x03, 0x03, 0x03, 0x03},  // 7
    {0x7E, 0xF3, 0x7E, 0xF3, 0xF3, 0xF3, 0xF3, 0x7E},  // 8
    {0x7E, 0xF3, 0x7F, 0x03, 0x03, 0x03, 0x03, 0x7E},  // 9
    {0x00, 0x18, 0x18, 0x7E, 0x7E, 0x18, 0x18, 0x00},  // +
    {0x00, 0x00, 0x00, 0x7E, 0x7E, 0x00, 0x00, 0x00},  // minus
    {0x1E, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x1E},  // (
    {0x78, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x78},  // )
};

// Glyph g at (x, y) with its top-left pixel at (x + 1, y + 1), straight from the table.
void ModelGlyph(std::vector<uint8_t>& frame, int glyph, int x, int y, int scaleX, int scaleY) {
    if (glyph == 0) return;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            if (GlyphRows[glyph - 1][v] & (0x80 >> u))
                for (int j = 1; j <= scaleY; ++j)
                    for (int i = 1; i <= scaleX; ++i) frame[(y + v * scaleY + j) * 320 + x + u * scaleX + i] = 255;
}

std::string FirstDifference(const uint8_t* actual, const std::vector<uint8_t>& expected) {
    for (int i = 0; i < 64000; ++i)
        if (actual[i] != expected[i])
            return "column " + std::to_string(i % 320) + " row " + std::to_string(i / 320) + ": " +
                std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
    return {};
}

TEST(Font, StripHoldsTheGlyphTable) {
    for (int g = 1; g <= 40; ++g)
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                const bool ink = GlyphRows[g - 1][v] & (0x80 >> u);
                EXPECT_EQ(FontBitmap.bytes[v * 320 + (g - 1) * 8 + u] != 0, ink)
                    << "glyph " << g << " u " << u << " v " << v;
            }
}

class Glyphs : public PreparedMachine {
protected:
    void SetUp() override {
        PreparedMachine::SetUp();
        StartUp();
        memset(FrameBuffer, 0x11, FrameBytes);  // the glyph has no background
        expected.assign(FrameBuffer, FrameBuffer + FrameBytes);
    }
    std::vector<uint8_t> expected;
};

TEST_F(Glyphs, NarrowIAtTheCorner) {
    DrawGlyph(9, 0, 0, 1, 1);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool ink = x >= 1 && x <= 4 && y >= 1 && y <= 8;
            ASSERT_EQ(FrameBuffer[y * 320 + x], ink ? 255 : 0x11) << "column " << x << " row " << y;
        }
}

struct GlyphCase {
    uint16_t glyph, x, y, scaleX, scaleY;
};

class GlyphCases : public Glyphs, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphCases, MatchTheTable) {
    const GlyphCase& c = GetParam();
    DrawGlyph(c.glyph, c.x, c.y, c.scaleX, c.scaleY);
    ModelGlyph(expected, c.glyph, c.x, c.y, c.scaleX, c.scaleY);
    EXPECT_EQ(FirstDifference(FrameBuffer, expected), "")
        << "DrawGlyph(" << c.glyph << ", " << c.x << ", " << c.y << ", " << c.scaleX << ", " << c.scaleY << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphCases,
                         ::testing::Values(GlyphCase{38, 10, 20, 2, 2}, GlyphCase{17, 100, 50, 3, 1},
                                           GlyphCase{1, 0, 0, 1, 3}, GlyphCase{0, 50, 50, 2, 2},
                                           GlyphCase{5, 50, 50, 0, 2}, GlyphCase{5, 50, 50, 2, 0},
                                           GlyphCase{40, 303, 183, 2, 2}, GlyphCase{23, 7, 90, 4, 5},
                                           GlyphCase{28, 200, 150, 2, 2}, GlyphCase{37, 0, 191, 39, 1},
                                           GlyphCase{2, 310, 20, 2, 2}, GlyphCase{9, 304, 183, 2, 2}));

TEST_F(Glyphs, EveryGlyphAtTheBannerScale) {
    for (uint16_t g = 0; g <= 40; ++g) {
        const uint16_t x = static_cast<uint16_t>((g % 17) * 18), y = static_cast<uint16_t>((g / 17) * 20);
        DrawGlyph(g, x, y, 2, 2);
        ModelGlyph(expected, g, x, y, 2, 2);
    }
    EXPECT_EQ(FirstDifference(FrameBuffer, expected), "");
}

struct BannerCase {
    const char* what;
    uint8_t timer;
    int16_t number;
    uint8_t step;
    uint8_t timerAfter;
    int16_t numberAfter;
    uint8_t startAfter;
};

class BannerState : public Glyphs, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerState, TimerAndSwitch) {
    const BannerCase& c = GetParam();
    driverState.textTimer = c.timer;
    driverState.textNumber = c.number;
    driverState.textStartX = c.number == 1 ? 35 : 50;
    DrawBanner(c.step);
    EXPECT_EQ(driverState.textTimer, c.timerAfter) << c.what;
    EXPECT_EQ(driverState.textNumber, c.numberAfter) << c.what;
    EXPECT_EQ(driverState.textStartX, c.startAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BannerState,
    ::testing::Values(BannerCase{"first step", 0, 1, 1, 1, 1, 35}, BannerCase{"149 stays", 148, 1, 1, 149, 1, 35},
                      BannerCase{"exactly 150 switches to text 2", 149, 1, 1, 0, 2, 50},
                      BannerCase{"and back to text 1", 149, 2, 1, 0, 1, 35},
                      BannerCase{"the excess is not carried", 100, 1, 200, 44, 1, 35},
                      BannerCase{"the 8-bit wrap comes before the test: 149 + 107 = 0", 149, 1, 107, 0, 1, 35},
                      BannerCase{"149 + 255 wraps to 148", 149, 2, 255, 148, 2, 50},
                      BannerCase{"one step of 150 from 0", 0, 2, 150, 0, 1, 35},
                      BannerCase{"a step of 255 from 0 switches once", 0, 1, 255, 0, 2, 50},
                      BannerCase{"step 0 keeps 149", 149, 1, 0, 149, 1, 35},
                      BannerCase{"51 + 99 = 150", 51, 2, 99, 0, 1, 35}));

TEST_F(Glyphs, TwoSwitchesNeedTwoFrames) {
    DrawBanner(150);
    EXPECT_EQ(driverState.textNumber, 2);
    DrawBanner(150);
    EXPECT_EQ(driverState.textNumber, 1);
    DrawBanner(149);
    EXPECT_EQ(driverState.textNumber, 1);
    DrawBanner(1);
    EXPECT_EQ(driverState.textNumber, 2);
}

TEST_F(Glyphs, Text1Pixels) {
    DrawBanner(1);
    const uint8_t text1[12] = {38, 17, 21, 5, 14, 20, 15, 2, 18, 9, 24, 38};
    const int xs[12] = {55, 73, 91, 109, 127, 145, 163, 181, 199, 217, 227, 245};
    for (int k = 0; k < 12; ++k) ModelGlyph(expected, text1[k], xs[k], 90, 2, 2);
    EXPECT_EQ(FirstDifference(FrameBuffer, expected), "");
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (FrameBuffer[y * 320 + x] == 255) {
                ASSERT_TRUE(x >= 56 && x <= 261 && y >= 91 && y <= 106) << x << ", " << y;
            }
}

TEST_F(Glyphs, Text2Pixels) {
    DrawBanner(150);
    ASSERT_EQ(driverState.textNumber, 2);
    // the pen starts at 50: the first glyph at x = 70; 10 after a digit 1, else 18
    int x = 70;
    for (int k = 0; k < 11; ++k) {
        const char ch = DialUpNumber[k];
        const int glyph = ch == '-' ? 38 : 27 + (ch - '0');
        ModelGlyph(expected, glyph, x, 90, 2, 2);
        x += ch == '1' ? 10 : 18;
    }
    EXPECT_EQ(FirstDifference(FrameBuffer, expected), "");
}

}  // namespace
