// The picture as terminal cells: its 4:3 place on the terminal, the
// colours a person sees in each cell and each part of a cell at every
// colour depth, and that only changed cells are sent.
#include "platform/parts/symbols.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>

#include "platform/parts/tests/support/vt_screen.h"

namespace {

TEST(FitCells, KeepsFourByThreeOnTheCellsAndCentres) {
    struct Case {
        int columns, rows, cellWidth, cellHeight;
        terminal::CellFit fit;
    };
    const Case cases[] = {
        // cells twice as tall as wide when the terminal does not say
        {80, 24, 0, 0, {8, 0, 64, 24}},
        {200, 50, 0, 0, {33, 0, 133, 50}},
        {40, 50, 0, 0, {0, 17, 40, 15}},
        // cells of 10 x 20 pixels: the same shape
        {80, 24, 10, 20, {8, 0, 64, 24}},
        // square cells: as many rows as a 4:3 picture of 80 columns needs
        {80, 80, 10, 10, {0, 10, 80, 60}},
        {1, 1, 0, 0, {0, 0, 1, 1}},
        // never more cells than the picture has (320 x 100 half-block
        // cells): a huge terminal gets the picture at that size, centred
        {1000, 60, 0, 0, {420, 0, 160, 60}},
        {400, 200, 0, 0, {67, 50, 266, 100}},
        {8000, 4000, 0, 0, {3867, 1950, 266, 100}},
        {65535, 65535, 0, 0, {32634, 32717, 266, 100}},
        {65535, 65535, 10, 10, {32701, 32717, 133, 100}},
        {65535, 65535, 1, 100, {32607, 32766, 320, 2}},
    };
    for (const Case& c : cases) {
        const terminal::CellFit fit = terminal::FitCells(c.columns, c.rows, c.cellWidth, c.cellHeight);
        EXPECT_EQ(fit.left, c.fit.left) << c.columns << "x" << c.rows;
        EXPECT_EQ(fit.top, c.fit.top) << c.columns << "x" << c.rows;
        EXPECT_EQ(fit.width, c.fit.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(fit.height, c.fit.height) << c.columns << "x" << c.rows;
    }
}

class SymbolsTest : public testing::Test {
protected:
    void SetUp() override {
        palette.Set(0, 0, 0, 0);
        palette.Set(1, 63, 0, 0);
        palette.Set(2, 0, 0, 63);
        palette.Set(3, 63, 63, 63);
        memset(frame, 0, sizeof frame);
    }
    vga::Palette palette;
    uint8_t frame[64000];
};

TEST_F(SymbolsTest, EachCellShowsTheAverageOfItsUpperAndLowerPixels) {
    // at 160 x 50 cells each cell pixel covers 2 x 2 picture pixels
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = y < 100 ? (x < 160 ? 1 : 2) : (x % 2 == 0 ? 3 : 0);
    terminal::SymbolPicture blocks;
    blocks.Resize(terminal::FitCells(180, 50, 0, 0));
    ASSERT_EQ(blocks.fit().width, 133);
    blocks.Resize(terminal::CellFit{10, 0, 160, 50});
    std::string out;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, out);
    vt::Screen terminal(180, 50);
    ASSERT_TRUE(terminal.Play(out));
    EXPECT_FALSE(terminal.synchronized());
    EXPECT_EQ(terminal.synchronizedFrames(), 1);
    const vt::Cell& red = terminal.At(10, 0);
    EXPECT_EQ(red.bg, vt::Rgb(255, 0, 0));  // upper and lower alike: a blank in red
    const vt::Cell& blue = terminal.At(10 + 159, 24);
    EXPECT_EQ(blue.bg, vt::Rgb(0, 0, 255));
    // the lower half: white and black columns averaged to grey
    const vt::Cell& grey = terminal.At(10 + 5, 40);
    EXPECT_EQ(grey.bg, vt::Rgb(128, 128, 128));
    // the margins stay in the terminal's own colours
    EXPECT_EQ(terminal.At(5, 10).bg, vt::Default);
    EXPECT_EQ(terminal.At(175, 10).bg, vt::Default);
}

TEST_F(SymbolsTest, AnUpperAndALowerColourMakeAnUpperHalfBlock) {
    // picture rows 0..1 red, rows 2..3 blue: the first cell row at 160 x 50
    for (int x = 0; x < 320; ++x) {
        frame[x] = frame[320 + x] = 1;
        frame[640 + x] = frame[960 + x] = 2;
    }
    terminal::SymbolPicture blocks;
    blocks.Resize(terminal::CellFit{0, 0, 160, 50});
    std::string out;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, out);
    vt::Screen terminal(160, 50);
    ASSERT_TRUE(terminal.Play(out));
    EXPECT_EQ(terminal.At(0, 0).ch, 0x2580u);
    EXPECT_EQ(terminal.At(0, 0).fg, vt::Rgb(255, 0, 0));
    EXPECT_EQ(terminal.At(0, 0).bg, vt::Rgb(0, 0, 255));
}

