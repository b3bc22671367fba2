// Where the 320 x 200 picture goes in a window of any size, for every host
// that draws it in a window: the PC's 4:3 shape (tall pixels), as large as
// fits and centred, the rest black; and the first window size.
#pragma once

#include <stdint.h>

#include "engine/frame.h"

namespace parts {

// The frame at the PC's 4:3: FrameWidth x FourByThreeHeight (320 x 240).
constexpr int FourByThreeHeight = FrameWidth * 3 / 4;

// The 4:3 shape counted in units of any size (pixels: 1 x 1; a terminal's
// cells: cellWidth x cellHeight pixels). The height, in units unit pixels
// tall, of a 4:3 rectangle width pixels wide, rounded to the nearest
// (halves up); and the width, in units unit pixels wide, of one height
// pixels tall, rounded down (it never outgrows the height it came from).
constexpr int64_t FourByThreeUnitsTall(int64_t width, int64_t unit) { return (3 * width + 2 * unit) / (4 * unit); }
constexpr int64_t FourByThreeUnitsWide(int64_t height, int64_t unit) { return 4 * height / (3 * unit); }

struct Viewport {
    int x, y, width, height;
};

// The largest 4:3 rectangle in width x height, centred (never empty).
inline Viewport FitFourByThree(int width, int height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    int w = width, h = height;
    if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4)
        w = static_cast<int>((static_cast<int64_t>(height) * 4 + 1) / 3);
    else
        h = static_cast<int>(FourByThreeUnitsTall(width, 1));
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    return Viewport{(width - w) / 2, (height - h) / 2, w, h};
}

// The first window size, as a multiple of 320 x 240: the largest whole one
// that takes at most nine tenths of the usable desktop each way (at least
// 1).
inline int InitialScale(int usableWidth, int usableHeight) {
    int k = 1;
    while (FrameWidth * (k + 1) * 10 <= usableWidth * 9 && FourByThreeHeight * (k + 1) * 10 <= usableHeight * 9) ++k;
    return k;
}

}  // namespace parts
