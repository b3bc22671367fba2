// The board the show advertises: its name and dial-up number, as the
// banner's two texts with their pen starts and as the farewell line.
// The driver reads the board on show through BannerOnShow,
// TextStartOnShow and FarewellOnShow, in one of two forms (the end of
// this file).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The board's dial-up number (four digits, a hyphen, six digits): the
// banner's second text and the farewell line both come from it.
constexpr char DialUpNumber[] = "0531-748261";
static_assert(sizeof DialUpNumber == 12, "four digits, a hyphen, six digits");

constexpr char BoardName[] = "QUENTOBRIX";
constexpr char CreditLine[] = "Code: Pelwinke/QeLM";

// A board's own name: 1 to 10 of A-Z (a-z taken as A-Z), 0-9, space and
// + - ( ); its number: 1 to 11 of 0-9, space and + - ( ).
constexpr size_t BoardNameLongest = 10, BoardNumberLongest = 11;
// What a complaint about either says is allowed.
constexpr char BoardNameRule[] = "1 to 10 characters of A-Z, 0-9, space, + - ( )";
constexpr char BoardNumberRule[] = "1 to 11 characters of 0-9, space, + - ( )";

// Glyph numbers of the two banner texts: glyphs[n - 1][k - 1] is glyph k
// of text n (1..26 A-Z, 27..36 digits, 37 +, 38 -, 39 (, 40 ), 0 none).
struct BannerTable {
    uint8_t glyphs[2][12];
};

struct FarewellText {
    char text[80];
};

// Everything of the show that names the board. Bytes only, so its layout
// is the same in every build (the DOS writer patches it into the .COM).
struct BoardTexts {
    BannerTable bannerTexts;
    uint8_t textStarts[2];  // pen starts of texts 1 and 2
    FarewellText farewellLine;
};
static_assert(sizeof(BoardTexts) == 106, "bytes only, no padding");

namespace board_detail {

constexpr uint8_t GlyphMinus = 38;
constexpr uint8_t GlyphI = 9;
constexpr uint8_t GlyphOne = 28;

// A character's glyph; 0 for a space and for anything without one.
constexpr uint8_t GlyphOf(char ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 1);
    if (ch >= 'A' && ch <= 'Z') return static_cast<uint8_t>(ch - 'A' + 1);
    if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0' + 27);
    if (ch == '+') return 37;
    if (ch == '-') return GlyphMinus;
    if (ch == '(') return 39;
    if (ch == ')') return 40;
    return 0;
}

constexpr bool InRule(const char* text, size_t longest, bool letters) {
    if (text == nullptr) return false;
    size_t n = 0;
    for (; text[n] != 0; ++n) {
        const char ch = text[n];
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (n == longest || (letter && !letters)) return false;
        if (!letter && ch != ' ' && GlyphOf(ch) == 0) return false;
    }
    return n > 0;
}

// The pen's travel over a text up to and including its last glyph that
// draws: 18 a glyph, 10 after I and 1.
constexpr uint16_t Advance(const uint8_t (&glyphs)[12]) {
    uint16_t travelled = 0, drawn = 0;
    for (uint8_t glyph : glyphs) {
        travelled = static_cast<uint16_t>(travelled + (glyph == GlyphI || glyph == GlyphOne ? 10 : 18));
        if (glyph != 0) drawn = travelled;
    }
    return drawn;
}

// A text centred where the default text is: its start moves by half the
// difference of the advances, rounded down.
constexpr uint8_t CentredStart(uint8_t defaultStart, uint16_t defaultAdvance, uint16_t advance) {
    const int difference = static_cast<int>(defaultAdvance) - static_cast<int>(advance);
    const int half = difference >= 0 ? difference / 2 : -((1 - difference) / 2);
    return static_cast<uint8_t>(defaultStart + half);
}

constexpr uint8_t DefaultStarts[2] = {35, 50};

}  // namespace board_detail

constexpr bool BoardNameInRule(const char* name) { return board_detail::InRule(name, BoardNameLongest, true); }
constexpr bool BoardNumberInRule(const char* number) { return board_detail::InRule(number, BoardNumberLongest, false); }

namespace board_detail {

// The texts without their starts: the name between two minus signs, the
// number, glyph 0 up to twelve; the farewell line with the name in capitals.
constexpr BoardTexts Texts(const char* name, const char* number) {
    BoardTexts b{};
    size_t k = 0;
    b.bannerTexts.glyphs[0][k++] = GlyphMinus;
    for (const char* p = name; *p; ++p) b.bannerTexts.glyphs[0][k++] = GlyphOf(*p);
    b.bannerTexts.glyphs[0][k] = GlyphMinus;
    k = 0;
    for (const char* p = number; *p; ++p) b.bannerTexts.glyphs[1][k++] = GlyphOf(*p);
    const char* parts[] = {" Now you've seen the notes, get them at: ", name, " - ", number};
    size_t n = 0;
    for (int i = 0; i < 4; ++i)
        for (const char* p = parts[i]; *p; ++p)
            b.farewellLine.text[n++] = i == 1 && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
    return b;
}

constexpr BoardTexts Defaults = Texts(BoardName, DialUpNumber);
constexpr uint16_t DefaultAdvances[2] = {Advance(Defaults.bannerTexts.glyphs[0]),
                                         Advance(Defaults.bannerTexts.glyphs[1])};
static_assert(DefaultAdvances[0] == 208 && DefaultAdvances[1] == 182, "the default texts' advances");

}  // namespace board_detail

// The board's texts for a name and a number in the rule (check them first
// with BoardNameInRule and BoardNumberInRule); null keeps the default's.
constexpr BoardTexts MakeBoard(const char* name, const char* number) {
    BoardTexts b = board_detail::Texts(name ? name : BoardName, number ? number : DialUpNumber);
    for (int n = 0; n < 2; ++n)
        b.textStarts[n] = board_detail::CentredStart(board_detail::DefaultStarts[n], board_detail::DefaultAdvances[n],
                                                     board_detail::Advance(b.bannerTexts.glyphs[n]));
    return b;
}

constexpr BoardTexts DefaultBoard = MakeBoard(BoardName, DialUpNumber);
static_assert(DefaultBoard.textStarts[0] == 35 && DefaultBoard.textStarts[1] == 50, "the defaults keep their starts");

// The default board as the program's own constants: the banner texts
// (defined in driver/banner.cpp) and the farewell line.
extern const BannerTable BannerTexts;
constexpr FarewellText FarewellLine = DefaultBoard.farewellLine;

// The board on show, one form per build:
//   fixed     the default's, in the constants above and with its pen
//             starts in the code: the DOS program, whose .COM
//             quavers-render --com writes with another board by setting
//             those bytes (its build defines QUAVERS_BOARD_FIXED);
//   settable  Board, which a host sets before StartUp: every other host.
#ifdef QUAVERS_BOARD_FIXED
#include "driver/board_fixed.h"
#else
#include "driver/board_settable.h"
#endif
