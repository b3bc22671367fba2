#include "driver/driver.h"

namespace {

// Each glyph's eight rows, row 0 first; bit 7 is the leftmost column.
// Glyphs 1-26 are A-Z, 27-36 the digits, then + - ( ).
constexpr uint8_t GlyphRows[FontGlyphs][8] = {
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
    {0x00, 0x00, 0x00, 0x7E, 0x7E, 0x00, 0x00, 0x00},  // -
    {0x1E, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x1E},  // (
    {0x78, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x78},  // )
};

// The strip, one byte per font pixel: glyph g, column u, row v is byte
// v * FontStripWidth + (g - 1) * 8 + u.
constexpr FontStrip MakeFontStrip() {
    FontStrip strip{};
    for (int g = 1; g <= FontGlyphs; ++g)
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                strip.bytes[v * FontStripWidth + (g - 1) * 8 + u] = (GlyphRows[g - 1][v] >> (7 - u)) & 1;
    return strip;
}

using board_detail::GlyphI;
using board_detail::GlyphOne;

constexpr uint8_t SwitchThreshold = 150;
constexpr uint16_t BannerTop = 90;
// a glyph covers rows BannerTop + 1 .. BannerTop + 16
static_assert(BannerTop + 1 >= DrawnTop && BannerTop + 16 <= DrawnBottom, "the banner lies in the drawn rows");
constexpr uint8_t Ink = 255;

}  // namespace

constexpr FontStrip FontBitmap = MakeFontStrip();

namespace {

// Each glyph row of the strip widened for the banner's scale: sixteen
// bytes, 0xFF under ink and 0x00 elsewhere, each font pixel twice.
struct WideRows {
    uint8_t mask[FontGlyphs][8][16];
};
constexpr WideRows MakeWideRows() {
    WideRows w{};
    for (int g = 0; g < FontGlyphs; ++g)
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 16; ++u)
                w.mask[g][v][u] = FontBitmap.bytes[v * FontStripWidth + g * 8 + u / 2] != 0 ? 0xFF : 0x00;
    return w;
}
constexpr WideRows WideGlyphRows = MakeWideRows();

}  // namespace
constexpr BannerTable BannerTexts = DefaultBoard.bannerTexts;

void DrawGlyph(uint16_t glyph, uint16_t x, uint16_t y, uint16_t scaleX, uint16_t scaleY) {
    if (glyph == 0) return;
    const uint8_t* cell = &FontBitmap.bytes[(glyph - 1u) * 8u];
    // The banner's scale, 2 x 2, with the whole 16 x 16 box inside the
    // frame: a font row at a time, its eight pixels widened (once, when
    // compiled) to a mask of sixteen bytes, ink put through the mask on
    // both of its rows. The same pixels as cell by cell, without a branch
    // on each cell; four bytes at a time (each byte of a 32-bit and, or is
    // its own).
    if (scaleX == 2 && scaleY == 2 && (y + 16u) * FrameWidth + x + 17u <= FrameBytes) {
        constexpr uint32_t InkWord = Ink * 0x01010101u;
        for (uint16_t v = 0; v < 8; ++v) {
            const uint8_t* mask = WideGlyphRows.mask[glyph - 1u][v];
            for (uint32_t j = 1; j <= 2; ++j) {
                uint8_t* pixel = FrameBuffer + (y + 2u * v + j) * FrameWidth + x + 1u;
                for (int i = 0; i < 16; i += 4) {
                    uint32_t m, p;
                    __builtin_memcpy(&m, mask + i, 4);
                    __builtin_memcpy(&p, pixel + i, 4);
                    p = (p & ~m) | (InkWord & m);
                    __builtin_memcpy(pixel + i, &p, 4);
                }
            }
        }
        return;
    }
    for (uint16_t u = 0; u < 8; ++u)
        for (uint16_t v = 0; v < 8; ++v) {
            if (cell[v * 320u + u] == 0) continue;
            // font cell (u, v) covers columns x + u*scaleX + 1 .. x + (u+1)*scaleX
            // and rows y + v*scaleY + 1 .. y + (v+1)*scaleY
            const uint32_t column = x + static_cast<uint32_t>(u) * scaleX;
            const uint32_t row = y + static_cast<uint32_t>(v) * scaleY;
            for (uint32_t j = 1; j <= scaleY; ++j) {
                uint8_t* pixel = FrameBuffer + (row + j) * FrameWidth + column;
                for (uint32_t i = 1; i <= scaleX; ++i) pixel[i] = Ink;
            }
        }
}

void DrawBanner(uint8_t frameStep) {
    // the 8-bit sum wraps before the test; the excess over the threshold
    // is not carried into the next text's time
    driverState.textTimer = static_cast<uint8_t>(driverState.textTimer + frameStep);
    if (driverState.textTimer >= SwitchThreshold) {
        driverState.textTimer = 0;
        if (driverState.textNumber == 1) {
            driverState.textStartX = TextStartOnShow(2);
            driverState.textNumber = 2;
        } else {
            driverState.textStartX = TextStartOnShow(1);
            driverState.textNumber = 1;
        }
    }
    int16_t penX = driverState.textStartX;
    const uint8_t* text = BannerOnShow().glyphs[driverState.textNumber - 1];
    for (uint16_t k = 0; k < 12; ++k) {
        const uint8_t glyph = text[k];
        DrawGlyph(glyph, static_cast<uint16_t>(penX + 20), BannerTop, 2, 2);
        penX = static_cast<int16_t>(penX + (glyph == GlyphI || glyph == GlyphOne ? 10 : 18));
    }
}
