/*
 * Turns the 320 x 200 palette-indexed frame into terminal text. FitCells picks the picture's place
 * and size in cells. Resize builds, from that place, the tables that map each cell column and
 * pixel row to a span of the picture. It also builds the buffers of what was last sent, and must
 * come before Render draws anything. Render averages each cell pixel and compares the colour codes
 * with those last sent. It then appends only the moves, colour changes and characters that differ,
 * or nothing at all when no cell changed.
 */
#include "platform/linux/terminal/half_blocks.h"

namespace terminal {

CellFit FitCells(int columns, int rows, int cellWidth, int cellHeight) {
    // An unknown cell size counts as 1 x 2, so the 4:3 sums below still make sense.
    if (cellWidth <= 0 || cellHeight <= 0) {
        cellWidth = 1;
        cellHeight = 2;
    }
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    // the picture has 320 x 100 half-block cells: it is fitted into at
    // most that many, then centred on the whole terminal
    const int usableColumns = columns < FrameWidth ? columns : FrameWidth;
    const int usableRows = rows < 100 ? rows : 100;
    // width * cellWidth : height * cellHeight = 4 : 3
    int64_t width = static_cast<int64_t>(usableRows) * 4 * cellHeight / (3 * static_cast<int64_t>(cellWidth));
    if (width > usableColumns) width = usableColumns;
    if (width < 1) width = 1;
    // Rounds height = width * 3 * cellWidth / (4 * cellHeight) to the nearest cell. For the 133
    // columns above, (798 + 8) / 16 = 50.
    int64_t height = (width * 3 * cellWidth * 2 + 4 * cellHeight) / (8 * static_cast<int64_t>(cellHeight));
    if (height > usableRows) height = usableRows;
    if (height < 1) height = 1;
    return CellFit{static_cast<int>((columns - width) / 2), static_cast<int>((rows - height) / 2),
                   static_cast<int>(width), static_cast<int>(height)};
}

void HalfBlocks::Resize(const CellFit& fit) {
    fit_ = fit;
    columnStart_.resize(static_cast<size_t>(fit.width) + 1);
    for (int i = 0; i <= fit.width; ++i)
        columnStart_[static_cast<size_t>(i)] = static_cast<uint16_t>(i * FrameWidth / fit.width);
    const int pixelRows = 2 * fit.height;
    rowStart_.resize(static_cast<size_t>(pixelRows) + 1);
    for (int j = 0; j <= pixelRows; ++j)
        rowStart_[static_cast<size_t>(j)] = static_cast<uint16_t>(j * FrameHeight / pixelRows);
    // Two colour codes per cell (upper and lower), zeroed; full_ makes the next Render send every
    // cell anyway.
    cells_.assign(static_cast<size_t>(fit.width) * static_cast<size_t>(fit.height) * 2, 0);
    pixels_.assign(static_cast<size_t>(fit.width) * static_cast<size_t>(pixelRows), host::Rgb{0, 0, 0});
    full_ = true;
}

namespace {

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

void HalfBlocks::Render(const uint8_t* frame, const host::Palette& palette, host::ColourDepth colours,
                        std::string& out) {
    // Nothing is drawn before Resize has given the picture a size.
    if (fit_.width <= 0) return;
    const int pixelRows = 2 * fit_.height;
    // the average colour of the picture pixels under each cell pixel
    for (int j = 0; j < pixelRows; ++j) {
        const int y0 = rowStart_[static_cast<size_t>(j)];
        int y1 = rowStart_[static_cast<size_t>(j) + 1];
        // A span that came out empty still takes one picture row, so count below is never 0.
        if (y1 <= y0) y1 = y0 + 1;
        for (int i = 0; i < fit_.width; ++i) {
            const int x0 = columnStart_[static_cast<size_t>(i)];
            int x1 = columnStart_[static_cast<size_t>(i) + 1];
            if (x1 <= x0) x1 = x0 + 1;
            uint32_t r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const host::Rgb c = palette.rgb[frame[y * FrameWidth + x]];
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            pixels_[static_cast<size_t>(j) * static_cast<size_t>(fit_.width) + static_cast<size_t>(i)] =
                host::Rgb{static_cast<uint8_t>((r + count / 2) / count), static_cast<uint8_t>((g + count / 2) / count),
                          static_cast<uint8_t>((b + count / 2) / count)};
        }
    }
    const size_t start = out.size();
    out += "\x1b[?2026h";
    if (full_) out += "\x1b[0m\x1b[2J";
    const size_t header = out.size();
    // The colours in force are unknown, so the first cell written always sets the colours it
    // needs.
    uint32_t fg = UINT32_MAX, bg = UINT32_MAX;  // colours in force, unknown
    int cursorRow = -1, cursorColumn = -1;
    for (int row = 0; row < fit_.height; ++row)
        for (int column = 0; column < fit_.width; ++column) {
            const size_t w = static_cast<size_t>(fit_.width);
            const host::Rgb upper = pixels_[static_cast<size_t>(2 * row) * w + static_cast<size_t>(column)];
            const host::Rgb lower = pixels_[static_cast<size_t>(2 * row + 1) * w + static_cast<size_t>(column)];
            const uint32_t upperCode = host::ColourCode(upper, colours), lowerCode = host::ColourCode(lower, colours);
            uint32_t* cell = &cells_[(static_cast<size_t>(row) * w + static_cast<size_t>(column)) * 2];
            // An unchanged cell is skipped, which breaks the run of written cells; the next
            // changed cell then needs an explicit cursor move.
            if (!full_ && cell[0] == upperCode && cell[1] == lowerCode) continue;
            cell[0] = upperCode;
            cell[1] = lowerCode;
            // Each character advances the cursor by one, so cells written one after another on a
            // row need no move.
            if (cursorRow != row || cursorColumn != column) {
                out += "\x1b[";
                AppendNumber(out, fit_.top + row + 1);
                out += ';';
                AppendNumber(out, fit_.left + column + 1);
                out += 'H';
            }
            // A cell whose halves match is a space, needing only the background, so a stale
            // foreground is left as it is.
            const bool plain = upperCode == lowerCode;  // a blank in the background colour
            const bool setFg = !plain && fg != upperCode;
            const bool setBg = bg != lowerCode;
            if (setFg || setBg) {
                out += "\x1b[";
                if (setFg) host::AppendColourParameters(out, false, upper, colours);
                if (setFg && setBg) out += ';';
                if (setBg) host::AppendColourParameters(out, true, lower, colours);
                out += 'm';
                if (setFg) fg = upperCode;
                if (setBg) bg = lowerCode;
            }
            out += plain ? " " : "\xe2\x96\x80";  // U+2580 upper half block
            cursorRow = row;
            cursorColumn = column + 1;
        }
    full_ = false;
    // Only the bare synchronized-output prefix was added (not a full frame's clear), so the whole
    // piece is taken back and the caller gets no bytes.
    if (out.size() == header && out.compare(start, header - start, "\x1b[?2026h") == 0) {
        out.resize(start);  // nothing changed
        return;
    }
    out += "\x1b[0m\x1b[?2026l";
}

}  // namespace terminal
