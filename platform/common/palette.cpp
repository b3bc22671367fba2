/*
 * Decides how a terminal is told a colour. DepthFor picks a depth from terminfo's colour count and
 * COLORTERM, and ColourCode gives a comparable number at that depth. AppendColourParameters writes
 * the SGR parameters. Below 24-bit, a colour becomes its nearest entry by squared RGB distance: in
 * the xterm 256 palette's cube or grey ramp, or among the first 8 or 16 of xterm's default ANSI
 * colours.
 */
#include "platform/common/palette.h"

#include <stdlib.h>
#include <string.h>

namespace host {

bool TruecolorAnnounced() {
    const char* value = getenv("COLORTERM");
    return value && (strcmp(value, "truecolor") == 0 || strcmp(value, "24bit") == 0);
}

ColourDepth DepthFor(int colours, const char* colorterm) {
    // Fewer than 8 colours, including -1, shows no colour even when COLORTERM announces truecolor.
    if (colours < 8) return ColourDepth::None;
    if (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0))
        return ColourDepth::Truecolor;
    if (colours >= (1 << 24)) return ColourDepth::Truecolor;
    if (colours >= 256) return ColourDepth::Xterm256;
    if (colours >= 16) return ColourDepth::Ansi16;
    return ColourDepth::Ansi8;
}

namespace {
// the xterm's default ANSI colours
constexpr Rgb AnsiColours[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Gives the index 0..5 of the nearest cube level; ties keep the lower level, since only a strictly
// smaller distance replaces best (115 → 1).
uint8_t NearestCubeLevel(uint8_t v) {
    uint8_t best = 0;
    for (uint8_t i = 1; i < 6; ++i) {
        const int d = abs(static_cast<int>(CubeLevels[i]) - v);
        const int bestD = abs(static_cast<int>(CubeLevels[best]) - v);
        if (d < bestD) best = i;
    }
    return best;
}

int Distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

uint8_t NearestXterm256(Rgb c) {
    const uint8_t r = NearestCubeLevel(c.r), g = NearestCubeLevel(c.g), b = NearestCubeLevel(c.b);
    const Rgb cube{CubeLevels[r], CubeLevels[g], CubeLevels[b]};
    const int average = (c.r + c.g + c.b) / 3;
    // Grey ramp levels are 8 + 10k for k 0..23, rounded to the nearest; average 100 gives 97 / 10
    // = 9, level 98.
    int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 8 + 5) / 10;
    if (grey > 23) grey = 23;
    const uint8_t greyLevel = static_cast<uint8_t>(8 + 10 * grey);
    const Rgb greyColour{greyLevel, greyLevel, greyLevel};
    // Ties go to the cube. For example, (128,128,128): the cube's 135s are 147 away, grey 12's
    // 128s are 0 away, giving 244.
    if (Distance(c, greyColour) < Distance(c, cube)) return static_cast<uint8_t>(232 + grey);
    return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}

uint8_t NearestAnsi(Rgb c, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (Distance(c, AnsiColours[i]) < Distance(c, AnsiColours[best])) best = i;
    return static_cast<uint8_t>(best);
}

uint32_t ColourCode(Rgb c, ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Truecolor:
        // Bit 24 keeps even black's code apart from None's 0.
        return 0x1000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
    case ColourDepth::Xterm256: return NearestXterm256(c);
    case ColourDepth::Ansi16: return NearestAnsi(c, 16);
    case ColourDepth::Ansi8: return NearestAnsi(c, 8);
    case ColourDepth::None: break;
    }
    return 0;
}

void AppendColourParameters(std::string& out, bool background, Rgb c, ColourDepth depth) {
    if (depth == ColourDepth::Ansi8 || depth == ColourDepth::Ansi16) {
        const unsigned index = NearestAnsi(c, depth == ColourDepth::Ansi8 ? 8 : 16);
        // Indices 8..15 are the bright colours at 90/100: index 9 gives 91 as foreground and 101
        // as background.
        AppendDecimal(out, (index < 8 ? (background ? 40u : 30u) : (background ? 100u : 90u)) + index % 8);
        return;
    }
    out += background ? "48;" : "38;";
    if (depth == ColourDepth::Truecolor) {
        out += "2;";
        AppendDecimal(out, c.r);
        out += ';';
        AppendDecimal(out, c.g);
        out += ';';
        AppendDecimal(out, c.b);
    } else {
        out += "5;";
        AppendDecimal(out, NearestXterm256(c));
    }
}

}  // namespace host
