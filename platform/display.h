// Display services: the only way the show reaches the screen.
//
// Each host (platform/<host>/) supplies these seven operations. None returns
// a value or reports an error, none checks its arguments; all are called
// from the program's one thread.
#pragma once

#include <stdint.h>

// The two video modes the show uses, by their BIOS numbers.
constexpr uint8_t GraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t TextMode = 3;         // 80 x 25 text

// Called by start-up with GraphicsMode (screen black, the palette at the
// mode's defaults) and by shut-down with TextMode (every cell a blank with
// attribute 0x07, cursor at column 0 of row 0, standard text colours back
// in the palette).
void SetVideoMode(uint8_t mode);

// Entry index holds (red, green, blue), 6-bit components, from now on; a
// change shows at once on everything that uses the entry, in either mode.
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Called by the frame cycle right before each present: returns when the
// next vertical retrace begins (never in the middle of one), so at most one
// frame is shown per display refresh, about 70 a second.
void WaitVerticalRetrace();

// Called once per frame: copies all 64000 bytes of frame to the screen.
// The rows outside DrawnTop..DrawnBottom (driver/driver.h) are 0 in every
// frame; a host whose screen is black there since the mode was set may
// leave them out.
void PresentFrame(const uint8_t* frame);

// Sets all 64000 bytes of frame to 0. Called once by start-up and at the
// start of every frame. Nothing writes to the rows outside
// DrawnTop..DrawnBottom, so after the first call a host may clear only
// those rows.
void ClearFrame(uint8_t* frame);

// Farewell only, after the switch to text mode: writes text (NUL-ended,
// possibly empty) and then CR LF to the standard output; on the screen each
// character lands at the text cursor and keeps its cell's attribute.
void WriteTextLine(const char* text);

// Farewell only: sets the attribute byte of one text cell; its character
// stays. column 0..79, row 0..24.
void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute);
