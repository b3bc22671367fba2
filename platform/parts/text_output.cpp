/*
 * Keeps the text screen and turns written lines and attribute changes into terminal bytes in
 * pending_. WriteLine puts text onto the screen and into pending_ and marks rows as shown.
 * SetAttribute and PaletteChanged mark rows dirty. Flush, which WriteLine calls first, repaints
 * dirty rows that went out at or above the cursor, and current_ lets escape sequences go out only
 * when the attribute changes.
 */
#include "platform/parts/text_output.h"

#include <string>

namespace parts {

void TextOutput::Clear() {
    screen_.Clear();
    for (uint8_t r = 0; r < vga::TextRows; ++r) shown_[r] = dirty_[r] = false;
}

void TextOutput::AppendAttribute(uint8_t attribute) {
    // Nothing is appended while the terminal already has this attribute; the -1 in current_ never
    // matches one.
    if (current_ == attribute) return;
    current_ = attribute;
    if (attribute == vga::DefaultAttribute) {
        pending_ += "\x1b[0m";
        return;
    }
    pending_ += "\x1b[0;";
    AppendColourParameters(pending_, false, palette_.rgb[vga::TextColourEntry(attribute & 15)], colours_);
    pending_ += ';';
    // Bit 7 is left out: only bits 4..6 choose the background.
    AppendColourParameters(pending_, true, palette_.rgb[vga::TextColourEntry((attribute >> 4) & 7)], colours_);
    pending_ += 'm';
}

void TextOutput::RepaintRow(uint8_t row) {
    // Flush passes only rows at or above the cursor, so this never wraps: with the cursor on row
    // 5, row 2 gives up 3, that is ESC[3A before the row and ESC[3B after it.
    const uint8_t up = static_cast<uint8_t>(screen_.cursorRow - row);
    if (up > 0) pending_ += "\x1b[" + std::to_string(up) + "A";
    pending_ += '\r';
    // a BBS terminal moves to the next row as soon as its last column is
    // written: that cell is left as it is
    const uint8_t columns = colours_ == ColourDepth::AnsiBbs ? vga::TextColumns - 1 : vga::TextColumns;
    for (uint8_t c = 0; c < columns; ++c) {
        AppendAttribute(screen_.attributes[row][c]);
        pending_ += static_cast<char>(screen_.characters[row][c]);
    }
    // Back to the default attribute so that later plain text does not carry the row's last
    // colours.
    AppendAttribute(vga::DefaultAttribute);
    pending_ += '\r';
    if (up > 0) pending_ += "\x1b[" + std::to_string(up) + "B";
    if (screen_.cursorColumn > 0) pending_ += "\x1b[" + std::to_string(screen_.cursorColumn) + "C";
}

void TextOutput::Flush() {
    if (!styled_) return;
    for (uint8_t r = 0; r < vga::TextRows; ++r)
        if (dirty_[r] && shown_[r] && r <= screen_.cursorRow) {
            RepaintRow(r);
            dirty_[r] = false;
        }
}

void TextOutput::WriteLine(const char* text) {
    Flush();
    for (const char* p = text; *p; ++p) {
        if (styled_) AppendAttribute(screen_.attributes[screen_.cursorRow][screen_.cursorColumn]);
        // Marked before Put, which may move the cursor to the next row after the last column.
        shown_[screen_.cursorRow] = true;
        screen_.Put(*p);
        pending_ += *p;
    }
    if (styled_) AppendAttribute(vga::DefaultAttribute);
    shown_[screen_.cursorRow] = true;
    screen_.Put('\r');
    screen_.Put('\n');
    pending_ += "\r\n";
}

void TextOutput::SetAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    if (screen_.attributes[row][column] == attribute) return;
    screen_.attributes[row][column] = attribute;
    dirty_[row] = true;
}

void TextOutput::PaletteChanged() {
    for (uint8_t r = 0; r < vga::TextRows; ++r)
        for (uint8_t c = 0; c < vga::TextColumns; ++c)
            if (screen_.attributes[r][c] != vga::DefaultAttribute) {
                dirty_[r] = true;
                break;
            }
}

}  // namespace parts
