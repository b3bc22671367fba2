#include "media/picture_files.h"

#include <png.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "media/output_file.h"
#include "media/quoted.h"
#include "platform/common/vga.h"

namespace pictures {
namespace {

// Until done, a failure frees libpng's state and removes the unfinished
// file (never what the name held before).
struct PngWriteGuard {
    OutputFile output;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) fclose(file);
    }
};

// libpng's failures end here instead of on standard error: the text is
// kept for the caller's own message.
[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
    std::string* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// pixels holds the rows as they are written, or, with blocks, the 320 x 200
// frame that blocks enlarges to width x height. physAcross and physDown
// (0: no pHYs chunk) are the pixels per unit across and down.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int colourType,
              const uint8_t (*palette)[3], uint32_t physAcross, uint32_t physDown, const PixelBlocks* blocks,
              std::string& error) {
    PngWriteGuard g;
    if (!g.output.Open(path, error)) return false;
    g.file = fdopen(g.output.Descriptor(), "wb");
    if (!g.file) {
        error = "cannot write " + Quoted(path) + ": " + strerror(errno);
        return false;
    }
    g.output.Release();
    std::string pngError;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, KeepPngError, IgnorePngWarning);
    if (!g.png || !(g.info = png_create_info_struct(g.png))) {
        error = "cannot write " + Quoted(path) + ": out of memory";
        return false;
    }
    // made before the setjmp: a libpng error jumps back to it, past
    // anything made after it, whose destructor would never run
    std::vector<uint8_t> row(blocks ? static_cast<size_t>(width) : 0);
    errno = 0;
    if (setjmp(png_jmpbuf(g.png))) {
        // a failed write leaves its reason in errno; libpng's own text otherwise
        error = "cannot write " + Quoted(path) + ": " + (errno ? strerror(errno) : pngError);
        return false;
    }
    png_init_io(g.png, g.file);
    png_set_IHDR(g.png, g.info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            colours[i].red = vga::Scale6To8(palette[i][0]);
            colours[i].green = vga::Scale6To8(palette[i][1]);
            colours[i].blue = vga::Scale6To8(palette[i][2]);
        }
        png_set_PLTE(g.png, g.info, colours, 256);
    }
    if (physAcross != 0) png_set_pHYs(g.png, g.info, physAcross, physDown, PNG_RESOLUTION_UNKNOWN);
    png_write_info(g.png, g.info);
    const int bytesPerPixel = colourType == PNG_COLOR_TYPE_PALETTE ? 1 : colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        if (blocks) {
            blocks->Row(pixels, y, row.data());
            png_write_row(g.png, row.data());
        } else {
            png_write_row(g.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * bytesPerPixel));
        }
    }
    png_write_end(g.png, g.info);
    png_destroy_write_struct(&g.png, &g.info);
    g.png = nullptr;
    const int closed = fclose(g.file);
    g.file = nullptr;
    if (closed != 0) {
        error = "cannot write " + Quoted(path) + ": " + strerror(errno);
        return false;
    }
    return g.output.Commit(error);
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3],
                     bool tallPixels, std::string& error) {
    // 6 pixels per unit across, 5 down: each pixel is 5 wide and 6 tall.
    return WritePng(path, pixels, width, height, PNG_COLOR_TYPE_PALETTE, palette, tallPixels ? 6 : 0, 5, nullptr,
                    error);
}

bool WriteFramePng(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3], PictureSize size,
                   std::string& error) {
    if (!SizeAllowed(size)) {
        error = "cannot write " + Quoted(path) + ": no picture of " + std::to_string(size.width) + " x " +
            std::to_string(size.height);
        return false;
    }
    const PixelBlocks blocks(size);
    uint32_t across = 0, down = 0;
    PixelsPerUnit(size, across, down);
    return WritePng(path, frame, size.width, size.height, PNG_COLOR_TYPE_PALETTE, palette, across, down, &blocks,
                    error);
}

bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    return WritePng(path, rgb, width, height, PNG_COLOR_TYPE_RGB, nullptr, 0, 0, nullptr, error);
}

bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return WritePng(path, rgba, width, height, PNG_COLOR_TYPE_RGBA, nullptr, 0, 0, nullptr, error);
}

}  // namespace pictures