TEST_F(SymbolsTest, OnlyChangedCellsAreSentAndNothingWhenNothingChanged) {
    terminal::SymbolPicture blocks;
    blocks.Resize(terminal::CellFit{0, 0, 160, 50});
    std::string first;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, first);
    std::string same;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, same);
    EXPECT_EQ(same, "");
    // one picture pixel of the lower half of cell (7, 3) turns white
    frame[(3 * 4 + 2) * 320 + 14] = 3;
    std::string change;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, change);
    vt::Screen terminal(160, 50);
    ASSERT_TRUE(terminal.Play(first));
    ASSERT_TRUE(terminal.Play(change));
    int halfBlocks = 0;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 160; ++column) halfBlocks += terminal.At(column, row).ch == 0x2580u;
    EXPECT_EQ(halfBlocks, 1);
    EXPECT_EQ(terminal.At(7, 3).ch, 0x2580u);
    EXPECT_LT(change.size(), 80u);
    EXPECT_EQ(terminal.synchronizedFrames(), 2);
    // black above, a quarter-white grey below
    EXPECT_EQ(terminal.At(7, 3).fg, vt::Rgb(0, 0, 0));
    EXPECT_EQ(terminal.At(7, 3).bg, vt::Rgb(64, 64, 64));
}

TEST_F(SymbolsTest, InvalidateRedrawsEveryCell) {
    terminal::SymbolPicture blocks;
    blocks.Resize(terminal::CellFit{0, 0, 40, 15});
    std::string first, again;
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, first);
    blocks.Invalidate();
    blocks.Render(frame, palette, parts::ColourDepth::Truecolor, again);
    EXPECT_EQ(again, first);
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
}

// The parts of a cell that a character inks (bit k: part k, left to right,
// then top to bottom), or -1 for a character that is no cell picture.
int InkedParts(uint32_t ch, int across, int down) {
    if (ch == ' ') return 0;
    if (across == 1) return ch == 0x2580 ? 1 : -1;
    if (down == 2) {
        // upper left, upper right, lower left, lower right as Unicode names them
        switch (ch) {
        case 0x2598: return 1;
        case 0x259D: return 2;
        case 0x2580: return 3;
        case 0x2596: return 4;
        case 0x258C: return 5;
        case 0x259E: return 6;
        case 0x259B: return 7;
        case 0x2597: return 8;
        case 0x259A: return 9;
        case 0x2590: return 10;
        case 0x259C: return 11;
        case 0x2584: return 12;
        case 0x2599: return 13;
        case 0x259F: return 14;
        case 0x2588: return 15;
        default: return -1;
        }
    }
    // sextant-N: N's digits are the inked parts, 1 to 6
    if (ch == 0x258C) return 1 | 4 | 16;
    if (ch == 0x2590) return 2 | 8 | 32;
    if (ch == 0x2588) return 63;
    if (ch < 0x1FB00 || ch > 0x1FB3B) return -1;
    int n = static_cast<int>(ch - 0x1FB00) + 1;
    if (n >= 21) ++n;
    if (n >= 42) ++n;
    return n;
}

