// Picture files of the show's frames: indexed PNG (with the PC's tall
// pixels recorded in pHYs) and animated GIF, through libpng and giflib.
// Every file is created with the process umask's mode.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/frame.h"
#include "media/gif_lzw.h"
#include "media/pixel_blocks.h"

namespace pictures {

// The frame's indexed pixels with their 256-entry 6-bit palette.
constexpr int Width = FrameWidth;
constexpr int Height = FrameHeight;
using Palette6 = uint8_t[256][3];

// Writes pixels (width x height palette indices) as an indexed PNG whose
// palette is the 6-bit palette scaled to 8 bits. tallPixels adds the pHYs
// chunk of the 320 x 200 mode's 5:6 pixel. false with a reason in error.
// The picture goes to a temporary file beside path, renamed over it when
// complete: a failure leaves what path held before (see OutputFile). A new
// file gets the process umask's mode.
//
// One frame of the show as the screen shows it:
//   WriteIndexedPng(path, frame, Width, Height, palette, true, error)
// with frame the 64000 palette indices and palette the 256 6-bit entries
// in force (headless::Hooks::present hands over both).
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3],
                     bool tallPixels, std::string& error);

// Writes the 320 x 200 frame enlarged to size by whole pixels (see
// PixelBlocks) as an indexed PNG, with the pixel's shape at that size in
// pHYs (1:1 at 640 x 480 and 1600 x 1200, the PC's 5:6 at 320 x 200).
// Written and put in place as WriteIndexedPng does.
bool WriteFramePng(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3], PictureSize size,
                   std::string& error);

// The size a picture of a frame takes unless asked otherwise: 4:3 with
// square pixels, each frame pixel a 5 x 6 block.
constexpr PictureSize DefaultPngSize{1600, 1200};
// The size a GIF takes unless asked otherwise: 4:3 with square pixels,
// columns doubled and rows 2, 3, 2, 3, 2 times (a GIF cannot pack repeated
// rows, so it stays small).
constexpr PictureSize DefaultGifSize{640, 480};

// Writes 8-bit RGB pixels as a PNG (diff pictures).
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

// Writes 8-bit RGBA pixels, alpha not premultiplied, as a PNG (icons).
bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);

// An animated GIF of 320 x 200 frames enlarged to a size by whole pixels
// (see PixelBlocks), looping for ever. Each frame is
// given with the time it appears, in hundredths of a second from the start
// (the GIF's unit), and stays until the next one appears or the animation
// ends. Browsers play any delay under 2/100 s far slower (as 1/10 s), so
// no frame is kept shorter than that: a frame that would follow the
// previous one sooner replaces it, and a last frame that would stay less
// than 2/100 s is left out, its time going to the frame before.
//
// Each frame after the first stores only the rectangle whose colours
// changed, with a colour table of just the colours it needs (a smaller
// table codes in fewer bits); inside it an unchanged pixel is transparent
// or its own colour, whichever codes shorter, and the LZW coding is the
// shortest of a few (see LzwEncoder). Every frame composes to exactly the
// colours of the frame given.
//
// The writer never creates nor removes a file: it writes to a descriptor
// the caller opened (an OutputFile's) and closes it.
class GifWriter {
public:
    ~GifWriter();  // closes an unfinished file
    // Writes to fd, which it owns from now on (closed even on failure);
    // name is for the messages; size must be SizeAllowed.
    bool Open(int fd, const std::string& name, PictureSize size, std::string& error);
    bool AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], uint64_t startCentiseconds, std::string& error);
    // Writes what is held back and ends the animation at endCentiseconds.
    // A GIF needs one frame at least: with none, Close fails.
    bool Close(uint64_t endCentiseconds, std::string& error);
    // Closes the file unfinished (after a failure elsewhere).
    void Discard();

private:
    struct Held {
        std::vector<uint8_t> pixels;
        uint8_t palette[256][3];
        uint64_t start;
    };
    bool Write(const Held& frame, uint64_t delay, std::string& error);
    bool Fail(std::string& error);
    bool Flush(std::string& error);
    void PlanColours();
    friend struct GifOutput;  // giflib's output

    void* file_ = nullptr;  // GifFileType
    int fd_ = -1;           // its descriptor, while file_ is open
    std::string path_;
    std::vector<uint8_t> buffer_;  // what giflib has written, until the frame is complete
    std::vector<Held> held_;       // frames not written yet: at most 2, at the start HeldAtStart
    std::vector<uint8_t> previous_;
    uint32_t previousColours_[256] = {};  // the previous frame's palette, packed (see Write)
    PixelBlocks blocks_{PictureSize{}};
    std::vector<uint8_t> primary_, alternate_;        // each frame pixel's symbols
    std::vector<uint8_t> outPrimary_, outAlternate_;  // the rectangle's, enlarged
    std::vector<uint8_t> row_;                        // one enlarged row
    std::vector<uint8_t> codes_, bestCodes_;
    LzwEncoder lzw_;
    std::vector<uint32_t> globalTable_;   // the first frame's colour table
    int globalTransparent_ = -1;          // its transparent entry
    std::vector<uint32_t> plannedTable_;  // the colours of the frames held at the start
    uint64_t written_ = 0;
};

}  // namespace pictures
