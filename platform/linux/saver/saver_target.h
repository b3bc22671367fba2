// Where a screen-saver run of quavers draws: the window a screen-saver
// daemon names (XSCREENSAVER_WINDOW), an explicit one (--window-id ID) or
// the root window (--root with no window named).
#pragma once

#include <stdint.h>

#include <string>

namespace saver {

struct Target {
    enum class Kind {
        None,    // not a screen-saver run: the ordinary show
        Root,    // the screen's root window
        Window,  // the window with the id below
    };
    Kind kind = Kind::None;
    uint32_t window = 0;
    // What named the window, for messages: "--window-id" or
    // "XSCREENSAVER_WINDOW".
    std::string source;

    bool active() const { return kind != Kind::None; }
};

// A window id as X writes them: hexadecimal after 0x (or 0X), else
// decimal; digits only, nonzero, at most 32 bits. False for anything else.
bool ParseWindowId(const char* text, uint32_t& id);

// The target of a run given --root (root), --window-id's value (null when
// not given) and the XSCREENSAVER_WINDOW variable (null when unset):
// --window-id first, then the variable when it is set and not empty (the
// daemon sets it for the programs it runs, with or without --root), then
// the root window when --root is given, else no screen-saver run. False,
// with the line to show in error, when the value used is not a window id.
bool ResolveTarget(bool root, const char* windowId, const char* environment, Target& out, std::string& error);

}  // namespace saver
