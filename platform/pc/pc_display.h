// The PC's display as the show drives it, modelled once for every host that
// keeps it in memory (the emulated PC of pc.h, on which the headless
// machine, the web page and the threaded runtime run the show): the video
// mode, the 256 DAC entries (with their 8-bit colours), the graphics mode's
// display memory and the 80 x 25 text screen, and what the display
// operations of platform/display.h do to them.
#pragma once

#include <stdint.h>
#include <string.h>

#include "engine/frame.h"
#include "platform/display.h"
#include "platform/parts/vga.h"

namespace pc {

struct Display {
    uint8_t videoMode = TextMode;
    vga::Palette palette;              // the DAC: 6-bit components, 8-bit colours
    uint8_t display[FrameBytes] = {};  // graphics mode display memory
    vga::TextScreen text{};

    // As the program finds it: the text mode with its colours, a blank
    // screen, black display memory.
    void PowerOn() { SetMode(TextMode); }
    // A mode set: display memory black, the DAC at its defaults, the text
    // screen blank with the cursor top left.
    void SetMode(uint8_t mode) {
        videoMode = mode;
        memset(display, 0, sizeof display);
        palette.SetDefaults();
        text.Clear();
    }
    void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) { palette.Set(index, red, green, blue); }
    // The frame becomes the display memory.
    void Present(const uint8_t* frame) { memcpy(display, frame, sizeof display); }
    // The characters of line, then CR LF, at the text cursor, each keeping
    // its cell's attribute; in the text mode only (the graphics mode shows
    // no text).
    void WriteLine(const char* line) {
        if (videoMode != TextMode) return;
        for (const char* p = line; *p; ++p) text.Put(*p);
        text.Put('\r');
        text.Put('\n');
    }
    void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) { text.attributes[row][column] = attribute; }
};

}  // namespace pc
