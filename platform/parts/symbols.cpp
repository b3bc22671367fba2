#include "platform/parts/symbols.h"

#include <math.h>
#include <string.h>

#include "platform/parts/picture_fit.h"

namespace terminal {

CellFit FitCells(int columns, int rows, int cellWidth, int cellHeight) {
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
    int64_t width = parts::FourByThreeUnitsWide(static_cast<int64_t>(usableRows) * cellHeight, cellWidth);
    if (width > usableColumns) width = usableColumns;
    if (width < 1) width = 1;
    int64_t height = parts::FourByThreeUnitsTall(width * cellWidth, cellHeight);
    if (height > usableRows) height = usableRows;
    if (height < 1) height = 1;
    return CellFit{static_cast<int>((columns - width) / 2), static_cast<int>((rows - height) / 2),
                   static_cast<int>(width), static_cast<int>(height)};
}

SymbolSet ChooseSymbols(const char* term, const char* request) {
    if (request) {
        if (strcmp(request, "halves") == 0) return SymbolSet::Halves;
        if (strcmp(request, "quadrants") == 0) return SymbolSet::Quadrants;
        if (strcmp(request, "sextants") == 0) return SymbolSet::Sextants;
    }
    // the Linux console's fonts have the half blocks but no quadrants
    if (term && strncmp(term, "linux", 5) == 0) return SymbolSet::Halves;
    return SymbolSet::Quadrants;
}

namespace {

using parts::ColourDepth;
using vga::Rgb;

constexpr const uint8_t (&CubeLevels)[6] = parts::XtermCubeLevels;

// The greys of each palette, darkest first, as indices.
constexpr uint8_t Greys256[] = {16,  232, 233, 234, 235, 236, 237, 238, 239, 240, 59,  241, 242, 243, 244,
                                102, 245, 246, 247, 248, 145, 249, 250, 251, 252, 188, 253, 254, 255, 231};
constexpr uint8_t Greys16[] = {0, 8, 7, 15};  // and AnsiBbs
constexpr uint8_t Greys8[] = {0, 7};

// Colours whose channels lie this close together mix only greys: white
// text stays white instead of breaking into yellow and cyan dots.
constexpr int GreyTolerance = 20;

// The ordered pattern: a part mixes in the second colour where its place's
// threshold is below the share asked for (of 64).
constexpr uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// Two colours that may be mixed: one of them black, grey or white, or the
// two differing in one primary only (green and cyan, not yellow and cyan,
// nor blue and green, whose dots would show a hue that neither has).
bool Neighbours(Rgb a, Rgb b) {
    if ((a.r == a.g && a.g == a.b) || (b.r == b.g && b.g == b.b)) return true;
    return (a.r != b.r) + (a.g != b.g) + (a.b != b.b) <= 1;
}

// Squared distance weighted for the eye: green counts most, blue least.
int Distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Each channel to 5 bits and back, keeping 0 and 255 exact.
int Bucket(uint8_t v) { return (v * 31 + 127) / 255; }
uint8_t FromBucket(int k) { return static_cast<uint8_t>((k * 255 + 15) / 31); }

uint32_t Packed(uint8_t a, uint8_t b, int share) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(share) << 16 | 1u << 24;
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character whose set parts (bit k: part k, left to right, then top
// to bottom) show the foreground.
uint32_t Glyph(int across, int down, uint32_t shape) {
    if (shape == 0) return ' ';
    if (across == 1) return 0x2580;  // the upper half
    if (down == 2) {
        constexpr uint32_t Quadrants[16] = {' ',    0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                                            0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
        return Quadrants[shape & 15];
    }
    // the sextants are numbered by their parts, leaving out the left
    // half, the right half and the whole, which are block elements
    if (shape == 21) return 0x258C;
    if (shape == 42) return 0x2590;
    if (shape == 63) return 0x2588;
    return 0x1FB00 + shape - 1 - (shape > 21) - (shape > 42);
}

// A cell of a BBS terminal: the shape (parts 2 x 2) becomes the nearest
// that the CP437 blocks draw (a half, or the whole), the background one of
// the eight dark colours (bright colours are foregrounds only); returns
// the byte.
uint8_t Cp437Cell(uint32_t& shape, uint32_t& front, uint32_t& back) {
    struct Block {
        uint32_t shape;
        uint8_t byte;
    };
    // bit k: part k (left to right, top to bottom) shows the foreground
    constexpr Block Blocks[] = {{0, ' '}, {3, 0xDF}, {12, 0xDC}, {5, 0xDD}, {10, 0xDE}, {15, 0xDB}};
    const Block* best = &Blocks[0];
    int fewest = 5;
    for (const Block& block : Blocks) {
        const int wrong = __builtin_popcount(block.shape ^ shape);
        if (wrong < fewest) fewest = wrong, best = &block;
    }
    shape = best->shape;
    if (shape == 0) front = back;
    if (shape == 15) back = front;
    if (back >= 8 && front < 8 && shape != 15) {
        // the bright one is drawn as the foreground: the other half
        const uint32_t other = 15u - shape;
        for (const Block& block : Blocks)
            if (block.shape == other) best = &block;
        shape = other;
        const uint32_t was = front;
        front = back;
        back = was;
    }
    if (shape == 0 && back >= 8) {
        // one bright colour: the whole block in it
        shape = 15;
        front = back;
        best = &Blocks[5];
    }
    if (shape == 15) back = 0;
    if (back >= 8) back -= 8;  // two bright colours: the background's dark half
    return best->byte;
}

// The byte of a BBS cell's shape.
uint8_t BbsByte(uint32_t shape) {
    switch (shape) {
    case 3: return 0xDF;
    case 12: return 0xDC;
    case 5: return 0xDD;
    case 10: return 0xDE;
    case 15: return 0xDB;
    default: return ' ';
    }
}

// A BBS block as a BBS terminal takes it (cp437), or in UTF-8.
void AppendBbsByte(std::string& out, uint8_t byte, bool cp437) {
    if (cp437) {
        out += static_cast<char>(byte);
        return;
    }
    switch (byte) {
    case 0xDF: AppendUtf8(out, 0x2580); return;
    case 0xDC: AppendUtf8(out, 0x2584); return;
    case 0xDB: AppendUtf8(out, 0x2588); return;
    case 0xDD: AppendUtf8(out, 0x258C); return;
    case 0xDE: AppendUtf8(out, 0x2590); return;
    default: out += static_cast<char>(byte); return;
    }
}

// A BBS cell as drawn: the byte and the colours it needs (foreground only
// where the byte shows it; AnyColour: the background does not show).
constexpr uint32_t AnyColour = UINT32_MAX - 1;
struct BbsCell {
    uint8_t byte;
    uint32_t fg, bg;
};

// The ways to draw the cell: as it is, and where the colours allow, the
// other way round (the other half, a blank for a whole block and back).
int BbsWays(uint8_t byte, uint32_t front, uint32_t back, BbsCell (&ways)[2]) {
    ways[0] = BbsCell{byte, byte == ' ' ? AnyColour : front, byte == 0xDB ? AnyColour : back};
    switch (byte) {
    case ' ': ways[1] = BbsCell{0xDB, back, AnyColour}; return 2;
    case 0xDB:
        if (front >= 8) return 1;
        ways[1] = BbsCell{' ', AnyColour, front};
        return 2;
    default:
        if (front >= 8) return 1;
        // the halves in pairs: upper and lower, left and right
        ways[1] = BbsCell{static_cast<uint8_t>(byte == 0xDF       ? 0xDC
                                                   : byte == 0xDC ? 0xDF
                                                   : byte == 0xDD ? 0xDE
                                                                  : 0xDD),
                          back, front};
        return 2;
    }
}

// Appends the SGR that brings the colours in force (fg, bg; UINT32_MAX:
// not known) to what cell needs. Bold stays on until a reset: a dark
// foreground after a bright one (or colours not known yet) starts from
// one, which leaves light grey on black.
void AppendBbsColours(std::string& out, const BbsCell& cell, uint32_t& fg, uint32_t& bg, ColourDepth depth) {
    bool setFg = cell.fg != AnyColour && fg != cell.fg;
    bool setBg = cell.bg != AnyColour && bg != cell.bg;
    if (!setFg && !setBg) return;
    out += "\x1b[";
    bool first = true;
    const bool bold = depth == ColourDepth::AnsiBbs;
    if (fg == UINT32_MAX || bg == UINT32_MAX || (bold && setFg && fg >= 8 && cell.fg < 8)) {
        out += '0';
        first = false;
        fg = 7;
        bg = 0;
        setFg = cell.fg != AnyColour && fg != cell.fg;
        setBg = cell.bg != AnyColour && bg != cell.bg;
    }
    if (setFg) {
        if (!first) out += ';';
        parts::AppendColourCode(out, false, cell.fg, depth);
        fg = cell.fg;
        first = false;
    }
    if (setBg) {
        if (!first) out += ';';
        parts::AppendColourCode(out, true, cell.bg, depth);
        bg = cell.bg;
    }
    out += 'm';
}

size_t BbsColourBytes(const BbsCell& cell, uint32_t fg, uint32_t bg, ColourDepth depth) {
    std::string scratch;
    AppendBbsColours(scratch, cell, fg, bg, depth);
    return scratch.size();
}

}  // namespace

uint32_t SymbolPicture::Mix(Rgb c) {
    const int key = Bucket(c.r) << 10 | Bucket(c.g) << 5 | Bucket(c.b);
    uint32_t& known = mixes_[static_cast<size_t>(key)];
    if (known != 0) return known;
    const Rgb at{FromBucket(key >> 10), FromBucket(key >> 5 & 31), FromBucket(key & 31)};
    const ColourDepth depth = mixDepth_;
    const int high = at.r > at.g ? (at.r > at.b ? at.r : at.b) : (at.g > at.b ? at.g : at.b);
    const int low = at.r < at.g ? (at.r < at.b ? at.r : at.b) : (at.g < at.b ? at.g : at.b);
    if (high - low <= GreyTolerance) {
        // between the two greys around its brightness
        const bool sixteen = depth == ColourDepth::Ansi16 || depth == ColourDepth::AnsiBbs;
        const uint8_t* greys = depth == ColourDepth::Xterm256 ? Greys256 : sixteen ? Greys16 : Greys8;
        const size_t count = depth == ColourDepth::Xterm256 ? sizeof Greys256
            : sixteen                                       ? sizeof Greys16
                                                            : sizeof Greys8;
        const int level = (at.r + at.g + at.b + 1) / 3;
        size_t upper = 0;
        while (upper + 1 < count && IndexedColour(depth, greys[upper]).r < level) ++upper;
        const int top = IndexedColour(depth, greys[upper]).r;
        if (upper == 0 || top <= level) return known = Packed(greys[upper], greys[upper], 0);
        const int bottom = IndexedColour(depth, greys[upper - 1]).r;
        return known = Packed(greys[upper - 1], greys[upper],
                              ((level - bottom) * 64 + (top - bottom) / 2) / (top - bottom));
    }
    // the candidates: the cube's corners around the colour, or every colour
    uint8_t candidates[16];
    int count = 0;
    if (depth == ColourDepth::Xterm256) {
        uint8_t below[3], above[3];
        const uint8_t channel[3] = {at.r, at.g, at.b};
        for (int k = 0; k < 3; ++k) {
            int i = 0;
            while (i < 4 && CubeLevels[i + 1] <= channel[k]) ++i;
            below[k] = static_cast<uint8_t>(i);
            above[k] = static_cast<uint8_t>(CubeLevels[i] == channel[k] ? i : i + 1);
        }
        for (int corner = 0; corner < 8; ++corner)
            candidates[count++] =
                static_cast<uint8_t>(16 + 36 * (corner & 1 ? above[0] : below[0]) +
                                     6 * (corner & 2 ? above[1] : below[1]) + (corner & 4 ? above[2] : below[2]));
    } else {
        count = depth == ColourDepth::Ansi8 ? 8 : 16;
        for (int i = 0; i < count; ++i) candidates[i] = static_cast<uint8_t>(i);
    }
    // the pair whose mix comes nearest, counting the pattern's own
    // roughness (a tenth of the spread of its two colours) against it
    double best = 1e30;
    uint32_t chosen = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i; j < count; ++j) {
            const Rgb a = IndexedColour(depth, candidates[i]), b = IndexedColour(depth, candidates[j]);
            if (!Neighbours(a, b)) continue;
            const double span = Distance(a, b);
            double share = 0;
            if (span > 0) {
                const double along = 3.0 * (at.r - a.r) * (b.r - a.r) + 4.0 * (at.g - a.g) * (b.g - a.g) +
                    2.0 * (at.b - a.b) * (b.b - a.b);
                share = along / span;
                share = share < 0 ? 0 : share > 1 ? 1 : share;
            }
            const int steps = static_cast<int>(lround(share * 64));
            const double t = steps / 64.0;
            const double r = at.r - (a.r + t * (b.r - a.r)), g = at.g - (a.g + t * (b.g - a.g)),
                         bl = at.b - (a.b + t * (b.b - a.b));
            const double cost = 3 * r * r + 4 * g * g + 2 * bl * bl + 0.1 * t * (1 - t) * span;
            if (cost < best) {
                best = cost;
                chosen = Packed(candidates[i], candidates[j], steps);
            }
        }
    return known = chosen;
}

void SymbolPicture::Resize(const CellFit& fit) {
    fit_ = fit;
    across_ = down_ = 0;  // laid out at the next frame
    full_ = true;
}

void SymbolPicture::Layout(int across, int down) {
    across_ = across;
    down_ = down;
    const int columns = fit_.width * across, rows = fit_.height * down;
    columnStart_.resize(static_cast<size_t>(columns) + 1);
    for (int i = 0; i <= columns; ++i)
        columnStart_[static_cast<size_t>(i)] = static_cast<uint16_t>(i * FrameWidth / columns);
    rowStart_.resize(static_cast<size_t>(rows) + 1);
    for (int j = 0; j <= rows; ++j) rowStart_[static_cast<size_t>(j)] = static_cast<uint16_t>(j * FrameHeight / rows);
    cells_.assign(static_cast<size_t>(fit_.width) * static_cast<size_t>(fit_.height) * 3, 0);
    pixels_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), Rgb{0, 0, 0});
    full_ = true;
}

