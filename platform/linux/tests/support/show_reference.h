// What the tests of the window and of the screen saver look for on an X
// screen: the show's first frames as the headless host draws them (the
// banner's white pixels of either text, the show's colours), and a look at
// a 1600 x 1200 picture (the frame enlarged 5 x 6) against them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/parts/vga.h"
#include "platform/headless/headless_host.h"

namespace show_reference {

struct Reference {
    std::vector<uint8_t> text1, text2;  // 320 x 200, 1 where the banner's white is
    std::set<uint32_t> palette;         // 0xRRGGBB of the show's colours
};

inline void Capture(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t, void* user) {
    auto* out = static_cast<std::pair<std::vector<uint8_t>, std::set<uint32_t>>*>(user);
    out->first.assign(frame, frame + 64000);
    for (int i = 0; i < 256; ++i)
        out->second.insert(static_cast<uint32_t>(vga::Scale6To8(palette[i][0])) << 16 |
                           static_cast<uint32_t>(vga::Scale6To8(palette[i][1])) << 8 | vga::Scale6To8(palette[i][2]));
}

// The show's reference for a board.
inline Reference ReferenceFor(const BoardTexts& board) {
    Reference r;
    for (int text = 1; text <= 2; ++text) {
        headless::Script script;
        script.board = board;
        script.ticks = {text == 1 ? 0u : 149u};  // a step of 150 switches to text 2
        std::pair<std::vector<uint8_t>, std::set<uint32_t>> shot;
        headless::Hooks hooks;
        hooks.present = Capture;
        hooks.user = &shot;
        headless::Run(script, hooks);
        std::vector<uint8_t>& mask = text == 1 ? r.text1 : r.text2;
        for (uint8_t p : shot.first) mask.push_back(p == 255 ? 1 : 0);
        r.palette = shot.second;
    }
    return r;
}

// The show's own board.
inline const Reference& Expected() {
    static const Reference reference = ReferenceFor(DefaultBoard);
    return reference;
}

// One look at the picture: 320 x 200 blocks of 5 x 6 pixels from (x0, y0)
// of image.
struct Look {
    bool text1 = true, text2 = true;  // the white pixels are that banner text
    bool black = true;                // all black (the graphics mode before a frame)
    std::string strange;              // the first colour off the show's palette
    std::string blurred;              // the first block that is not one colour
};

inline Look LookAt(XImage* image, int x0, int y0, const Reference& expected = Expected()) {
    Look look;
    for (int row = 0; row < 1200; ++row)
        for (int column = 0; column < 1600; ++column) {
            const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x0 + column, y0 + row)) & 0xFFFFFF;
            const bool white = pixel == 0xFFFFFF;
            const size_t source = static_cast<size_t>(row / 6 * 320 + column / 5);
            if (white != (expected.text1[source] != 0)) look.text1 = false;
            if (white != (expected.text2[source] != 0)) look.text2 = false;
            if (pixel != 0) look.black = false;
            if (look.strange.empty() && !expected.palette.count(pixel))
                look.strange = std::to_string(column) + "," + std::to_string(row) + ": " + std::to_string(pixel);
            const uint32_t corner =
                static_cast<uint32_t>(XGetPixel(image, x0 + column / 5 * 5, y0 + row / 6 * 6)) & 0xFFFFFF;
            if (look.blurred.empty() && pixel != corner)
                look.blurred = std::to_string(column) + "," + std::to_string(row);
        }
    return look;
}

// "" when the look shows a frame of the show (only its colours, every
// block one colour, the white pixels one of the banner's texts, not all
// black), else what it shows instead.
inline std::string Verdict(const Look& look) {
    if (!look.strange.empty()) return "a colour that is not on the show's palette at " + look.strange;
    if (look.black) return "black";
    if (!look.blurred.empty()) return "a 5 x 6 block of two colours at " + look.blurred;
    if (!look.text1 && !look.text2) return "white pixels that are neither banner text";
    return "";
}

}  // namespace show_reference
