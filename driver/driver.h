// The demo driver: the program's sequence from start to end, the frame
// cycle and its animation state, the banner and the scene of five notes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/board.h"
#include "engine/engine.h"

// The rows the frame cycle draws into: the notes are clipped to them and
// the banner lies within them, so the rows above and below stay 0 in every
// frame (a host may leave them out of clearing and presenting).
constexpr uint16_t DrawnTop = 16, DrawnBottom = 183;

// The animation state that lives from frame to frame.
struct DriverState {
    int16_t angleY;      // turn of the row about the vertical axis, 0..AngleMask
    uint8_t wavePhase;   // position of the depth wave in WaveTable, wraps at 256
    uint8_t frameStep;   // this frame's step
    int16_t textNumber;  // banner text on show, 1 or 2
    uint8_t textTimer;   // frame steps since the banner last switched
    uint8_t textStartX;  // pen start of the banner text on show (TextStartOnShow)
};
extern DriverState driverState;

// 128 * sin(i * pi / 64), rounded; built by StartUp.
extern int16_t WaveTable[512];

// The one off-screen picture, from StartUp to ShutDown.
extern uint8_t* FrameBuffer;

// 8 rows of FontStripWidth bytes: glyphs 1..40 side by side, 8 columns
// each, one byte per font pixel, nonzero = ink. Glyph g, column u, row v is
// bytes[v * FontStripWidth + (g - 1) * 8 + u].
constexpr uint16_t FontGlyphs = 40;
constexpr uint16_t FontStripWidth = FontGlyphs * 8;
struct FontStrip {
    uint8_t bytes[8 * FontStripWidth];
};
extern const FontStrip FontBitmap;

// The banner's two texts (BannerOnShow) are the board's: see board.h.

// The program entry: StartUp, RunFrames, ShutDown, ShowFarewell, then exit
// code 0. Each host's main returns what this returns.
int RunProgram();

void StartUp();
void RunFrames();
void ShutDown();
void ShowFarewell();

// Composes the five notes into FrameBuffer from angleY and wavePhase.
void DrawNotes();
// Puts a note's 72 face records, laid out as DrawNotes lays them out (face
// f at position f - 1 with its depth), in the order SortDepthRecords gives
// them. turn is the note's turn about Y (0..1023), on which alone those
// depths depend: a hint for the builds that remember the order per turn.
// A build binds one of the three face orders below to it
// (driver/face_order_use_*.cpp).
void SortNoteFaces(DepthRecord* records, uint16_t turn);
// Sorted every frame (driver/face_order.cpp): the build-time tools.
void FaceOrderSort(DepthRecord* records, uint16_t turn);
// Remembered per turn with its depths, given again for the very same
// depths (driver/face_order_remembered.cpp): the hosted builds.
void FaceOrderRemember(DepthRecord* records, uint16_t turn);
// Remembered per turn in little memory, given again for depths that
// compare alike (driver/face_order_ranked.cpp): the DOS build.
void FaceOrderRememberRanked(DepthRecord* records, uint16_t turn);
// Advances the banner timer, switches the text when due, draws it.
void DrawBanner(uint8_t frameStep);
// Draws one glyph in colour 255 with its top-left pixel at (x + 1, y + 1).
void DrawGlyph(uint16_t glyph, uint16_t x, uint16_t y, uint16_t scaleX, uint16_t scaleY);

// Every variable of the program back to its load-time zero, for hosts that
// run the program more than once in one process (tests, the render tool).
void ClearProgramState();
