// The colour table as the hosts show it (vga::Palette: the 6-bit DAC
// components the program wrote and, from the one conversion
// vga::Scale6To8, the 24-bit colours that the window and the terminal draw
// with). Also the ways a terminal is told a colour, by what it can show: 24-bit SGR, or the
// nearest colour of the xterm 256-colour palette, of the 16 ANSI colours
// or of the first 8 of them.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/parts/vga.h"

namespace parts {

// Appends value in decimal, without leading zeros: the numbers of the
// terminals' escape sequences (colours, cursor positions, sixel repeats).
inline void AppendDecimal(std::string& out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// The colours a terminal can show. AnsiBbs: the 16 colours of a BBS
// terminal (CP437, the PC's text colours), only SGR 30-37 and 40-47, the
// bright foregrounds through bold, the eight dark backgrounds.
enum class ColourDepth : uint8_t { None, Ansi8, Ansi16, Xterm256, Truecolor, AnsiBbs };

// The xterm 256-colour palette's cube levels.
inline constexpr uint8_t XtermCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The colour of index n of the terminal's palette at depth: the xterm's 6 x
// 6 x 6 cube and grey ramp (Xterm256), the xterm's default ANSI colours
// (Ansi16, Ansi8) or the PC's text colours in ANSI order (AnsiBbs).
vga::Rgb IndexedColour(ColourDepth depth, uint8_t n);

// The colour depth a terminal offers from its terminfo colour count (-1:
// none) and COLORTERM's value (null: unset): truecolor or 24bit announce
// 24-bit colour on any colour terminal.
ColourDepth DepthFor(int colours, const char* colorterm);

// Index 16..255 of the xterm 256-colour palette nearest to c: the 6 x 6 x 6
// cube or the grey ramp, whichever is closer.
uint8_t NearestXterm256(vga::Rgb c);

// Index 0..count-1 (count 8 or 16) of the ANSI colour nearest to c, in the
// colours of depth (the xterm's default colours unless AnsiBbs).
uint8_t NearestAnsi(vga::Rgb c, int count, ColourDepth depth = ColourDepth::Ansi16);

// Appends the SGR parameters (no CSI, no final 'm') that select colour
// code as the foreground or background. code is a 24-bit colour 0x1RRGGBB
// at Truecolor ("38;2;R;G;B"), else an index of the terminal's palette:
// "38;5;N" (Xterm256), "3N" or "9N" (Ansi16, Ansi8), "3N" or "1;3N"
// (AnsiBbs: the caller has reset the attributes first, as bold stays on);
// 48, 4N and 10N for background (AnsiBbs: 4N of the index's dark half).
void AppendColourCode(std::string& out, bool background, uint32_t code, ColourDepth depth);

// The same for the colour of the terminal's that comes nearest to c.
// depth is not None.
void AppendColourParameters(std::string& out, bool background, vga::Rgb c, ColourDepth depth);

}  // namespace parts