// The colour a person sees in part (px, py) of cell (column, row).
uint32_t PartColour(const vt::Screen& terminal, int column, int row, int px, int py, int across, int down) {
    const vt::Cell& cell = terminal.At(column, row);
    const int inked = InkedParts(cell.ch, across, down);
    EXPECT_GE(inked, 0) << std::hex << cell.ch;
    return (inked >> (py * across + px)) & 1 ? cell.fg : cell.bg;
}

TEST_F(SymbolsTest, EachPartOfACellShowsItsPixelsInEveryShapeOfQuadrantsAndSextants) {
    struct Case {
        terminal::SymbolSet symbols;
        int across, down;
        int cellsDown;  // picture rows of a part: 200 / (cellsDown x down)
    };
    const Case cases[] = {
        {terminal::SymbolSet::Halves, 1, 2, 50},
        {terminal::SymbolSet::Quadrants, 2, 2, 50},
        {terminal::SymbolSet::Sextants, 2, 3, 40},  // parts of 1 x 5/3 pixels: 2 or 1 rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.symbols));
        // cell n of the first row shows shape n: its inked parts white, the
        // rest red, so that every shape appears once
        const int parts = c.across * c.down;
        const int columns = 320 / c.across;
        terminal::SymbolPicture picture;
        picture.SetSymbols(c.symbols);
        picture.Resize(terminal::CellFit{0, 0, columns, c.cellsDown});
        const int partRows = c.cellsDown * c.down;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // the part row whose first picture row is at or above y
                int partRow = 0;
                while ((partRow + 1) * 200 / partRows <= y) ++partRow;
                const int shape = x / c.across;
                const int part = (partRow % c.down) * c.across + x % c.across;
                frame[y * 320 + x] = partRow < c.down && shape < (1 << parts) && (shape >> part & 1) ? 3 : 1;
            }
        std::string out;
        picture.Render(frame, palette, parts::ColourDepth::Ansi16, out);
        vt::Screen terminal(columns, c.cellsDown);
        ASSERT_TRUE(terminal.Play(out));
        for (int shape = 0; shape < (1 << parts); ++shape)
            for (int part = 0; part < parts; ++part)
                EXPECT_EQ(PartColour(terminal, shape, 0, part % c.across, part / c.across, c.across, c.down),
                          0x1000000u + (shape >> part & 1 ? 15u : 9u))
                    << "shape " << shape << " part " << part;
    }
}

