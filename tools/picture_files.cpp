/*
 * Writes and reads PNG files through libpng and builds looping animated GIFs through giflib.
 * WritePng serves all three PNG writers: it sets the header, an optional palette scaled from 6-bit
 * entries and an optional pHYs chunk, then writes the rows, while PngWriteGuard releases what was
 * made on each early return. ReadRgbPng has libpng convert any PNG to packed 8-bit RGB. GifWriter
 * is used as Open, then AddFrame per frame, then Close; it keeps the previous frame and first
 * palette so that later frames store only what changed.
 */
#include "tools/picture_files.h"

#include <gif_lib.h>
#include <png.h>
#include <string.h>

#include <cerrno>
#include <cstdio>

#include "platform/common/pc_clocks.h"
#include "platform/common/vga.h"

namespace pictures {
namespace {

// Owns the open file and libpng structs so that each early return from WritePng, including the one
// after a libpng error jump, frees them and closes the file.
struct PngWriteGuard {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() {
        // info is passed only when it was created, since creating it can fail after png succeeded.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) fclose(file);
    }
};

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int colourType,
              const uint8_t (*palette)[3], bool tallPixels, std::string& error) {
    PngWriteGuard g;
    g.file = fopen(path.c_str(), "wb");
    if (!g.file) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!g.png || !(g.info = png_create_info_struct(g.png))) {
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    // libpng jumps back here when a later call fails; the guard then cleans up on return.
    if (setjmp(png_jmpbuf(g.png))) {
        error = "cannot write " + path + ": " + strerror(errno);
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
    // 6 pixels per unit across, 5 down: each pixel is 5 wide and 6 tall.
    if (tallPixels) png_set_pHYs(g.png, g.info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(g.png, g.info);
    // Row stride follows the colour type: palette 1 byte, RGBA 4, otherwise RGB 3; e.g. RGB width
    // 320 puts row 2 at 2 * 320 * 3 = 1920.
    const int bytesPerPixel = colourType == PNG_COLOR_TYPE_PALETTE ? 1 : colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    for (int y = 0; y < height; ++y)
        png_write_row(g.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * bytesPerPixel));
    png_write_end(g.png, g.info);
    // The struct is freed and the file closed here, fields cleared, so the guard does neither
    // twice; fclose is checked because flushing the last buffered bytes can still fail.
    png_destroy_write_struct(&g.png, &g.info);
    g.png = nullptr;
    const int closed = fclose(g.file);
    g.file = nullptr;
    if (closed != 0) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Start of frame k in hundredths of a second, rounded.
uint64_t FrameStartCentiseconds(uint64_t k) { return pc::BeatNearest(k, 100); }

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t (*palette)[3], bool tallPixels, std::string& error) {
    return WritePng(path, pixels, width, height, PNG_COLOR_TYPE_PALETTE, palette, tallPixels, error);
}

bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    return WritePng(path, rgb, width, height, PNG_COLOR_TYPE_RGB, nullptr, false, error);
}

bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return WritePng(path, rgba, width, height, PNG_COLOR_TYPE_RGBA, nullptr, false, error);
}

bool ReadRgbPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        return false;
    }
    // The format is set after the header is read, so finish_read converts whatever colour type the
    // file has; PNG_IMAGE_SIZE then sizes the buffer for that format, and row stride 0 means rows
    // packed end to end.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// Closes only when Close was never called or Open succeeded without Close; the close result is
// dropped here.
GifWriter::~GifWriter() {
    if (file_) {
        int code = 0;
        EGifCloseFile(static_cast<GifFileType*>(file_), &code);
    }
}

bool GifWriter::Open(const std::string& path, std::string& error) {
    int code = 0;
    path_ = path;
    // false lets an existing file be overwritten.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    if (!gif) {
        error = "cannot write " + path + ": " + (errno ? strerror(errno) : GifErrorString(code));
        return false;
    }
    file_ = gif;
    // Selects GIF89, which the graphic control and application extensions written later need.
    EGifSetGifVersion(gif, true);
    return true;
}

bool GifWriter::AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], std::string& error) {
    GifFileType* gif = static_cast<GifFileType*>(file_);
    auto fail = [&]() {
        error = "cannot write " + path_ + ": " + GifErrorString(gif->Error);
        return false;
    };
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = vga::Scale6To8(palette[i][0]);
        colours[i].Green = vga::Scale6To8(palette[i][1]);
        colours[i].Blue = vga::Scale6To8(palette[i][2]);
    }
    // The whole screen: the first frame and any frame with its own palette store every pixel.
    int left = 0, top = 0, right = Width - 1, bottom = Height - 1;
    bool localColours = false;
    if (frames_ == 0) {
        ColorMapObject* map = GifMakeMapObject(256, colours);
        const int put = EGifPutScreenDesc(gif, Width, Height, 8, 0, map);
        GifFreeMapObject(map);
        if (put == GIF_ERROR) return fail();
        // Saved so later frames can tell whether their palette differs from the global map.
        memcpy(globalPalette_, palette, sizeof globalPalette_);
        const uint8_t loop[3] = {1, 0, 0};  // loop for ever
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif) == GIF_ERROR)
            return fail();
        previous_.assign(pixels, pixels + Width * Height);
    } else {
        localColours = memcmp(globalPalette_, palette, sizeof globalPalette_) != 0;
        // the rectangle that changed; an unchanged frame still stores one pixel
        left = Width, top = Height, right = -1, bottom = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (pixels[y * Width + x] != previous_[y * Width + x]) {
                    if (x < left) left = x;
                    if (x > right) right = x;
                    if (y < top) top = y;
                    bottom = y;
                }
        // With a new palette even unchanged indices look different, so the whole frame is redrawn
        // under a local map.
        if (localColours) {
            left = 0, top = 0, right = Width - 1, bottom = Height - 1;
        } else if (right < 0) {
            left = 0, top = 0, right = 0, bottom = 0;
        }
        memcpy(previous_.data(), pixels, Width * Height);
    }
    // A difference of rounded start times, so rounding never builds up across frames.
    const uint64_t delay = FrameStartCentiseconds(frames_ + 1) - FrameStartCentiseconds(frames_);
    // disposal 1: leave the frame in place for the next one to draw over
    const uint8_t control[4] = {1 << 2, static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8), 0};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) return fail();
    ColorMapObject* localMap = localColours ? GifMakeMapObject(256, colours) : nullptr;
    const int put = EGifPutImageDesc(gif, left, top, right - left + 1, bottom - top + 1, false, localMap);
    if (localMap) GifFreeMapObject(localMap);
    if (put == GIF_ERROR) return fail();
    // One line per row of the rectangle, starting at column left of that row in the full frame.
    for (int y = top; y <= bottom; ++y)
        if (EGifPutLine(gif, const_cast<GifPixelType*>(pixels + y * Width + left), right - left + 1) == GIF_ERROR)
            return fail();
    ++frames_;
    return true;
}

bool GifWriter::Close(std::string& error) {
    if (!file_) return true;
    int code = 0;
    // file_ is cleared whatever the result, so the destructor never closes it again and a second
    // Close returns true.
    const int closed = EGifCloseFile(static_cast<GifFileType*>(file_), &code);
    file_ = nullptr;
    if (closed == GIF_ERROR) {
        error = "cannot write " + path_ + ": " + GifErrorString(code);
        return false;
    }
    return true;
}

}  // namespace pictures
