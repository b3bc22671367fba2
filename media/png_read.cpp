/*
 * Reads a PNG file into a PngFile without conversion. Header values, the palette (when a PLTE
 * chunk exists) and pHYs are copied first, then every row is read into one packed buffer. Any
 * libpng error jumps back to the setjmp point, which frees libpng's structures, closes the file
 * and returns false.
 */
#include "media/png_read.h"

#include <stdio.h>

namespace pictures {

bool ReadPng(const std::string& path, PngFile& out, std::string& error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // When only the info struct failed, the read struct is still freed; a null png passes null
        // so nothing is destroyed.
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        fclose(file);
        error = "out of memory";
        return false;
    }
    // Must be armed before the first libpng read call: libpng errors longjmp here from any later
    // step.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = path + " is not a readable PNG";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    out.palette.clear();
    png_colorp colours = nullptr;
    int count = 0;
    // A file without PLTE leaves palette empty, since it was cleared above.
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) out.palette.assign(colours, colours + count);
    int unit = 0;
    out.hasPhys = png_get_pHYs(png, info, &out.physX, &out.physY, &unit) & PNG_INFO_pHYs;
    out.physUnit = unit;
    // an interlaced file's passes are put together into whole rows
    const int passes = png_set_interlace_handling(png);
    // Row size is taken after the update, so it matches what png_read_row writes.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.pixels.assign(rowBytes * static_cast<size_t>(out.height), 0);
    // Each interlace pass rereads every row into the same zeroed buffer, so later passes add their
    // pixels to earlier ones; a plain file has one pass.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < out.height; ++y)
            png_read_row(png, out.pixels.data() + rowBytes * static_cast<size_t>(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

}  // namespace pictures
