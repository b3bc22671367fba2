// The 320 x 200 picture as terminal cells: each cell is an upper half
// block whose foreground is the upper pixel and whose background is the
// lower one. The picture keeps the PC's 4:3 shape on the terminal's cells,
// takes at most the 320 x 100 cells that it has, and is centred; each cell pixel is the average colour of the picture
// pixels it covers. Only cells that changed since the last frame are sent,
// all of a frame in one piece wrapped in synchronized output.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/frame.h"
#include "platform/common/palette.h"

namespace terminal {

// The picture's place in cells.
struct CellFit {
    int left, top;      // first column and row, from 0
    int width, height;  // in cells; the picture has width x (2 x height) pixels
};
// columns x rows cells of cellWidth x cellHeight screen pixels (0 when the
// terminal does not say: cells twice as tall as wide).
CellFit FitCells(int columns, int rows, int cellWidth, int cellHeight);

class HalfBlocks {
public:
    void Resize(const CellFit& fit);
    // The next frame sends every cell after clearing the screen.
    void Invalidate() { full_ = true; }
    // Appends the bytes that bring the terminal to this picture; nothing
    // when no cell changed.
    void Render(const uint8_t* frame, const host::Palette& palette, host::ColourDepth colours, std::string& out);
    const CellFit& fit() const { return fit_; }

private:
    CellFit fit_{0, 0, 0, 0};
    std::vector<uint16_t> columnStart_;  // picture column of each cell column, and one past
    std::vector<uint16_t> rowStart_;     // picture row of each pixel row, and one past
    std::vector<uint32_t> cells_;        // upper, lower colour code of every cell as last sent
    std::vector<host::Rgb> pixels_;      // this frame's cell pixels
    bool full_ = true;
};

}  // namespace terminal
