// The frame enlarged for a picture or a video without blending: every
// output pixel is one of the frame's palette indices, so the colours stay
// exact and the edges crisp. Output column (row) i shows the frame column
// (row) whose span holds i's centre: at a whole multiple each frame pixel
// becomes an exact block (5 x 6 for 1600 x 1200), otherwise the repeats
// follow a fixed pattern (640 x 480: every column twice, the rows 2, 3, 2,
// 3, 2 times in each run of five). The window's crisp scaler takes the same
// columns and rows at whole multiples.
//
// Sizes run from the frame's own 320 x 200 to 12 times that each way, so
// no frame pixel is ever left out.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/frame.h"

namespace pictures {

struct PictureSize {
    int width = FrameWidth;
    int height = FrameHeight;
};

constexpr int LargestEnlargement = 12;

inline bool SizeAllowed(PictureSize size) {
    return size.width >= FrameWidth && size.width <= FrameWidth * LargestEnlargement && size.height >= FrameHeight &&
        size.height <= FrameHeight * LargestEnlargement;
}

// The pixel's shape at a size, as the PNG pHYs chunk records it: pixels per
// unit across and down (3 width : 4 height, in lowest terms, since the
// whole picture is 4:3). 320 x 200 gives 6:5, the PC's 5-wide-by-6-tall
// pixel; 640 x 480 and 1600 x 1200 give 1:1.
inline void PixelsPerUnit(PictureSize size, uint32_t& across, uint32_t& down) {
    uint32_t a = 3u * static_cast<uint32_t>(size.width), b = 4u * static_cast<uint32_t>(size.height);
    uint32_t x = a, y = b;
    while (y != 0) {
        const uint32_t r = x % y;
        x = y;
        y = r;
    }
    across = a / x;
    down = b / x;
}

class PixelBlocks {
public:
    // size must be SizeAllowed.
    explicit PixelBlocks(PictureSize size) : size_(size) {
        Fill(columns_, size.width, FrameWidth);
        Fill(rows_, size.height, FrameHeight);
    }

    PictureSize size() const { return size_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    // The frame column (row) that output column x (row y) shows.
    int ColumnSource(int x) const { return columns_[static_cast<size_t>(x)]; }
    int RowSource(int y) const { return rows_[static_cast<size_t>(y)]; }
    // The first output column (row) that shows frame column (row) i;
    // i = FrameWidth (FrameHeight) gives the width (height).
    int FirstColumn(int i) const { return First(columns_, i); }
    int FirstRow(int i) const { return First(rows_, i); }

    // Output row y of the frame's 320 x 200 indices: width() indices.
    void Row(const uint8_t* frame, int y, uint8_t* out) const {
        const uint8_t* in = frame + static_cast<size_t>(RowSource(y)) * FrameWidth;
        if (size_.width == FrameWidth) {
            memcpy(out, in, FrameWidth);
            return;
        }
        for (size_t x = 0; x < columns_.size(); ++x) out[x] = in[columns_[x]];
    }

private:
    static void Fill(std::vector<uint16_t>& map, int count, int sources) {
        map.resize(static_cast<size_t>(count));
        // centre of output i: (i + 1/2) sources / count frame pixels
        for (int i = 0; i < count; ++i)
            map[static_cast<size_t>(i)] =
                static_cast<uint16_t>((2 * static_cast<int64_t>(i) + 1) * sources / (2 * static_cast<int64_t>(count)));
    }
    static int First(const std::vector<uint16_t>& map, int i) {
        size_t lo = 0, hi = map.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (map[mid] < i)
                lo = mid + 1;
            else
                hi = mid;
        }
        return static_cast<int>(lo);
    }

    PictureSize size_;
    std::vector<uint16_t> columns_, rows_;
};

}  // namespace pictures
