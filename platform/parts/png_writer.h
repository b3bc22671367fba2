// The one PNG writer (libpng), for every picture a program makes: the
// render tool's frames and stills, the window's screenshots, the icons and
// the terminal's kitty and iTerm2 pictures. It writes whatever sink it is
// given (a file, a string), row by row from whatever source it is given,
// so a picture enlarged on the way is never held whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace parts {

struct PngPicture {
    enum class Kind : uint8_t { Indexed, Rgb, Rgba };
    Kind kind = Kind::Indexed;
    int width = 0, height = 0;
    uint8_t palette[256][3] = {};  // Indexed: 256 colours, 8 bits each
    uint32_t physAcross = 0;       // the pixel's shape in pixels per unit
    uint32_t physDown = 0;         // across and down (pHYs); 0: not recorded
    int compression = -1;          // zlib's level, 0 to 9; -1: libpng's default
    // Row y: width pixels of 1, 3 or 4 bytes (Indexed, Rgb, Rgba), either
    // pointed at or made in buffer (width * bytes per pixel) and returned.
    const uint8_t* (*row)(const void* source, int y, uint8_t* buffer) = nullptr;
    const void* source = nullptr;
};

// Writes picture through write (false: the write failed, errno set); false
// with libpng's reason in error when libpng fails, an empty error when a
// write did (errno tells why).
bool WritePng(const PngPicture& picture, bool (*write)(void* sink, const uint8_t* bytes, size_t count), void* sink,
              std::string& error);

// The rows of width x height pixels of bytesPerPixel bytes, one after another.
struct PackedRows {
    const uint8_t* pixels;
    size_t rowBytes;
    static const uint8_t* Row(const void* self, int y, uint8_t*) {
        const PackedRows& rows = *static_cast<const PackedRows*>(self);
        return rows.pixels + static_cast<size_t>(y) * rows.rowBytes;
    }
};

}  // namespace parts
