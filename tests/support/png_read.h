// Reads a PNG through libpng without any conversion, so a test sees what
// the file holds: colour type, palette, pHYs and the raw palette indices.
#pragma once

#include <png.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace quavers_test {

struct PngFile {
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
    std::vector<png_color> palette;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = -1;
    std::vector<uint8_t> pixels;  // rows of width * channels bytes
};

// false with a reason in error when the file is not a readable PNG.
inline bool ReadPng(const std::string& path, PngFile& out, std::string& error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        fclose(file);
        error = "libpng: out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = "not a valid PNG: " + path;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) out.palette.assign(colours, colours + count);
    int unit = 0;
    out.hasPhys = png_get_pHYs(png, info, &out.physX, &out.physY, &unit) & PNG_INFO_pHYs;
    out.physUnit = unit;
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.pixels.assign(rowBytes * static_cast<size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, out.pixels.data() + rowBytes * static_cast<size_t>(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

}  // namespace quavers_test
