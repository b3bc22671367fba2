/*
 * Writes PNG pictures of frames and colour buffers through parts::WritePng, each into an
 * OutputFile that is committed only once the whole picture is written. Each public writer fills a
 * PngPicture (size, kind, palette, pixel shape) and picks a row source: PackedRows for pixels
 * already laid out, or EnlargedRows, which takes each row from PixelBlocks. WritePng is given
 * WriteToDescriptor with the OutputFile's descriptor for its bytes. On any failure the writer
 * returns before Commit, so the OutputFile's destructor discards the temporary file.
 */
#include "media/picture_files.h"

#include <string.h>

#include <cerrno>

#include "media/output_file.h"
#include "platform/command_line/quoted.h"
#include "platform/parts/png_writer.h"
#include "platform/parts/vga.h"

namespace pictures {

using command_line::QuotedPath;
namespace {

// fd points at an int holding the descriptor. WriteEvery gets no stopAsked here, so a write broken
// by EINTR is not tried again.
bool WriteToDescriptor(void* fd, const uint8_t* bytes, size_t count) {
    return WriteEvery(*static_cast<int*>(fd), bytes, count);
}

// Writes picture to path through an OutputFile: a failure removes the
// unfinished file (never what the name held before).
bool WritePngFile(const std::string& path, const parts::PngPicture& picture, std::string& error) {
    OutputFile output;
    if (!output.Open(path, error)) return false;
    int fd = output.Descriptor();
    std::string pngError;
    // errno is cleared so that any nonzero value after WritePng comes from this write, not from an
    // earlier call.
    errno = 0;
    if (!parts::WritePng(picture, WriteToDescriptor, &fd, pngError)) {
        // a failed write leaves its reason in errno; libpng's own text otherwise
        error = "cannot write " + QuotedPath(path) + ": " + (pngError.empty() && errno ? strerror(errno) : pngError);
        // No Commit: the OutputFile's destructor calls Discard, which removes the unfinished
        // temporary file.
        return false;
    }
    return output.Commit(error);
}

// The frame enlarged by blocks, row by row.
struct EnlargedRows {
    const uint8_t* frame;
    const PixelBlocks* blocks;
    static const uint8_t* Row(const void* self, int y, uint8_t* buffer) {
        const EnlargedRows& rows = *static_cast<const EnlargedRows*>(self);
        // The row is built in the caller's buffer, and that buffer is the pointer returned.
        rows.blocks->Row(rows.frame, y, buffer);
        return buffer;
    }
};

// An indexed picture with the 6-bit palette scaled to 8 bits.
parts::PngPicture IndexedPicture(int width, int height, const uint8_t (*palette)[3]) {
    parts::PngPicture picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) picture.palette[i][k] = vga::Scale6To8(palette[i][k]);
    return picture;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3],
                     bool tallPixels, std::string& error) {
    parts::PngPicture picture = IndexedPicture(width, height, palette);
    // 6 pixels per unit across, 5 down: each pixel is 5 wide and 6 tall.
    if (tallPixels) picture.physAcross = 6, picture.physDown = 5;
    // picture.source points at this local, which lives until WritePngFile returns.
    const parts::PackedRows rows{pixels, static_cast<size_t>(width)};
    picture.row = parts::PackedRows::Row;
    picture.source = &rows;
    return WritePngFile(path, picture, error);
}

bool WriteFramePng(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3], PictureSize size,
                   std::string& error) {
    // The size is checked before PixelBlocks and the picture are built from it.
    if (!SizeAllowed(size)) {
        error = "cannot write " + QuotedPath(path) + ": no picture of " + std::to_string(size.width) + " x " +
            std::to_string(size.height);
        return false;
    }
    const PixelBlocks blocks(size);
    parts::PngPicture picture = IndexedPicture(size.width, size.height, palette);
    PixelsPerUnit(size, picture.physAcross, picture.physDown);
    const EnlargedRows rows{frame, &blocks};
    picture.row = EnlargedRows::Row;
    picture.source = &rows;
    return WritePngFile(path, picture, error);
}

namespace {

bool WriteColourPng(const std::string& path, const uint8_t* pixels, int width, int height, parts::PngPicture::Kind kind,
                    std::string& error) {
    parts::PngPicture picture;
    picture.kind = kind;
    picture.width = width;
    picture.height = height;
    // Bytes per row: at width 320 that is 960 for Rgb and 1280 for Rgba.
    const parts::PackedRows rows{pixels, static_cast<size_t>(width) * (kind == parts::PngPicture::Kind::Rgb ? 3 : 4)};
    picture.row = parts::PackedRows::Row;
    picture.source = &rows;
    return WritePngFile(path, picture, error);
}

}  // namespace

bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    return WriteColourPng(path, rgb, width, height, parts::PngPicture::Kind::Rgb, error);
}

bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return WriteColourPng(path, rgba, width, height, parts::PngPicture::Kind::Rgba, error);
}

}  // namespace pictures
