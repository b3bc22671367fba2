/*
 * Encodes a PNG with libpng, taking rows one at a time from picture.row and handing the bytes to a
 * caller's write callback. Sink carries the callback and its context as libpng's I/O pointer. A
 * failed write raises png_error with an empty message, which KeepPngError stores in the caller's
 * error string. It then longjmps back to WritePng's setjmp, which frees the libpng structures and
 * returns false. Warnings are dropped.
 */
#include "platform/parts/png_writer.h"

#include <png.h>

#include <vector>

namespace parts {
namespace {

struct Sink {
    bool (*write)(void*, const uint8_t*, size_t);
    void* sink;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    const Sink& s = *static_cast<const Sink*>(png_get_io_ptr(png));
    // The empty message leaves error empty, which is how a write failure is told apart from
    // libpng's own.
    if (!s.write(s.sink, data, length)) png_error(png, "");
}

// Bytes go straight to the sink, so there is nothing to flush.
void PngFlush(png_structp) {}

// libpng's failures end here instead of on standard error: the text is
// kept for the caller's own message.
[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
    // The pointer given at creation: WritePng's error string.
    std::string* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "libpng error";
    // Jumps back to the setjmp in WritePng.
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const PngPicture& picture, bool (*write)(void*, const uint8_t*, size_t), void* sink, std::string& error) {
    error.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, KeepPngError, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers either creation failing; the write struct is freed if it was made.
    if (!info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // Indexed 1 byte per pixel, Rgb 3, Rgba 4; sizes the row buffer.
    const int bytesPerPixel = picture.kind == PngPicture::Kind::Indexed ? 1
        : picture.kind == PngPicture::Kind::Rgb                         ? 3
                                                                        : 4;
    // made before the setjmp: a libpng error jumps back to it, past
    // anything made after it, whose destructor would never run
    std::vector<uint8_t> buffer(static_cast<size_t>(picture.width) * static_cast<size_t>(bytesPerPixel));
    // On WritePng's stack, so it lives until writing ends.
    Sink s{write, sink};
    // Nonzero only when a libpng error has jumped back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &s, PngWrite, PngFlush);
    // A negative level keeps libpng's default.
    if (picture.compression >= 0) png_set_compression_level(png, picture.compression);
    const int colourType = picture.kind == PngPicture::Kind::Indexed ? PNG_COLOR_TYPE_PALETTE
        : picture.kind == PngPicture::Kind::Rgb                      ? PNG_COLOR_TYPE_RGB
                                                                     : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.kind == PngPicture::Kind::Indexed) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = png_color{picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
        // All 256 palette entries are written, whether or not the pixels use them.
        png_set_PLTE(png, info, colours, 256);
    }
    // pHYs is written only when physAcross is nonzero.
    if (picture.physAcross != 0) png_set_pHYs(png, info, picture.physAcross, picture.physDown, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.row(picture.source, y, buffer.data())));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace parts
