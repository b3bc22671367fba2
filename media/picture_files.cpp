#include "media/picture_files.h"

#include <gif_lib.h>
#include <png.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "media/output_file.h"
#include "platform/command_line/quoted.h"
#include "platform/common/vga.h"

namespace pictures {

using command_line::QuotedPath;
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
        error = "cannot write " + QuotedPath(path) + ": " + strerror(errno);
        return false;
    }
    g.output.Release();
    std::string pngError;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, KeepPngError, IgnorePngWarning);
    if (!g.png || !(g.info = png_create_info_struct(g.png))) {
        error = "cannot write " + QuotedPath(path) + ": out of memory";
        return false;
    }
    // made before the setjmp: a libpng error jumps back to it, past
    // anything made after it, whose destructor would never run
    std::vector<uint8_t> row(blocks ? static_cast<size_t>(width) : 0);
    errno = 0;
    if (setjmp(png_jmpbuf(g.png))) {
        // a failed write leaves its reason in errno; libpng's own text otherwise
        error = "cannot write " + QuotedPath(path) + ": " + (errno ? strerror(errno) : pngError);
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
        error = "cannot write " + QuotedPath(path) + ": " + strerror(errno);
        return false;
    }
    return g.output.Commit(error);
}

// The shortest delay that browsers play as written, in hundredths.
constexpr uint64_t ShortestDelay = 2;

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
        error = "cannot write " + QuotedPath(path) + ": no picture of " + std::to_string(size.width) + " x " +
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

GifWriter::~GifWriter() { Discard(); }

void GifWriter::Discard() {
    if (!file_) return;
    // what is still buffered is given up: closing must not wait on a FIFO
    // or a device that takes nothing more
    const int flags = fcntl(fd_, F_GETFL);
    if (flags != -1) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int code = 0;
    EGifCloseFile(static_cast<GifFileType*>(file_), &code);
    file_ = nullptr;
}

bool GifWriter::Open(int fd, const std::string& name, PictureSize size, std::string& error) {
    Discard();
    path_ = name;
    if (!SizeAllowed(size)) {
        close(fd);
        error = "cannot write " + QuotedPath(name) + ": no GIF of " + std::to_string(size.width) + " x " +
            std::to_string(size.height);
        return false;
    }
    blocks_ = PixelBlocks(size);
    row_.assign(static_cast<size_t>(size.width), 0);
    int code = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &code);
    if (!gif) {
        close(fd);
        error = "cannot write " + QuotedPath(name) + ": " + GifErrorString(code);
        return false;
    }
    file_ = gif;
    fd_ = fd;
    EGifSetGifVersion(gif, true);
    held_.reserve(2);
    return true;
}

bool GifWriter::Fail(std::string& error) {
    GifFileType* gif = static_cast<GifFileType*>(file_);
    error = "cannot write " + QuotedPath(path_) + ": " + (errno ? strerror(errno) : GifErrorString(gif->Error));
    return false;
}

bool GifWriter::AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], uint64_t start, std::string& error) {
    if (!held_.empty() && start < held_.back().start + ShortestDelay) {
        // too soon after the last one: it takes that one's place
        memcpy(held_.back().pixels.data(), pixels, Width * Height);
        memcpy(held_.back().palette, palette, sizeof held_.back().palette);
        return true;
    }
    if (held_.size() == 2) {
        // the older frame's delay is known now
        if (!Write(held_[0], held_[1].start - held_[0].start, error)) return false;
        std::swap(held_[0], held_[1]);
        held_.pop_back();
    }
    held_.emplace_back();
    Held& frame = held_.back();
    frame.pixels.assign(pixels, pixels + Width * Height);
    memcpy(frame.palette, palette, sizeof frame.palette);
    frame.start = start;
    return true;
}

bool GifWriter::Close(uint64_t end, std::string& error) {
    if (!file_) return true;
    if (held_.empty() && written_ == 0) {
        error = "cannot write " + QuotedPath(path_) + ": no frame was shown";
        Discard();
        return false;
    }
    // a last frame too short to play as written gives its time to the one before
    if (held_.size() == 2 && end < held_[1].start + ShortestDelay) held_.pop_back();
    for (size_t i = 0; i < held_.size(); ++i) {
        const uint64_t until = i + 1 < held_.size() ? held_[i + 1].start : end;
        const uint64_t delay = until > held_[i].start + ShortestDelay ? until - held_[i].start : ShortestDelay;
        if (!Write(held_[i], delay, error)) {
            Discard();
            return false;
        }
    }
    held_.clear();
    int code = 0;
    errno = 0;
    const int closed = EGifCloseFile(static_cast<GifFileType*>(file_), &code);
    file_ = nullptr;
    if (closed == GIF_ERROR) {
        error = "cannot write " + QuotedPath(path_) + ": " + (errno ? strerror(errno) : GifErrorString(code));
        return false;
    }
    return true;
}

bool GifWriter::Write(const Held& frame, uint64_t delay, std::string& error) {
    GifFileType* gif = static_cast<GifFileType*>(file_);
    const uint8_t* pixels = frame.pixels.data();
    const uint8_t(*palette)[3] = frame.palette;
    errno = 0;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = vga::Scale6To8(palette[i][0]);
        colours[i].Green = vga::Scale6To8(palette[i][1]);
        colours[i].Blue = vga::Scale6To8(palette[i][2]);
    }
    int left = 0, top = 0, right = Width - 1, bottom = Height - 1;
    bool localColours = false;
    if (written_ == 0) {
        ColorMapObject* map = GifMakeMapObject(256, colours);
        const int put = EGifPutScreenDesc(gif, blocks_.width(), blocks_.height(), 8, 0, map);
        GifFreeMapObject(map);
        if (put == GIF_ERROR) return Fail(error);
        memcpy(globalPalette_, palette, sizeof globalPalette_);
        const uint8_t loop[3] = {1, 0, 0};  // loop for ever
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
            return Fail(error);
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
        if (localColours) {
            left = 0, top = 0, right = Width - 1, bottom = Height - 1;
        } else if (right < 0) {
            left = 0, top = 0, right = 0, bottom = 0;
        }
        memcpy(previous_.data(), pixels, Width * Height);
    }
    if (delay > 0xFFFF) delay = 0xFFFF;
    // disposal 1: leave the frame in place for the next one to draw over
    const uint8_t control[4] = {1 << 2, static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8), 0};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) return Fail(error);
    // the rectangle in the enlarged picture: every output pixel of the
    // frame pixels in it
    const int outLeft = blocks_.FirstColumn(left), outRight = blocks_.FirstColumn(right + 1) - 1;
    const int outTop = blocks_.FirstRow(top), outBottom = blocks_.FirstRow(bottom + 1) - 1;
    ColorMapObject* localMap = localColours ? GifMakeMapObject(256, colours) : nullptr;
    const int put =
        EGifPutImageDesc(gif, outLeft, outTop, outRight - outLeft + 1, outBottom - outTop + 1, false, localMap);
    if (localMap) GifFreeMapObject(localMap);
    if (put == GIF_ERROR) return Fail(error);
    for (int y = outTop; y <= outBottom; ++y) {
        blocks_.Row(pixels, y, row_.data());
        if (EGifPutLine(gif, row_.data() + outLeft, outRight - outLeft + 1) == GIF_ERROR) return Fail(error);
    }
    ++written_;
    return true;
}

}  // namespace pictures