// Frames of one colour at each depth: white shows as the palette's white
// only, a grey as greys only, and the notes' greens as greens that mix to
// about their brightness, never as black or grey.
TEST_F(SymbolsTest, EachDepthShowsWhiteAsWhiteGreyAsGreyAndTheNotesGreensAsGreen) {
    struct Depth {
        parts::ColourDepth depth;
        std::set<uint32_t> whites, greys;  // palette indices
    };
    std::set<uint32_t> greys256 = {16, 59, 102, 145, 188, 231};
    for (uint32_t n = 232; n < 256; ++n) greys256.insert(n);
    const Depth depths[] = {
        {parts::ColourDepth::Xterm256, {231}, greys256},
        {parts::ColourDepth::Ansi16, {15}, {0, 7, 8, 15}},
        {parts::ColourDepth::Ansi8, {7}, {0, 7}},
    };
    struct Shade {
        uint8_t r, g, b;  // 6-bit, as the show sets them
        bool grey;
    };
    // white; a light and a dark grey; the notes' darkest, middle and
    // brightest green, and a note's edge half on black
    const Shade shades[] = {{63, 63, 63, true}, {55, 55, 56, true}, {20, 20, 19, true}, {0, 26, 13, false},
                            {0, 43, 21, false}, {0, 51, 25, false}, {0, 14, 7, false}};
    for (const Depth& d : depths)
        for (const Shade& shade : shades) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(d.depth) << ": " << int{shade.r} << "," << int{shade.g}
                                            << "," << int{shade.b});
            palette.Set(5, shade.r, shade.g, shade.b);
            memset(frame, 5, sizeof frame);
            terminal::SymbolPicture picture;
            picture.Resize(terminal::CellFit{0, 0, 80, 25});
            std::string out;
            picture.Render(frame, palette, d.depth, out);
            vt::Screen terminal(80, 25);
            ASSERT_TRUE(terminal.Play(out));
            const vga::Rgb wanted = palette.rgb[5];
            int64_t green = 0, parts = 0;
            std::set<uint32_t> shown;
            for (int row = 0; row < 25; ++row)
                for (int column = 0; column < 80; ++column)
                    for (int part = 0; part < 4; ++part) {
                        const uint32_t colour = PartColour(terminal, column, row, part % 2, part / 2, 2, 2);
                        ASSERT_GE(colour, 0x1000000u);
                        shown.insert(colour - 0x1000000u);
                        green += terminal::IndexedColour(d.depth, static_cast<uint8_t>(colour - 0x1000000u)).g;
                        ++parts;
                    }
            if (shade.r == 63) {
                EXPECT_EQ(shown, d.whites);
            } else if (shade.grey) {
                for (uint32_t n : shown) EXPECT_EQ(d.greys.count(n), 1u) << n;
                // mixed to its brightness, where the palette's greys reach it
                const double reach = d.depth == parts::ColourDepth::Ansi8 ? 229 : 255;
                EXPECT_NEAR(static_cast<double>(green) / static_cast<double>(parts),
                            wanted.g < reach ? wanted.g : reach, 8);
            } else {
                // green, in mixes that come to about the note's brightness
                // (two ANSI colours cannot match green and blue at once:
                // green and cyan mix to the note's blue at a green of 205)
                EXPECT_NEAR(static_cast<double>(green) / static_cast<double>(parts), wanted.g, 40);
                bool anyGreen = false;
                for (uint32_t n : shown) {
                    const vga::Rgb c = terminal::IndexedColour(d.depth, static_cast<uint8_t>(n));
                    anyGreen |= c.g > c.r + 60;
                    EXPECT_FALSE(c.r > c.g) << n;  // no reds, yellows, magentas or greys above black
                }
                EXPECT_TRUE(anyGreen);
            }
        }
}

TEST_F(SymbolsTest, TheDitheringHoldsStillFromFrameToFrame) {
    // a gradient: many mixes; drawn again in full, the same bytes, and an
    // unchanged frame sends nothing
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint8_t>(16 + x * 64 / 320);
    for (int i = 0; i < 64; ++i)
        palette.Set(static_cast<uint8_t>(16 + i), 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2));
    for (parts::ColourDepth depth :
         {parts::ColourDepth::Xterm256, parts::ColourDepth::Ansi16, parts::ColourDepth::Ansi8}) {
        terminal::SymbolPicture picture;
        picture.Resize(terminal::CellFit{0, 0, 160, 50});
        std::string first, again, nothing;
        picture.Render(frame, palette, depth, first);
        picture.Render(frame, palette, depth, nothing);
        picture.Invalidate();
        picture.Render(frame, palette, depth, again);
        EXPECT_EQ(nothing, "");
        EXPECT_EQ(again, first);
    }
}

TEST(ChooseSymbols, QuadrantsUnlessTheConsoleOrARequestSaysOtherwise) {
    struct Case {
        const char* term;
        const char* request;
        terminal::SymbolSet symbols;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, terminal::SymbolSet::Quadrants},
        {"tmux-256color", nullptr, terminal::SymbolSet::Quadrants},
        {nullptr, nullptr, terminal::SymbolSet::Quadrants},
        {"linux", nullptr, terminal::SymbolSet::Halves},
        {"linux-16color", nullptr, terminal::SymbolSet::Halves},
        {"linux", "quadrants", terminal::SymbolSet::Quadrants},
        {"xterm", "halves", terminal::SymbolSet::Halves},
        {"xterm", "sextants", terminal::SymbolSet::Sextants},
        {"xterm", "Sextants", terminal::SymbolSet::Quadrants},  // not a value: ignored
        {"linux", "", terminal::SymbolSet::Halves},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminal::ChooseSymbols(c.term, c.request), c.symbols)
            << (c.term ? c.term : "(unset)") << " " << (c.request ? c.request : "(unset)");
}

}  // namespace

