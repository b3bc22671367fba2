// The banner: a few glyphs of the font strip against text art and the
// strip's layout rules, DrawGlyph against a literal rendering of the strip, the banner's timer, switch and pen, and
// the pixels of both texts.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "driver/driver.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

// Whether glyph g (1..40) has ink at column u, row v of the font strip.
bool Ink(int glyph, int u, int v) { return FontBitmap.bytes[v * FontStripWidth + (glyph - 1) * 8 + u] != 0; }

// Glyph g at (x, y) with its top-left pixel at (x + 1, y + 1), straight from the strip.
void ModelGlyph(std::vector<uint8_t>& frame, int glyph, int x, int y, int scaleX, int scaleY) {
    if (glyph == 0) return;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            if (Ink(glyph, u, v))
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

// A few glyphs drawn here as text art (X ink, . none): each stands for a
// kind of shape (round with a gap, diagonal strokes, a narrow digit, a sign
// with an empty border, a bracket off the left edge).
TEST(Font, GlyphsAsDrawn) {
    struct Case {
        int glyph;
        const char* rows[8];
    };
    const Case cases[] = {
        {1, {".XXXXXX.", "XXXX..XX", "XXXXXXXX", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX..XX"}},   // A
        {13, {".XXXXXX.", "XXX.X.XX", "XXX.X.XX", "XXX...XX", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX..XX"}},  // M
        {17, {".XXXXXX.", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX..XX", "XXXX.XXX", ".XXXXXXX"}},  // Q
        {28, {".XXX....", ".XXX....", ".XXX....", "XXXX....", "XXXX....", "XXXX....", "XXXX....", "XXXX...."}},  // 1
        {37, {"........", "...XX...", "...XX...", ".XXXXXX.", ".XXXXXX.", "...XX...", "...XX...", "........"}},  // +
        {39, {"...XXXX.", "..XX....", "..XX....", "..XX....", "..XX....", "..XX....", "..XX....", "...XXXX."}},  // (
    };
    for (const Case& c : cases)
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                EXPECT_EQ(Ink(c.glyph, u, v), c.rows[v][u] == 'X')
                    << "glyph " << c.glyph << ", column " << u << ", row " << v;
}

// The strip's rules: every byte is 1 (ink) or 0 (none), as the glyphs'
// bits are unpacked; every glyph has ink and no
// two glyphs are alike; the glyphs the banner's pen passes by only 10
// pixels (five columns at its scale: I and the digit 1) keep their ink in
// columns 0..4, and every glyph's ink starts in its first two columns (the
// pen's place is the glyph's left edge).
TEST(Font, StripLayout) {
    for (uint8_t byte : FontBitmap.bytes) ASSERT_LE(byte, 1);
    for (int g = 1; g <= FontGlyphs; ++g) {
        bool inkAtLeft = false, anyInk = false;
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                anyInk = anyInk || Ink(g, u, v);
                inkAtLeft = inkAtLeft || (u < 2 && Ink(g, u, v));
            }
        EXPECT_TRUE(anyInk) << "glyph " << g;
        if (g != 37 && g != 39) {  // + and ( stand off the edge
            EXPECT_TRUE(inkAtLeft) << "glyph " << g;
        }
        for (int h = 1; h < g; ++h) {
            bool same = true;
            for (int v = 0; v < 8 && same; ++v)
                for (int u = 0; u < 8 && same; ++u) same = Ink(g, u, v) == Ink(h, u, v);
            EXPECT_FALSE(same) << "glyphs " << h << " and " << g << " are alike";
        }
    }
    for (int narrow : {9, 28})
        for (int v = 0; v < 8; ++v)
            for (int u = 5; u < 8; ++u)
                EXPECT_FALSE(Ink(narrow, u, v)) << "glyph " << narrow << ", column " << u << ", row " << v;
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
