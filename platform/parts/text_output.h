// The text mode as a host shows it: every line goes to standard output as
// the bytes the program wrote (text, CR, LF), and the 80 x 25 text screen
// is kept as on the PC. When standard output is a colour terminal at least
// 80 columns wide, the cells whose attribute is not the default are also
// painted in their colours: a row whose attributes change after its text
// was written is repainted in place (cursor up, the row, cursor back), the
// next time a line is written or at the end. Attribute 0x07 shows in the
// terminal's default colours; other attributes show their foreground and
// background through the colour table, as the VGA's text mode does.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/parts/palette.h"
#include "platform/parts/vga.h"

namespace parts {

class TextOutput {
public:
    // styled: paint colours (standard output is a colour terminal, wide
    // enough, NO_COLOR unset), in the colours that colours offers.
    TextOutput(const vga::Palette& palette, bool styled, ColourDepth colours)
        : TextOutput(own_, palette, styled, colours) {}
    // The same, keeping the text screen in screen (a pc::Display's).
    TextOutput(vga::TextScreen& screen, const vga::Palette& palette, bool styled, ColourDepth colours)
        : palette_(palette), styled_(styled && colours != ColourDepth::None), colours_(colours), screen_(screen) {
        Clear();
    }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // Paints from now on in colours (None: plain text), as the terminal
    // turned out to be (a caller's, once asked).
    void SetColours(ColourDepth colours) {
        styled_ = colours != ColourDepth::None;
        colours_ = colours;
    }
    // The text mode was set: a blank screen, cursor top left.
    void Clear();
    // Appends to pending() the bytes for the line: any repaint that is due,
    // the characters, CR and LF.
    void WriteLine(const char* text);
    void SetAttribute(uint8_t column, uint8_t row, uint8_t attribute);
    // A colour table entry changed: rows painted in colours need a repaint.
    void PaletteChanged();
    // Appends the repaints that are due.
    void Flush();

    // Bytes waiting to go to standard output; the caller writes and clears.
    std::string& pending() { return pending_; }
    const vga::TextScreen& screen() const { return screen_; }

private:
    void AppendAttribute(uint8_t attribute);
    void RepaintRow(uint8_t row);

    const vga::Palette& palette_;
    bool styled_;
    ColourDepth colours_;
    vga::TextScreen own_{};
    vga::TextScreen& screen_;
    bool shown_[vga::TextRows] = {};  // rows whose text went out
    bool dirty_[vga::TextRows] = {};  // rows to repaint
    int current_ = -1;                // attribute in force on the terminal, -1 unknown
    std::string pending_;
};

}  // namespace parts
