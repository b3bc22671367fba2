// A small model of a colour terminal for tests: it plays the bytes a
// screen or the farewell sends (printable text, UTF-8 characters, CR,
// LF, cursor moves, SGR colours in 24-bit, 256-colour and ANSI form, erase
// display, synchronized output) and keeps every cell's character and
// colours, so a test can look at the terminal as a person would.
#pragma once

#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vt {

// All ones lies above every 0xRRGGBB value and every 0x1000000 + index value, so it cannot be
// confused with a real colour.
constexpr uint32_t Default = 0xFFFFFFFFu;  // the terminal's default colour

struct Cell {
    uint32_t ch = ' ';
    uint32_t fg = Default;  // 0xRRGGBB, or 0x1000000 + index for 256 or 16 colours
    uint32_t bg = Default;
};

// Packs the three components into 0xRRGGBB.
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint32_t>(r) << 16 | g << 8 | b; }

class Screen {
public:
    // Cells are stored row-major, columns * rows of them, all blank in the default colours.
    Screen(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

    // Returns false on a sequence the model does not know.
    bool Play(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                // Only CSI sequences are modelled: ESC must be followed by '['.
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
                size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                // A sequence cut off before its final byte fails.
                if (j == bytes.size()) return false;
                if (!Csi(bytes.substr(i + 2, j - i - 2), bytes[j])) return false;
                i = j + 1;
            } else if (c == '\r') {
                column_ = 0;
                ++i;
            } else if (c == '\n') {
                // LF moves down without scrolling, stopping at the last row, and leaves the column
                // as it is, so a new line also needs CR.
                if (row_ + 1 < rows_) ++row_;
                ++i;
            } else if (c >= 0xC2 && c <= 0xF4) {
                // one character in UTF-8
                const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (i + length > bytes.size()) return false;
                // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for
                // 4; C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
                uint32_t ch = c & (0x3Fu >> (length - 1));
                for (size_t k = 1; k < length; ++k) {
                    const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
                    // Every continuation byte must be 10xxxxxx.
                    if ((next & 0xC0) != 0x80) return false;
                    ch = ch << 6 | (next & 0x3Fu);
                }
                Put(ch);
                i += length;
            } else if (c >= 0x20 && c < 0x7F) {
                Put(c);
                ++i;
            } else {
                // Other control bytes and stray continuation bytes make Play fail.
                return false;
            }
        }
        return true;
    }

    const Cell& At(int column, int row) const { return cells_[static_cast<size_t>(row * columns_ + column)]; }
    std::string RowText(int row) const {
        std::string text;
        // Non-ASCII characters read as '#', and trailing spaces are trimmed, so a blank row gives
        // "".
        for (int c = 0; c < columns_; ++c) text += static_cast<char>(At(c, row).ch < 0x80 ? At(c, row).ch : '#');
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    int row() const { return row_; }
    int column() const { return column_; }
    bool synchronized() const { return synchronized_; }
    int synchronizedFrames() const { return synchronizedFrames_; }

private:
    void Put(uint32_t ch) {
        // Past the right edge the character is dropped while the column still advances; there is
        // no wrap.
        if (column_ < columns_) {
            Cell& cell = cells_[static_cast<size_t>(row_ * columns_ + column_)];
            cell.ch = ch;
            cell.fg = fg_;
            cell.bg = bg_;
        }
        ++column_;
    }

    // Splits on ';' with empty fields as 0: "" gives {0}, and "38;2;1;2;3" gives {38, 2, 1, 2, 3}.
    static std::vector<int> Numbers(const std::string& parameters) {
        std::vector<int> numbers;
        std::string field;
        for (char ch : parameters + ";") {
            if (ch == ';') {
                numbers.push_back(field.empty() ? 0 : atoi(field.c_str()));
                field.clear();
            } else {
                field += ch;
            }
        }
        return numbers;
    }

    bool Csi(const std::string& parameters, char final) {
        // Mode 2026 'h' opens a synchronized frame; 'l' closes it and counts a frame only if one
        // was open.
        if (parameters == "?2026" && (final == 'h' || final == 'l')) {
            if (final == 'h') synchronized_ = true;
            if (final == 'l' && synchronized_) {
                synchronized_ = false;
                ++synchronizedFrames_;
            }
            return true;
        }
        const std::vector<int> n = Numbers(parameters);
        // For cursor moves, a missing or zero count means 1.
        const int first = n.empty() || n[0] == 0 ? 1 : n[0];
        switch (final) {
        case 'A': row_ = row_ - first < 0 ? 0 : row_ - first; return true;
        case 'B': row_ = row_ + first >= rows_ ? rows_ - 1 : row_ + first; return true;
        // Forward moves are not clamped; Put then drops anything written past the edge.
        case 'C': column_ += first; return true;
        case 'H':
            // H is 1-based, with a missing or zero field taken as 1.
            row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
            column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
            return true;
        case 'J':
            // Every parameter erases the whole display, and the cells take the current background.
            for (Cell& cell : cells_) cell = Cell{' ', Default, bg_};
            return true;
        case 'm':
            for (size_t k = 0; k < n.size(); ++k) {
                if (n[k] == 0) {
                    fg_ = bg_ = Default;
                } else if ((n[k] >= 30 && n[k] <= 37) || (n[k] >= 90 && n[k] <= 97)) {
                    // 30-37 map to indices 0-7 and 90-97 to 8-15, stored with the same 0x1000000
                    // offset as 256-colour indices.
                    fg_ = 0x1000000u + static_cast<uint32_t>(n[k] >= 90 ? n[k] - 90 + 8 : n[k] - 30);
                } else if ((n[k] >= 40 && n[k] <= 47) || (n[k] >= 100 && n[k] <= 107)) {
                    bg_ = 0x1000000u + static_cast<uint32_t>(n[k] >= 100 ? n[k] - 100 + 8 : n[k] - 40);
                } else if ((n[k] == 38 || n[k] == 48) && k + 1 < n.size()) {
                    const int kind = n[k];
                    uint32_t colour;
                    // Only ;2;r;g;b and ;5;n are accepted; k skips the consumed fields, so the
                    // loop's ++k lands on the next parameter.
                    if (n[k + 1] == 2 && k + 4 < n.size()) {
                        colour = Rgb(static_cast<uint8_t>(n[k + 2]), static_cast<uint8_t>(n[k + 3]),
                                     static_cast<uint8_t>(n[k + 4]));
                        k += 4;
                    } else if (n[k + 1] == 5 && k + 2 < n.size()) {
                        colour = 0x1000000u + static_cast<uint32_t>(n[k + 2]);
                        k += 2;
                    } else {
                        return false;
                    }
                    (kind == 38 ? fg_ : bg_) = colour;
                } else {
                    // Any other SGR parameter, bold included, makes Play fail.
                    return false;
                }
            }
            return true;
        default: return false;
        }
    }

    int columns_, rows_;
    std::vector<Cell> cells_;
    // The column can run past columns_ after Put or C, but the row always stays within range.
    int row_ = 0, column_ = 0;
    uint32_t fg_ = Default, bg_ = Default;
    bool synchronized_ = false;
    int synchronizedFrames_ = 0;
};

}  // namespace vt
