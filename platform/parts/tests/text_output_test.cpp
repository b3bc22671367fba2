// The text mode on standard output: the bytes alone when redirected, and
// the PC's look (the bar under the farewell line) on a colour terminal.
#include "platform/parts/text_output.h"

#include <gtest/gtest.h>

#include "platform/parts/tests/support/vt_screen.h"

namespace {

const char Line[] = " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261";
const char Credit[] = "Code: Pelwinke/QeLM";

// What the farewell does after the switch to text mode.
void Farewell(vga::Palette& palette, parts::TextOutput& text, std::string& bytes) {
    palette.SetDefaults();
    text.Clear();
    text.WriteLine(Line);
    for (uint8_t i = 0; i <= 5; ++i) {
        palette.Set(i, 0, static_cast<uint8_t>(8 * i), static_cast<uint8_t>(2 * i));
        text.PaletteChanged();
    }
    for (uint8_t column = 0; column < 80; ++column)
        text.SetAttribute(column, 0, static_cast<uint8_t>(((5 - column / 15) << 4) + 15));
    text.WriteLine("");
    text.WriteLine(Credit);
    text.Flush();
    bytes = text.pending();
}

TEST(TextOutput, RedirectedOutputIsTheLinesAloneWithCrLf) {
    vga::Palette palette;
    parts::TextOutput text(palette, false, parts::ColourDepth::Truecolor);
    std::string bytes;
    Farewell(palette, text, bytes);
    EXPECT_EQ(bytes, std::string(Line) + "\r\n\r\n" + Credit + "\r\n");
}

TEST(TextOutput, ATerminalShowsTheBarInTheFarewellColours) {
    struct Case {
        bool truecolor;
        uint32_t white;
        uint32_t bar[6];  // background of colours 5, 4, 3, 2, 1, 0
    };
    const Case cases[] = {
        // DAC (0, 8i, 2i) scaled from 6 to 8 bits
        {true,
         vt::Rgb(255, 255, 255),
         {vt::Rgb(0, 162, 40), vt::Rgb(0, 130, 32), vt::Rgb(0, 97, 24), vt::Rgb(0, 65, 16), vt::Rgb(0, 32, 8),
          vt::Rgb(0, 0, 0)}},
        // the nearest entries of the 256-colour palette
        {false,
         0x1000000u + 231,
         {0x1000000u + 34, 0x1000000u + 28, 0x1000000u + 22, 0x1000000u + 22, 0x1000000u + 233, 0x1000000u + 16}},
    };
    for (const Case& c : cases) {
        vga::Palette palette;
        parts::TextOutput text(palette, true,
                               c.truecolor ? parts::ColourDepth::Truecolor : parts::ColourDepth::Xterm256);
        std::string bytes;
        Farewell(palette, text, bytes);
        vt::Screen terminal(100, 6);
        ASSERT_TRUE(terminal.Play(bytes)) << c.truecolor;
        EXPECT_EQ(terminal.RowText(0), Line);
        EXPECT_EQ(terminal.RowText(1), "");
        EXPECT_EQ(terminal.RowText(2), Credit);
        EXPECT_EQ(terminal.row(), 3);
        EXPECT_EQ(terminal.column(), 0);
        for (int column = 0; column < 80; ++column) {
            EXPECT_EQ(terminal.At(column, 0).fg, c.white) << column;
            EXPECT_EQ(terminal.At(column, 0).bg, c.bar[column / 15]) << column;
        }
        // the bar is 80 columns; the rest of the row and the other rows
        // keep the terminal's own colours
        EXPECT_EQ(terminal.At(80, 0).bg, vt::Default);
        for (int column = 0; column < 80; ++column) {
            EXPECT_EQ(terminal.At(column, 2).fg, vt::Default) << column;
            EXPECT_EQ(terminal.At(column, 2).bg, vt::Default) << column;
        }
    }
}

// A BBS caller's farewell: only SGR 0, 1, 30-37 and 40-47 (white as bold
// 37, the bar in the nearest of the eight dark backgrounds), and the row's
// repaint stops short of the last column, where a BBS terminal would wrap.
TEST(TextOutput, ABbsTerminalGetsTheBarInItsSixteenColoursWithoutWrapping) {
    vga::Palette palette;
    parts::TextOutput text(palette, true, parts::ColourDepth::AnsiBbs);
    std::string bytes;
    Farewell(palette, text, bytes);
    EXPECT_NE(bytes.find("\x1b[0;1;37;42m"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\x1b[0;1;37;40m"), std::string::npos) << bytes;
    for (const char* code : {"38;", "48;", "[9", ";9", ";10"}) EXPECT_EQ(bytes.find(code), std::string::npos) << code;
    const size_t repaint = bytes.find("\x1b[1A\r");
    ASSERT_NE(repaint, std::string::npos);
    const size_t end = bytes.find('\r', repaint + 5);
    std::string cells;
    for (size_t i = repaint + 5; i < end; ++i) {
        if (bytes[i] == '\x1b') {
            i = bytes.find('m', i);
            continue;
        }
        cells += bytes[i];
    }
    EXPECT_EQ(cells.size(), 79u);
    EXPECT_EQ(cells.substr(0, sizeof Line - 1), Line);
}

TEST(TextOutput, AColourChangeRepaintsWhatShowsIt) {
    vga::Palette palette;
    parts::TextOutput text(palette, true, parts::ColourDepth::Truecolor);
    std::string bytes;
    Farewell(palette, text, bytes);
    text.pending().clear();
    palette.Set(5, 63, 0, 0);  // colour 5, under columns 0..14, turns red
    text.PaletteChanged();
    text.Flush();
    vt::Screen terminal(100, 6);
    ASSERT_TRUE(terminal.Play(bytes));
    ASSERT_TRUE(terminal.Play(text.pending()));
    EXPECT_EQ(terminal.At(0, 0).bg, vt::Rgb(255, 0, 0));
    EXPECT_EQ(terminal.At(14, 0).bg, vt::Rgb(255, 0, 0));
    EXPECT_EQ(terminal.At(15, 0).bg, vt::Rgb(0, 130, 32));
    EXPECT_EQ(terminal.RowText(0), Line);
    EXPECT_EQ(terminal.row(), 3);
}

}  // namespace