namespace {

// A BBS terminal as the ANSI-BBS picture expects it: CP437 bytes, SGR 0, 1,
// 30-37 and 40-47 (bold makes the foreground bright), cursor moves and
// erase; anything else fails the test. Each cell's four quarters in colour
// indices 0..15.
class BbsScreen {
public:
    // utf8: a terminal of the xterm family, which takes the blocks in UTF-8,
    // bright foregrounds as SGR 90-97 (not bold) and synchronized output,
    // and whose cleared cells have its own background, not black
    BbsScreen(int columns, int rows, bool utf8 = false)
        : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)), utf8_(utf8) {}
    void Play(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (utf8_ && c >= 0x80) {
                ASSERT_LT(i + 2, bytes.size());
                ASSERT_EQ(bytes.compare(i, 2, "\xe2\x96"), 0) << "byte " << int(c);
                const unsigned char last = static_cast<unsigned char>(bytes[i + 2]);
                c = last == 0x80   ? 0xDF
                    : last == 0x84 ? 0xDC
                    : last == 0x88 ? 0xDB
                    : last == 0x8C ? 0xDD
                    : last == 0x90 ? 0xDE
                                   : 0;
                ASSERT_NE(c, 0) << "U+25" << std::hex << int(last - 0x80 + 0x80);
                i += 2;
            }
            if (utf8_ && bytes.compare(i, 8, "\x1b[?2026h") == 0) {
                i += 7;
                continue;
            }
            if (utf8_ && bytes.compare(i, 8, "\x1b[?2026l") == 0) {
                i += 7;
                continue;
            }
            if (c != 0x1b) {
                ASSERT_TRUE(c == ' ' || (c >= 0xDB && c <= 0xDF)) << "byte " << int(c);
                ASSERT_LT(column_, columns_);
                cells_[static_cast<size_t>(row_ * columns_ + column_)] = Cell{c, bold_ ? fg_ + 8 : fg_, bg_};
                ++column_;
                continue;
            }
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[');
            size_t j = i + 2;
            std::vector<int> n(1, 0);
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                if (bytes[j] == ';')
                    n.push_back(0);
                else
                    n.back() = n.back() * 10 + (bytes[j] - '0');
                ++j;
            }
            ASSERT_LT(j, bytes.size());
            switch (bytes[j]) {
            case 'H':
                row_ = n[0] - 1;
                column_ = (n.size() > 1 ? n[1] : 1) - 1;
                break;
            case 'C': column_ += n[0] ? n[0] : 1; break;
            case 'J':
                for (Cell& cell : cells_) cell = Cell{' ', 7, utf8_ ? -1 : 0};
                break;
            case 'm':
                for (int p : n) {
                    if (utf8_ && p >= 90 && p <= 97) {
                        fg_ = p - 90 + 8;
                        continue;
                    }
                    ASSERT_TRUE(p == 0 || (p == 1 && !utf8_) || (p >= 30 && p <= 37) || (p >= 40 && p <= 47))
                        << "SGR " << p;
                    if (p == 0) fg_ = 7, bg_ = 0, bold_ = false;
                    if (p == 1) bold_ = true;
                    if (p >= 30 && p <= 37) fg_ = p - 30;
                    if (p >= 40) bg_ = p - 40;
                }
                break;
            default: FAIL() << "sequence ending " << bytes[j];
            }
            i = j;
        }
    }
    // Quarter q (0 upper left, 1 upper right, 2 lower left, 3 lower right).
    int Quarter(int column, int row, int q) const {
        const Cell& cell = cells_[static_cast<size_t>(row * columns_ + column)];
        const bool upper = q < 2, left = q % 2 == 0;
        const bool inked = cell.byte == 0xDB || (cell.byte == 0xDF && upper) || (cell.byte == 0xDC && !upper) ||
            (cell.byte == 0xDD && left) || (cell.byte == 0xDE && !left);
        return inked ? cell.fg : cell.bg;
    }