void SymbolPicture::Render(const uint8_t* frame, const vga::Palette& palette, ColourDepth colours, std::string& out) {
    // the BBS terminal's blocks go with its colours
    if (symbols_ == SymbolSet::Cp437) colours = ColourDepth::AnsiBbs;
    // the BBS picture in UTF-8: the same cells, bright foregrounds as 90-97
    if (symbols_ == SymbolSet::BbsBlocks && colours != ColourDepth::None) colours = ColourDepth::AnsiBbs;
    if (fit_.width <= 0 || colours == ColourDepth::None) return;
    const bool indexed = colours != ColourDepth::Truecolor;
    // bbs: the BBS terminal's five blocks; cp437: as its bytes, to a BBS terminal
    const bool bbs = colours == ColourDepth::AnsiBbs;
    const bool cp437 = bbs && symbols_ != SymbolSet::BbsBlocks;
    const ColourDepth sgr = cp437 ? ColourDepth::AnsiBbs : ColourDepth::Ansi16;
    int across = 1, down = 2;
    if (indexed && (symbols_ != SymbolSet::Halves || bbs)) {
        across = 2;
        down = symbols_ == SymbolSet::Sextants && !bbs ? 3 : 2;
    }
    if (across != across_ || down != down_) Layout(across, down);
    if (indexed && mixDepth_ != colours) {
        mixDepth_ = colours;
        mixes_.assign(size_t{1} << 15, 0);
        for (int n = 0; n < 256; ++n) colourOf_[n] = IndexedColour(colours, static_cast<uint8_t>(n));
        full_ = true;
    }
    const int columns = fit_.width * across, rows = fit_.height * down;
    // the average colour of the picture pixels under each part of a cell
    for (int j = 0; j < rows; ++j) {
        const int y0 = rowStart_[static_cast<size_t>(j)];
        int y1 = rowStart_[static_cast<size_t>(j) + 1];
        if (y1 <= y0) y1 = y0 + 1;
        for (int i = 0; i < columns; ++i) {
            const int x0 = columnStart_[static_cast<size_t>(i)];
            int x1 = columnStart_[static_cast<size_t>(i) + 1];
            if (x1 <= x0) x1 = x0 + 1;
            uint32_t r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const Rgb c = palette.rgb[frame[y * FrameWidth + x]];
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            pixels_[static_cast<size_t>(j) * static_cast<size_t>(columns) + static_cast<size_t>(i)] =
                Rgb{static_cast<uint8_t>((r + count / 2) / count), static_cast<uint8_t>((g + count / 2) / count),
                    static_cast<uint8_t>((b + count / 2) / count)};
        }
    }
    const size_t start = out.size();
    // a BBS terminal knows no synchronized output
    const char* const begin = cp437 ? "" : "\x1b[?2026h";
    out += begin;
    if (full_) out += "\x1b[0m\x1b[2J";
    const size_t header = out.size();
    uint32_t fg = UINT32_MAX, bg = UINT32_MAX;  // colours in force, unknown
    int cursorRow = -1, cursorColumn = -1;
    const int parts = across * down;
    for (int row = 0; row < fit_.height; ++row)
        for (int column = 0; column < fit_.width; ++column) {
            // each part's colour: 0x1RRGGBB, or a palette index
            uint32_t code[6];
            for (int k = 0; k < parts; ++k) {
                const int x = column * across + k % across, y = row * down + k / across;
                const Rgb c = pixels_[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
                if (!indexed) {
                    code[k] = 0x1000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
                } else {
                    const uint32_t mix = Mix(c);
                    code[k] = Bayer[y & 7][x & 7] < (mix >> 16 & 255) ? mix >> 8 & 255 : mix & 255;
                }
            }
            // two colours for the cell: the upper left part's is the
            // foreground; with more than two, the pair nearest to all
            uint32_t distinct[6];
            int count = 0;
            for (int k = 0; k < parts; ++k) {
                int d = 0;
                while (d < count && distinct[d] != code[k]) ++d;
                if (d == count) distinct[count++] = code[k];
            }
            uint32_t front = code[0], back = count > 1 ? distinct[1] : code[0];
            if (count > 2) {
                Rgb colour[6];
                for (int d = 0; d < count; ++d) colour[d] = colourOf_[distinct[d] & 255];
                int least = INT32_MAX;
                for (int p = 0; p < count; ++p)
                    for (int q = p + 1; q < count; ++q) {
                        int cost = 0;
                        for (int d = 0; d < count; ++d) {
                            const int toP = Distance(colour[d], colour[p]), toQ = Distance(colour[d], colour[q]);
                            int weight = 0;
                            for (int k = 0; k < parts; ++k) weight += code[k] == distinct[d];
                            cost += weight * (toP < toQ ? toP : toQ);
                        }
                        if (cost < least) {
                            least = cost;
                            front = distinct[p];
                            back = distinct[q];
                        }
                    }
                const Rgb frontColour = colourOf_[front & 255];
                const Rgb backColour = colourOf_[back & 255];
                for (int k = 0; k < parts; ++k) {
                    const Rgb c = colourOf_[code[k] & 255];
                    code[k] = Distance(c, frontColour) <= Distance(c, backColour) ? front : back;
                }
                if (code[0] != front) back = front, front = code[0];
            }
            uint32_t shape = 0;
            for (int k = 0; k < parts; ++k) shape |= static_cast<uint32_t>(code[k] == front) << k;
            if (shape == (1u << parts) - 1) shape = 0, back = front;  // one colour: a blank
            uint32_t* cell =
                &cells_[(static_cast<size_t>(row) * static_cast<size_t>(fit_.width) + static_cast<size_t>(column)) * 3];
            if (shape == 0) front = back;
            uint32_t glyph = 0;
            if (bbs) {
                glyph = Cp437Cell(shape, front, back);
            } else {
                glyph = Glyph(across, down, shape);
            }
            if (!full_ && cell[0] == shape && cell[1] == front && cell[2] == back) continue;
            cell[0] = shape;
            cell[1] = front;
            cell[2] = back;
            // a cleared BBS screen is black already, and a 56k line slow
            if (full_ && cp437 && shape == 0 && back == 0) continue;
            if (bbs && cursorRow == row && cursorColumn < column) {
                // forward on the same row: a short gap of cells that the
                // colours in force draw is written again (a byte each),
                // else the cursor moves forward
                std::string gap;
                int gapCells = 0;
                for (int skipped = cursorColumn; skipped < column && column - cursorColumn <= 3; ++skipped) {
                    const uint32_t* was = &cells_[(static_cast<size_t>(row) * static_cast<size_t>(fit_.width) +
                                                   static_cast<size_t>(skipped)) *
                                                  3];
                    BbsCell ways[2];
                    const int count = BbsWays(BbsByte(was[0]), was[1], was[2], ways);
                    int k = 0;
                    while (k < count && BbsColourBytes(ways[k], fg, bg, sgr) != 0) ++k;
                    if (k == count) break;
                    AppendBbsByte(gap, ways[k].byte, cp437);
                    ++gapCells;
                }
                if (gapCells == column - cursorColumn) {
                    out += gap;
                } else {
                    out += "\x1b[";
                    if (column - cursorColumn > 1)
                        parts::AppendDecimal(out, static_cast<unsigned>(column - cursorColumn));
                    out += 'C';
                }
            } else if (cursorRow != row || cursorColumn != column) {
                out += "\x1b[";
                parts::AppendDecimal(out, static_cast<unsigned>(fit_.top + row + 1));
                out += ';';
                parts::AppendDecimal(out, static_cast<unsigned>(fit_.left + column + 1));
                out += 'H';
            }
            if (bbs) {
                // of the ways to draw the cell, the one that changes the
                // fewest colours in force
                BbsCell ways[2];
                const int count = BbsWays(static_cast<uint8_t>(glyph), front, back, ways);
                const BbsCell* best = &ways[0];
                if (count > 1 && BbsColourBytes(ways[1], fg, bg, sgr) < BbsColourBytes(ways[0], fg, bg, sgr))
                    best = &ways[1];
                AppendBbsColours(out, *best, fg, bg, sgr);
                AppendBbsByte(out, best->byte, cp437);
            } else {
                const bool setFg = shape != 0 && fg != front;
                const bool setBg = bg != back;
                if (setFg || setBg) {
                    out += "\x1b[";
                    if (setFg) parts::AppendColourCode(out, false, front, colours);
                    if (setFg && setBg) out += ';';
                    if (setBg) parts::AppendColourCode(out, true, back, colours);
                    out += 'm';
                    if (setFg) fg = front;
                    if (setBg) bg = back;
                }
                AppendUtf8(out, glyph);
            }
            cursorRow = row;
            cursorColumn = column + 1;
        }
    full_ = false;
    if (out.size() == header && out.compare(start, header - start, begin) == 0) {
        out.resize(start);  // nothing changed
        return;
    }
    out += cp437 ? "\x1b[0m" : "\x1b[0m\x1b[?2026l";
}

}  // namespace terminal
