// The picture as half-block cells: its 4:3 place on the terminal, the
// colours a person sees in each cell, and that only changed cells are sent.
#include "platform/linux/terminal/symbols.h"

#include <gtest/gtest.h>

#include <string.h>

#include "platform/common/tests/support/vt_screen.h"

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
    host::Palette palette;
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
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, out);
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
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, out);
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
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, first);
    std::string same;
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, same);
    EXPECT_EQ(same, "");
    // one picture pixel of the lower half of cell (7, 3) turns white
    frame[(3 * 4 + 2) * 320 + 14] = 3;
    std::string change;
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, change);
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
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, first);
    blocks.Invalidate();
    blocks.Render(frame, palette, host::ColourDepth::Truecolor, again);
    EXPECT_EQ(again, first);
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
}

}  // namespace
