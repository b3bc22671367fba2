/*
 * Tells a terminal a colour in the terms it can show. DepthFor picks a depth from the terminfo
 * colour count and COLORTERM; NearestXterm256 and NearestAnsi reduce a colour to the palette index
 * nearest by squared RGB distance, and IndexedColour gives an index's colour back.
 * AppendColourParameters turns a colour into a code for the depth (0x1RRGGBB or an index), and
 * AppendColourCode formats that code as SGR parameters.
 */
#include "platform/parts/palette.h"

#include <stdlib.h>
#include <string.h>

namespace parts {

ColourDepth DepthFor(int colours, const char* colorterm) {
    // Counts below 8, including -1 for none, give None before COLORTERM is read, so COLORTERM only
    // raises a colour terminal to Truecolor.
    if (colours < 8) return ColourDepth::None;
    if (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0))
        return ColourDepth::Truecolor;
    // A count of 1 << 24 (16777216) or more is 24-bit colour without COLORTERM.
    if (colours >= (1 << 24)) return ColourDepth::Truecolor;
    if (colours >= 256) return ColourDepth::Xterm256;
    if (colours >= 16) return ColourDepth::Ansi16;
    return ColourDepth::Ansi8;
}

namespace {
// the xterm's default ANSI colours
constexpr vga::Rgb AnsiColours[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};
// the PC's text colours, in the ANSI order (red 1, green 2, blue 4)
constexpr vga::Rgb BbsColours[16] = {
    {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},    {0, 0, 170},   {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},   {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255},
};

constexpr const uint8_t (&CubeLevels)[6] = XtermCubeLevels;

// Index 0..5 of the cube level closest to v; the strict comparison keeps the lower level on a tie,
// e.g. v = 115 is 20 from both 95 and 135 and gives 1.
uint8_t NearestCubeLevel(uint8_t v) {
    uint8_t best = 0;
    for (uint8_t i = 1; i < 6; ++i) {
        const int d = abs(static_cast<int>(CubeLevels[i]) - v);
        const int bestD = abs(static_cast<int>(CubeLevels[best]) - v);
        if (d < bestD) best = i;
    }
    return best;
}

// Unweighted squared distance, so every channel counts the same.
int Distance(vga::Rgb a, vga::Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

uint8_t NearestXterm256(vga::Rgb c) {
    const uint8_t r = NearestCubeLevel(c.r), g = NearestCubeLevel(c.g), b = NearestCubeLevel(c.b);
    const vga::Rgb cube{CubeLevels[r], CubeLevels[g], CubeLevels[b]};
    const int average = (c.r + c.g + c.b) / 3;
    // Grey ramp step k has level 8 + 10k, with k from 0 to 23; the +5 rounds to the nearest step,
    // e.g. average 100 gives (100 - 8 + 5) / 10 = 9, level 98.
    int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 8 + 5) / 10;
    if (grey > 23) grey = 23;
    const uint8_t greyLevel = static_cast<uint8_t>(8 + 10 * grey);
    const vga::Rgb greyColour{greyLevel, greyLevel, greyLevel};
    // The grey wins only when strictly closer, e.g. (100, 100, 100): the cube gives (95, 95, 95)
    // at distance 75, grey 98 is at 12, so the result is 232 + 9 = 241.
    if (Distance(c, greyColour) < Distance(c, cube)) return static_cast<uint8_t>(232 + grey);
    // Cube index 16 + 36r + 6g + b, e.g. r = g = b = 1 gives 59.
    return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}

vga::Rgb IndexedColour(ColourDepth depth, uint8_t n) {
    // n & 15 wraps any index above 15 onto the 16 entries.
    if (depth == ColourDepth::AnsiBbs) return BbsColours[n & 15];
    // At Xterm256, indices 0..15 are still the xterm's ANSI colours.
    if (depth != ColourDepth::Xterm256 || n < 16) return AnsiColours[n & 15];
    if (n >= 232) {
        const uint8_t level = static_cast<uint8_t>(8 + 10 * (n - 232));
        return vga::Rgb{level, level, level};
    }
    const int cube = n - 16;
    // Splits the cube offset into its digits in base 6, e.g. n = 59: offset 43, 43 / 36 = 1, 43 /
    // 6 % 6 = 1, 43 % 6 = 1, so (95, 95, 95).
    return vga::Rgb{CubeLevels[cube / 36], CubeLevels[cube / 6 % 6], CubeLevels[cube % 6]};
}

// The first entry wins a tie; count limits the search to the first 8 or all 16.
uint8_t NearestAnsi(vga::Rgb c, int count, ColourDepth depth) {
    const vga::Rgb* colours = depth == ColourDepth::AnsiBbs ? BbsColours : AnsiColours;
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (Distance(c, colours[i]) < Distance(c, colours[best])) best = i;
    return static_cast<uint8_t>(best);
}

void AppendColourCode(std::string& out, bool background, uint32_t code, ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Truecolor:
        // The masks below drop bit 24 of the 0x1RRGGBB code.
        out += background ? "48;2;" : "38;2;";
        AppendDecimal(out, code >> 16 & 255);
        out += ';';
        AppendDecimal(out, code >> 8 & 255);
        out += ';';
        AppendDecimal(out, code & 255);
        return;
    case ColourDepth::Xterm256:
        out += background ? "48;5;" : "38;5;";
        AppendDecimal(out, code);
        return;
    case ColourDepth::AnsiBbs:
        // A bright foreground (8..15) becomes bold plus its dark code, e.g. 12 gives "1;34"; a
        // background always takes 40 + code % 8.
        if (!background && code % 16 >= 8) out += "1;";
        AppendDecimal(out, (background ? 40u : 30u) + code % 8);
        return;
    // Ansi8, Ansi16 and None: 0..7 map to 30..37 or 40..47, 8..15 to 90..97 or 100..107, e.g.
    // background 9 gives 101.
    default: AppendDecimal(out, (code < 8 ? (background ? 40u : 30u) : (background ? 100u : 90u)) + code % 8); return;
    }
}

void AppendColourParameters(std::string& out, bool background, vga::Rgb c, ColourDepth depth) {
    uint32_t code = 0;
    switch (depth) {
    case ColourDepth::Truecolor:
        // Bit 24 marks the code as a 24-bit colour.
        code = 0x1000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
        break;
    case ColourDepth::Xterm256: code = NearestXterm256(c); break;
    case ColourDepth::Ansi8: code = NearestAnsi(c, 8); break;
    case ColourDepth::Ansi16: code = NearestAnsi(c, 16); break;
    case ColourDepth::AnsiBbs:
        // a background has only the dark eight
        code = NearestAnsi(c, background ? 8 : 16, depth);
        break;
    // None appends nothing at all.
    case ColourDepth::None: return;
    }
    AppendColourCode(out, background, code, depth);
}

}  // namespace parts
