// Reads a PNG through libpng without any conversion, so the caller sees
// what the file holds: colour type, bit depth, palette, pHYs and the raw
// rows (palette indices for an indexed picture).
#pragma once

#include <png.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace pictures {

struct PngFile {
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
    std::vector<png_color> palette;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = -1;
    std::vector<uint8_t> pixels;  // rows of width * channels bytes, packed
};

// false with a reason in error when the file cannot be opened or is not a
// readable PNG.
bool ReadPng(const std::string& path, PngFile& out, std::string& error);

}  // namespace pictures
