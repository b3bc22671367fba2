// Facts of the PC's VGA that every host models the same way: the default
// colours of the text mode, how text colours reach the colour table, the
// 6-bit to 8-bit colour scale, the colour table itself and the 80 x 25 text
// screen with its cursor.
#pragma once

#include <stdint.h>

namespace vga {

constexpr uint8_t TextColumns = 80;
constexpr uint8_t TextRows = 25;
constexpr uint8_t DefaultAttribute = 0x07;  // light grey on black

// 0..63 -> 0..255, linear, 63 is full.
constexpr uint8_t Scale6To8(uint8_t v) { return static_cast<uint8_t>((v * 255u + 31u) / 63u); }

// The colour table entry that text colour 0..15 shows in the text mode
// (the attribute controller's default palette registers).
constexpr uint8_t TextColourEntry(uint8_t colour) {
    constexpr uint8_t entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    return entries[colour & 15];
}

// Default colour table entry i (0..63) of the text mode: bit 0/1/2 add 42
// to blue/green/red, bit 3/4/5 add 21. Entry 7 is (42, 42, 42), 63 white.
// Entries 64..255 are black. The graphics mode's default table starts with
// the same 16 text colours.
inline void DefaultTextColour(uint8_t i, uint8_t rgb[3]) {
    if (i >= 64) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    rgb[1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    rgb[2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
}

// The DAC after a mode set: the text mode's default colours in entries
// 0..63, black above.
inline void LoadDefaultDac(uint8_t dac[256][3]) {
    for (int i = 0; i < 256; ++i) DefaultTextColour(static_cast<uint8_t>(i), dac[i]);
}

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The DAC's 256 entries: the 6-bit components as written and the same
// scaled to 8 bits, kept together by Set.
struct Palette {
    uint8_t dac[256][3] = {};  // 6-bit components as written
    Rgb rgb[256] = {};         // the same, scaled to 8 bits

    void Set(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
        dac[index][0] = red;
        dac[index][1] = green;
        dac[index][2] = blue;
        rgb[index] = Rgb{Scale6To8(red), Scale6To8(green), Scale6To8(blue)};
    }
    // Every entry from a DAC's 6-bit components.
    void Load(const uint8_t from[256][3]) {
        for (int i = 0; i < 256; ++i) Set(static_cast<uint8_t>(i), from[i][0], from[i][1], from[i][2]);
    }
    // The table after a mode set (LoadDefaultDac).
    void SetDefaults() {
        uint8_t defaults[256][3];
        LoadDefaultDac(defaults);
        Load(defaults);
    }
};

// The text screen: characters and attribute bytes of 80 x 25 cells, and the
// cursor that standard output writes at, as the BIOS teletype output moves
// it (CR to column 0, LF one row down, scrolling at the bottom; a character
// in the last column wraps to the next row). A written character keeps its
// cell's attribute.
struct TextScreen {
    uint8_t characters[TextRows][TextColumns];
    uint8_t attributes[TextRows][TextColumns];
    uint8_t cursorColumn;
    uint8_t cursorRow;

    void Clear() {
        for (uint8_t r = 0; r < TextRows; ++r)
            for (uint8_t c = 0; c < TextColumns; ++c) {
                characters[r][c] = ' ';
                attributes[r][c] = DefaultAttribute;
            }
        cursorColumn = 0;
        cursorRow = 0;
    }

    void LineFeed() {
        if (cursorRow + 1 < TextRows) {
            ++cursorRow;
            return;
        }
        for (uint8_t r = 1; r < TextRows; ++r)
            for (uint8_t c = 0; c < TextColumns; ++c) {
                characters[r - 1][c] = characters[r][c];
                attributes[r - 1][c] = attributes[r][c];
            }
        for (uint8_t c = 0; c < TextColumns; ++c) {
            characters[TextRows - 1][c] = ' ';
            attributes[TextRows - 1][c] = DefaultAttribute;
        }
    }

    void Put(char ch) {
        if (ch == '\r') {
            cursorColumn = 0;
        } else if (ch == '\n') {
            LineFeed();
        } else {
            characters[cursorRow][cursorColumn] = static_cast<uint8_t>(ch);
            if (++cursorColumn == TextColumns) {
                cursorColumn = 0;
                LineFeed();
            }
        }
    }
};

}  // namespace vga
