// What a kind of terminal can do, from its terminfo entry (TERM) and
// COLORTERM: cursor addressing, how many colours, and the sequences for
// the alternate screen and the cursor that the entry offers. The show is
// drawn with ECMA-48 cursor moves and SGR colours; a terminal needs cursor
// addressing and colours to show it.
#pragma once

#include <string>

#include "platform/common/palette.h"

namespace terminal {

struct Capabilities {
    bool described = false;         // terminfo has an entry for the type
    bool cursorAddressing = false;  // cup
    // colors, and 24-bit where the entry has RGB or tmux's Tc, or where
    // COLORTERM is truecolor or 24bit
    host::ColourDepth colours = host::ColourDepth::None;
    // each empty when the entry does not offer it
    std::string enterAlternate, leaveAlternate;  // smcup, rmcup
    std::string hideCursor, showCursor;          // civis, cnorm
    std::string clearScreen;                     // clear
};

// The capabilities of terminal type term (null or empty: none known) with
// colorterm, COLORTERM's value (null: unset).
Capabilities ReadCapabilities(const char* term, const char* colorterm);

// Empty when such a terminal can show the show; else one line (ending in
// a line feed) saying why not and what to do instead.
std::string Refusal(const Capabilities& capabilities, const char* term);

}  // namespace terminal
