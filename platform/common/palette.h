// The colour table as the hosts show it (vga::Palette: the 6-bit DAC
// components the program wrote and, from the one conversion
// vga::Scale6To8, the 24-bit colours that the window and the terminal draw
// with). Also the ways a terminal is told a colour, by what it can show: 24-bit SGR, or the
// nearest colour of the xterm 256-colour palette, of the 16 ANSI colours
// or of the first 8 of them.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/common/vga.h"

namespace host {

// The colour table's type (vga.h), by its names here.
using Rgb = vga::Rgb;
using Palette = vga::Palette;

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

// The colours a terminal can show.
enum class ColourDepth : uint8_t { None, Ansi8, Ansi16, Xterm256, Truecolor };

// True when the environment announces 24-bit colour (COLORTERM).
bool TruecolorAnnounced();

// The colour depth a terminal offers from its terminfo colour count (-1:
// none) and COLORTERM's value (null: unset): truecolor or 24bit announce
// 24-bit colour on any colour terminal.
ColourDepth DepthFor(int colours, const char* colorterm);

// Index 16..255 of the xterm 256-colour palette nearest to c: the 6 x 6 x 6
// cube or the grey ramp, whichever is closer.
uint8_t NearestXterm256(Rgb c);

// Index 0..count-1 (count 8 or 16) of the ANSI colour nearest to c, in the
// xterm's default colours.
uint8_t NearestAnsi(Rgb c, int count);

// Appends the SGR parameters (no CSI, no final 'm') that select c as the
// foreground or background: "38;2;R;G;B", "38;5;N", "3N" or "9N" (48, 4N
// and 10N for background). depth is not None.
void AppendColourParameters(std::string& out, bool background, Rgb c, ColourDepth depth);

// A number that tells apart the colours of c that depth can show (for
// telling whether a cell changed).
uint32_t ColourCode(Rgb c, ColourDepth depth);

}  // namespace host
