// The 320 x 200 picture as terminal cells. The picture keeps the PC's 4:3
// shape on the terminal's cells, takes at most the 320 x 100 cells that it
// has, and is centred. Only cells that changed since the last frame are
// sent, all of a frame in one piece wrapped in synchronized output.
//
// With 24-bit colour each cell is an upper half block whose foreground is
// the upper pixel and whose background is the lower one, each the average
// colour of the picture pixels it covers. With fewer colours (the xterm
// 256-colour palette, the 16 or the 8 ANSI colours) a cell is finer: 2 x 2
// quadrants (or 2 x 3 sextants, or the two halves where the font has no
// quadrants), each dithered with a fixed ordered pattern, which holds still
// from frame to frame, to the mix of two of the terminal's colours that
// comes nearest; the cell then shows the two colours that serve its parts
// best. Colours close to grey mix only greys, so white stays white.
//
// Portable C++ without I/O: the program's terminal and a caller's (on
// Linux and in a Windows door) draw with it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/frame.h"
#include "platform/parts/palette.h"

namespace terminal {

// The picture's place in cells.
struct CellFit {
    int left, top;      // first column and row, from 0
    int width, height;  // in cells; the picture has width x (2 x height) pixels
};
// columns x rows cells of cellWidth x cellHeight screen pixels (0 when the
// terminal does not say: cells twice as tall as wide).
CellFit FitCells(int columns, int rows, int cellWidth, int cellHeight);

// The shapes a cell is drawn with when the terminal has fewer than 24-bit
// colours.
enum class SymbolSet : uint8_t {
    Halves,     // U+2580 upper half block: every font has it
    Quadrants,  // U+2596..U+259F and the halves: most fonts
    Sextants,   // U+1FB00..U+1FB3B: only some terminals draw them
    // a BBS terminal's CP437 bytes 0xDF, 0xDC, 0xDB, 0xDD and 0xDE (the
    // halves, the whole) in its 16 colours (parts::ColourDepth::AnsiBbs),
    // parts 2 x 2, without synchronized output
    Cp437,
    // the same five blocks and the same 16 colours for a terminal of the
    // xterm family, in UTF-8 (U+2580, U+2584, U+2588, U+258C, U+2590) with
    // bright foregrounds as SGR 90-97: the cheapest picture such a terminal
    // draws, for a caller whose link is slow
    BbsBlocks,
};

// The set for terminal type term (null: unset) and the request, the value
// of QUAVERS_SYMBOLS (null: unset; "halves", "quadrants" or "sextants"; any
// other value is ignored). Quadrants unless asked, but halves on the Linux
// console, whose fonts lack quadrants.
SymbolSet ChooseSymbols(const char* term, const char* request);

using parts::IndexedColour;

class SymbolPicture {
public:
    void SetSymbols(SymbolSet symbols) {
        symbols_ = symbols;
        full_ = true;
    }
    void Resize(const CellFit& fit);
    // The next frame sends every cell after clearing the screen.
    void Invalidate() { full_ = true; }
    // Appends the bytes that bring the terminal to this picture; nothing
    // when no cell changed.
    void Render(const uint8_t* frame, const vga::Palette& palette, parts::ColourDepth colours, std::string& out);
    const CellFit& fit() const { return fit_; }

private:
    // Two colours of the palette and how much of the second to mix in,
    // in 64ths; 0: not worked out yet.
    uint32_t Mix(vga::Rgb c);
    void Layout(int across, int down);

    SymbolSet symbols_ = SymbolSet::Quadrants;
    CellFit fit_{0, 0, 0, 0};
    int across_ = 0, down_ = 0;  // parts of a cell as laid out
    parts::ColourDepth mixDepth_ = parts::ColourDepth::None;
    std::vector<uint16_t> columnStart_;  // picture column of each part column, and one past
    std::vector<uint16_t> rowStart_;     // picture row of each part row, and one past
    std::vector<uint32_t> cells_;        // shape, foreground and background of every cell as last sent
    std::vector<vga::Rgb> pixels_;       // this frame's part colours
    std::vector<uint32_t> mixes_;        // Mix() of each colour, 5 bits a channel
    vga::Rgb colourOf_[256] = {};        // the palette at mixDepth_
    bool full_ = true;
};

}  // namespace terminal
