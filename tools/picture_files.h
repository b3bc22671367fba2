// Picture files of the show's frames: indexed PNG (with the PC's tall
// pixels recorded in pHYs) and animated GIF, through libpng and giflib.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace pictures {

// 320 x 200 indexed pixels with their 256-entry 6-bit palette.
constexpr int Width = 320;
constexpr int Height = 200;
using Palette6 = uint8_t[256][3];

// Writes pixels (width x height palette indices) as an indexed PNG whose
// palette is the 6-bit palette scaled to 8 bits. tallPixels adds the pHYs
// chunk of the 320 x 200 mode's 5:6 pixel. false with a reason in error.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t (*palette)[3], bool tallPixels, std::string& error);

// Writes 8-bit RGB pixels as a PNG (diff pictures).
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

// Writes 8-bit RGBA pixels, alpha not premultiplied, as a PNG (icons).
bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);

// Reads a PNG as 8-bit RGB, whatever its colour type.
bool ReadRgbPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);

// An animated GIF of 320 x 200 frames, looping, with delays that follow the
// VGA's 70.086 frames a second as closely as 1/100 s steps allow (a
// repeating pattern of 1 and 2 hundredths). Each frame after the first
// stores only the rectangle that changed.
class GifWriter {
public:
    ~GifWriter();
    bool Open(const std::string& path, std::string& error);
    bool AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], std::string& error);
    bool Close(std::string& error);

private:
    void* file_ = nullptr;  // GifFileType
    std::string path_;
    std::vector<uint8_t> previous_;
    uint8_t globalPalette_[256][3] = {};
    uint64_t frames_ = 0;
};

}  // namespace pictures
