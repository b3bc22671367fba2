// What a kind of terminal can do, from its terminfo entry (TERM) and
// COLORTERM: cursor addressing, how many colours, and the sequences for
// the alternate screen and the cursor that the entry offers. The show is
// drawn with ECMA-48 cursor moves and SGR colours, or in the terminal's
// own pixels; a terminal needs cursor addressing, and colours unless it
// draws pixels.
#pragma once

#include <string>

#include "platform/parts/palette.h"

namespace terminal {

struct Capabilities {
    bool described = false;         // terminfo has an entry for the type
    bool cursorAddressing = false;  // cup
    // colors, and 24-bit where the entry has RGB or tmux's Tc, or where
    // COLORTERM is truecolor or 24bit
    parts::ColourDepth colours = parts::ColourDepth::None;
    // each empty when the entry does not offer it
    std::string enterAlternate, leaveAlternate;  // smcup, rmcup
    std::string hideCursor, showCursor;          // civis, cnorm
    std::string clearScreen;                     // clear
};

// The capabilities of terminal type term (null or empty: none known) with
// colorterm, COLORTERM's value (null: unset).
Capabilities ReadCapabilities(const char* term, const char* colorterm);

// A terminal that can show the show only in its own pixels (sixel, kitty
// graphics...), which need no colours of terminfo's: described, with
// cursor addressing, without colours.
bool PixelsOnly(const Capabilities& capabilities);

// Empty when such a terminal can show the show with its colours; else one
// line (ending in a line feed) saying why not and what to do instead
// (display: a display was there, but the terminal was asked for, or the
// window refused).
std::string Refusal(const Capabilities& capabilities, const char* term, bool display = false);

}  // namespace terminal
