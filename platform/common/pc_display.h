// The PC's display as the show drives it, modelled once for every host that
// keeps it in memory (the headless machine, the web page, the threaded
// runtime): the video mode, the 256 DAC entries, the graphics mode's
// display memory and the 80 x 25 text screen, and what the display
// operations of platform/display.h do to them.
#pragma once

#include <stdint.h>
#include <string.h>

#include "engine/frame.h"
#include "platform/common/vga.h"

namespace vga {

constexpr uint8_t GraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t TextMode = 3;         // 80 x 25 text

// The DAC after a mode set: the text mode's default colours in entries
// 0..63, black above.
inline void LoadDefaultDac(uint8_t dac[256][3]) {
    for (int i = 0; i < 256; ++i) DefaultTextColour(static_cast<uint8_t>(i), dac[i]);
}

struct Display {
    uint8_t videoMode = TextMode;
    uint8_t palette[256][3] = {};      // the DAC, 6-bit components
    uint8_t display[FrameBytes] = {};  // graphics mode display memory
    TextScreen text{};

    // As the program finds it: the text mode with its colours, a blank
    // screen, black display memory.
    void PowerOn() { SetMode(TextMode); }
    // A mode set: display memory black, the DAC at its defaults, the text
    // screen blank with the cursor top left.
    void SetMode(uint8_t mode) {
        videoMode = mode;
        memset(display, 0, sizeof display);
        LoadDefaultDac(palette);
        text.Clear();
    }
    void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
        palette[index][0] = red;
        palette[index][1] = green;
        palette[index][2] = blue;
    }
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

}  // namespace vga