private:
    struct Cell {
        unsigned char byte = ' ';
        int fg = 7, bg = 0;
    };
    int columns_, rows_;
    std::vector<Cell> cells_;
    int row_ = 0, column_ = 0, fg_ = 7, bg_ = 0;
    bool bold_ = false;
    bool utf8_;
};

}  // namespace

// The ANSI-BBS picture: only what a BBS terminal reads, and a picture sent
// as changes on top of the last one looks exactly as the same picture sent
// whole; in UTF-8 for a terminal of the xterm family, the same picture,
// every cell of it painted.
TEST_F(SymbolsTest, TheAnsiBbsPictureSentAsChangesLooksAsItDoesSentWhole) {
    for (int n = 0; n < 256; ++n)
        palette.Set(static_cast<uint8_t>(n), static_cast<uint8_t>(n * 7 % 64), static_cast<uint8_t>(n * 13 % 64),
                    static_cast<uint8_t>(n * 29 % 64));
    uint32_t seed = 1;
    const auto random = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    // blocks of colour that move from frame to frame
    const auto paint = [&](int shift) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                frame[y * 320 + x] = static_cast<uint8_t>(((x + shift) / 9 * 31 + y / 7 * 17) & 255);
        for (int k = 0; k < 200; ++k) frame[random() % 64000] = static_cast<uint8_t>(random());
    };
    const terminal::CellFit fit = terminal::FitCells(79, 25, 0, 0);
    terminal::SymbolPicture moving, movingUtf8;
    moving.SetSymbols(terminal::SymbolSet::Cp437);
    moving.Resize(fit);
    // the same picture in UTF-8 (a slow caller's of the xterm family)
    movingUtf8.SetSymbols(terminal::SymbolSet::BbsBlocks);
    movingUtf8.Resize(fit);
    BbsScreen changes(80, 25), changesUtf8(80, 25, true);
    for (int shift = 0; shift < 6; ++shift) {
        paint(shift * 3);
        std::string out, outUtf8;
        moving.Render(frame, palette, parts::ColourDepth::AnsiBbs, out);
        ASSERT_NO_FATAL_FAILURE(changes.Play(out));
        movingUtf8.Render(frame, palette, parts::ColourDepth::Xterm256, outUtf8);
        ASSERT_NO_FATAL_FAILURE(changesUtf8.Play(outUtf8));
        if (shift > 0) {
            EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
        }
        terminal::SymbolPicture whole;
        whole.SetSymbols(terminal::SymbolSet::Cp437);
        whole.Resize(fit);
        std::string all;
        whole.Render(frame, palette, parts::ColourDepth::AnsiBbs, all);
        BbsScreen reference(80, 25);
        ASSERT_NO_FATAL_FAILURE(reference.Play(all));
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column)
                for (int q = 0; q < 4; ++q) {
                    ASSERT_EQ(changes.Quarter(column, row, q), reference.Quarter(column, row, q))
                        << "frame " << shift << " cell " << column << "," << row << " quarter " << q;
                    if (column >= fit.left && column < fit.left + fit.width && row >= fit.top &&
                        row < fit.top + fit.height) {
                        ASSERT_EQ(changesUtf8.Quarter(column, row, q), reference.Quarter(column, row, q))
                            << "UTF-8 frame " << shift << " cell " << column << "," << row << " quarter " << q;
                    }
                }
    }
    // the picture stays clear of the last column, where a BBS terminal
    // would wrap and scroll
    EXPECT_LE(fit.left + fit.width, 79);
}
