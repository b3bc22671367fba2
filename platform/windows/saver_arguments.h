// The command line Windows gives a screen saver (quavers.scr):
//   /s          full screen, until a key, a click or a mouse move
//   /p HWND     a preview inside window HWND (the display settings'), until
//               that window goes; /p:HWND too
//   /c          the settings dialog (/c:HWND: owned by that window); also
//               what no arguments at all mean
// The letter in either case, after / or -; HWND in decimal (as Windows
// writes it) or hexadecimal after 0x.
#pragma once

#include <stdint.h>

#include <string>

namespace windows {

struct SaverRequest {
    enum class Mode { FullScreen, Preview, Configure };
    Mode mode = Mode::Configure;
    uintptr_t window = 0;  // Preview: the parent; Configure: the owner (0: none)
};

// Reads the arguments after the program's name; false with error set (one
// line naming what was wrong, without a line end) for anything else.
bool ParseSaverArguments(int count, const char* const* arguments, SaverRequest& out, std::string& error);

}  // namespace windows
