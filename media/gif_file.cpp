// The animated GIF: giflib writes the file's structure (screen, colour
// tables, extensions, image descriptors); the image data comes from
// LzwEncoder, handed to giflib as ready codes (EGifPutCode), since
// giflib's own compressor can neither choose between two symbols for a
// pixel nor choose when to clear its table.
#include <fcntl.h>
#include <gif_lib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "media/output_file.h"
#include "media/picture_files.h"
#include "platform/command_line/quoted.h"
#include "platform/parts/vga.h"

namespace pictures {

using command_line::QuotedPath;
namespace {

// The shortest delay that browsers play as written, in hundredths.
constexpr uint64_t ShortestDelay = 2;

// The frames held before the first is written (a second at 50 a second),
// for the file's colour table to hold the colours they show.
constexpr size_t HeldAtStart = 50;

// A palette entry's colour as one number: 6 bits each of red, green, blue.
uint32_t Packed(const uint8_t* rgb) {
    return static_cast<uint32_t>(rgb[0]) << 12 | static_cast<uint32_t>(rgb[1]) << 6 | rgb[2];
}

// The codes of one image, to giflib in sub-blocks of at most 255 bytes.
bool PutCodes(GifFileType* gif, int minCodeSize, const std::vector<uint8_t>& codes) {
    uint8_t block[256];
    for (size_t at = 0; at < codes.size();) {
        const size_t n = codes.size() - at < 255 ? codes.size() - at : 255;
        block[0] = static_cast<uint8_t>(n);
        memcpy(block + 1, codes.data() + at, n);
        const int put = at == 0 ? EGifPutCode(gif, minCodeSize, block) : EGifPutCodeNext(gif, block);
        if (put == GIF_ERROR) return false;
        at += n;
    }
    return EGifPutCodeNext(gif, nullptr) != GIF_ERROR;
}

}  // namespace

GifWriter::~GifWriter() { Discard(); }

// giflib's output: kept in the writer's buffer until the frame is complete.
struct GifOutput {
    static int Append(GifFileType* file, const GifByteType* bytes, int count) {
        std::vector<uint8_t>& buffer = static_cast<GifWriter*>(file->UserData)->buffer_;
        buffer.insert(buffer.end(), bytes, bytes + count);
        return count;
    }
};

void GifWriter::Discard() {
    if (file_) {
        int code = 0;
        EGifCloseFile(static_cast<GifFileType*>(file_), &code);
        file_ = nullptr;
    }
    buffer_.clear();
    if (fd_ >= 0) {
        // nothing more is written: closing must not wait on a FIFO or a
        // device that takes nothing more
        const int flags = fcntl(fd_, F_GETFL);
        if (flags != -1) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        close(fd_);
        fd_ = -1;
    }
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
    // a descriptor open for reading only (a closed standard output held on
    // /dev/null, or one given read-only) is refused before the first frame
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        if (flags != -1) close(fd);
        error = "cannot write " + QuotedPath(name) + ": " + strerror(EBADF);
        return false;
    }
    blocks_ = PixelBlocks(size);
    fd_ = fd;
    int code = 0;
    // giflib writes through Output into buffer_, never to the descriptor
    // itself: the writes and their failures stay here
    GifFileType* gif = EGifOpen(this, GifOutput::Append, &code);
    if (!gif) {
        error = "cannot write " + QuotedPath(name) + ": " + GifErrorString(code);
        Discard();
        return false;
    }
    file_ = gif;
    EGifSetGifVersion(gif, true);
    held_.reserve(2);
    written_ = 0;
    return true;
}

bool GifWriter::Fail(std::string& error) {
    GifFileType* gif = static_cast<GifFileType*>(file_);
    error = "cannot write " + QuotedPath(path_) + ": " + (errno ? strerror(errno) : GifErrorString(gif->Error));
    return false;
}

bool GifWriter::Flush(std::string& error) {
    errno = 0;
    // a signal that breaks a wait ends the write: the caller decides whether to go on
    const bool done = WriteEvery(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!done) error = "cannot write " + QuotedPath(path_) + ": " + strerror(errno);
    return done;
}

bool GifWriter::AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], uint64_t start, std::string& error) {
    if (!held_.empty() && start < held_.back().start + ShortestDelay) {
        // too soon after the last one: it takes that one's place
        memcpy(held_.back().pixels.data(), pixels, Width * Height);
        memcpy(held_.back().palette, palette, sizeof held_.back().palette);
        return true;
    }
    if (held_.size() >= (written_ == 0 ? HeldAtStart : 2)) {
        // the delays of all but the newest are known now
        PlanColours();
        for (size_t i = 0; i + 1 < held_.size(); ++i)
            if (!Write(held_[i], held_[i + 1].start - held_[i].start, error)) return false;
        std::swap(held_.front(), held_.back());
        held_.resize(1);
    }
    held_.emplace_back();
    Held& frame = held_.back();
    frame.pixels.assign(pixels, pixels + Width * Height);
    memcpy(frame.palette, palette, sizeof frame.palette);
    frame.start = start;
    return true;
}

// Before the first frame is written: the colours of every frame held, for
// the first frame's table (the file's global one), so that the frames
// after it need no table of their own while they keep to those colours.
void GifWriter::PlanColours() {
    if (written_ != 0) return;
    plannedTable_.clear();
    for (const Held& frame : held_) {
        bool used[256] = {};
        for (const uint8_t index : frame.pixels) used[index] = true;
        for (int i = 0; i < 256; ++i) {
            if (!used[i]) continue;
            const uint32_t colour = Packed(frame.palette[i]);
            if (std::find(plannedTable_.begin(), plannedTable_.end(), colour) == plannedTable_.end())
                plannedTable_.push_back(colour);
        }
    }
}

bool GifWriter::Close(uint64_t end, std::string& error) {
    if (!file_) return true;
    if (held_.empty() && written_ == 0) {
        error = "cannot write " + QuotedPath(path_) + ": no frame was shown";
        Discard();
        return false;
    }
    // a last frame too short to play as written gives its time to the one before
    if (held_.size() >= 2 && end < held_.back().start + ShortestDelay) held_.pop_back();
    PlanColours();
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
    const int closed = EGifCloseFile(static_cast<GifFileType*>(file_), &code);
    file_ = nullptr;
    if (closed == GIF_ERROR) {
        error = "cannot write " + QuotedPath(path_) + ": " + GifErrorString(code);
        Discard();
        return false;
    }
    if (!Flush(error)) {
        Discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) {
        error = "cannot write " + QuotedPath(path_) + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool GifWriter::Write(const Held& frame, uint64_t delay, std::string& error) {
    GifFileType* gif = static_cast<GifFileType*>(file_);
    const uint8_t* pixels = frame.pixels.data();
    errno = 0;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = Packed(frame.palette[i]);
    const bool first = written_ == 0;
    if (first) previous_.assign(Width * Height, 0);

    // the rectangle whose colours changed (all of the first frame)
    auto changed = [&](int at) { return first || colours[pixels[at]] != previousColours_[previous_[at]]; };
    int left = Width, top = Height, right = -1, bottom = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (changed(y * Width + x)) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                bottom = y;
            }
    const bool still = right < 0;  // an unchanged frame still stores one pixel
    if (still) left = 0, top = 0, right = 0, bottom = 0;

    // the colours the rectangle needs: those of its changed pixels
    bool needed[256] = {};
    bool unchanged = false;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int at = y * Width + x;
            if (still || !changed(at))
                unchanged = true;
            else
                needed[pixels[at]] = true;
        }
    // a table of those, and a transparent entry if any pixel inside is
    // unchanged; the first frame's table has a transparent entry too, to
    // serve the frames after it
    std::vector<uint32_t> table;
    // the first frame's: every colour of the frames held at the start
    if (first && plannedTable_.size() < 256) table = plannedTable_;
    for (int i = 0; i < 256; ++i)
        if (needed[i] && std::find(table.begin(), table.end(), colours[i]) == table.end()) table.push_back(colours[i]);
    // with 256 colours there is no room for transparency, and none is
    // needed: every colour is in the table
    int transparent = (first || unchanged) && table.size() < 256 ? static_cast<int>(table.size()) : -1;
    if (transparent >= 0) table.push_back(0);
    int bits = 1;
    while ((size_t{1} << bits) < table.size()) ++bits;
    table.resize(size_t{1} << bits, 0);
    // each palette index's entry (never the transparent one), -1 for none
    int16_t entry[256];
    auto find = [&](const std::vector<uint32_t>& in, int skip) {
        for (int i = 0; i < 256; ++i) {
            entry[i] = -1;
            for (size_t e = 0; e < in.size(); ++e)
                if (static_cast<int>(e) != skip && in[e] == colours[i]) {
                    entry[i] = static_cast<int16_t>(e);
                    break;
                }
        }
    };
    bool local = false;
    if (first) {
        globalTable_ = table;
        globalTransparent_ = transparent;
        transparent = -1;
        find(table, -1);
    } else {
        // the first frame's table serves, with no table stored, when it
        // holds every colour needed in no more bits
        find(globalTable_, globalTransparent_);
        local = globalTable_.size() > table.size() || (unchanged && globalTransparent_ < 0);
        for (int i = 0; i < 256 && !local; ++i)
            if (needed[i] && entry[i] < 0) local = true;
        if (local)
            find(table, transparent);
        else
            table = globalTable_, transparent = unchanged ? globalTransparent_ : -1;
    }
    bits = 1;
    while ((size_t{1} << bits) < table.size()) ++bits;
    const int minCodeSize = bits < 2 ? 2 : bits;

    // each frame pixel's symbols: a changed one its colour; an unchanged
    // one transparent or its colour, where a changed pixel has that colour
    // (measured on the show: offering every colour the table holds codes
    // 1.7 % longer, offering none 12 %, only those of a changed neighbour 6 %)
    bool offered[256] = {};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256 && !offered[i]; ++j) offered[i] = needed[j] && colours[j] == colours[i];
    primary_.resize(Width * Height);
    alternate_.resize(Width * Height);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int at = y * Width + x;
            const int16_t own = entry[pixels[at]];
            if (!still && changed(at)) {
                primary_[at] = alternate_[at] = static_cast<uint8_t>(own);
            } else if (transparent < 0) {
                primary_[at] = alternate_[at] = static_cast<uint8_t>(own);
            } else {
                primary_[at] = static_cast<uint8_t>(transparent);
                alternate_[at] = static_cast<uint8_t>(own >= 0 && offered[pixels[at]] ? own : transparent);
            }
        }
    // the rectangle in the enlarged picture: every output pixel of the
    // frame pixels in it
    const int outLeft = blocks_.FirstColumn(left), outRight = blocks_.FirstColumn(right + 1) - 1;
    const int outTop = blocks_.FirstRow(top), outBottom = blocks_.FirstRow(bottom + 1) - 1;
    const int outColumns = outRight - outLeft + 1, outRows = outBottom - outTop + 1;
    const size_t outWidth = static_cast<size_t>(outColumns);
    const size_t outCount = outWidth * static_cast<size_t>(outRows);
    outPrimary_.resize(outCount);
    outAlternate_.resize(outCount);
    row_.resize(static_cast<size_t>(blocks_.width()));
    for (int y = outTop; y <= outBottom; ++y) {
        const size_t at = static_cast<size_t>(y - outTop) * outWidth;
        blocks_.Row(primary_.data(), y, row_.data());
        memcpy(outPrimary_.data() + at, row_.data() + outLeft, outWidth);
        blocks_.Row(alternate_.data(), y, row_.data());
        memcpy(outAlternate_.data() + at, row_.data() + outLeft, outWidth);
    }

    // the shortest of a few codings: which of an unchanged pixel's two
    // symbols to follow first, and whether a full table is cleared at once
    // or kept while it codes within 10 % of when it filled. Measured on
    // the default 10 s GIF: clearing at once wins most frames, keeping the
    // table saves 0.4 % more; two more codings (4 %, either symbol first)
    // saved 0.13 % for 40 % more time, and greedy runs (no branches),
    // other margins and 255 branches nothing. Keeping the table to the
    // end, clearing before it fills, interlacing and choosing shorter
    // runs (one step of lookahead) all came out larger.
    static const LzwChoice Choices[] = {
        {ClearPolicy::WhenFull, false, 0, 64},
        {ClearPolicy::WhenFull, true, 0, 64},
        {ClearPolicy::OnDecline, true, 10, 64},
    };
    bestCodes_.clear();
    for (const LzwChoice& choice : Choices) {
        if (choice.preferAlternate && transparent < 0) continue;
        codes_.clear();
        lzw_.Encode(outPrimary_.data(), outAlternate_.data(), outCount, minCodeSize, choice, codes_);
        if (bestCodes_.empty() || codes_.size() < bestCodes_.size()) std::swap(codes_, bestCodes_);
    }

    GifColorType rgb[256];
    for (size_t e = 0; e < table.size(); ++e) {
        const uint8_t packed[3] = {static_cast<uint8_t>(table[e] >> 12), static_cast<uint8_t>(table[e] >> 6 & 63),
                                   static_cast<uint8_t>(table[e] & 63)};
        rgb[e].Red = vga::Scale6To8(packed[0]);
        rgb[e].Green = vga::Scale6To8(packed[1]);
        rgb[e].Blue = vga::Scale6To8(packed[2]);
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), rgb);
    if (!map) return Fail(error);
    if (first) {
        const int put = EGifPutScreenDesc(gif, blocks_.width(), blocks_.height(), 8, 0, map);
        if (put == GIF_ERROR) {
            GifFreeMapObject(map);
            return Fail(error);
        }
        const uint8_t loop[3] = {1, 0, 0};  // loop for ever
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
            GifFreeMapObject(map);
            return Fail(error);
        }
    }
    if (delay > 0xFFFF) delay = 0xFFFF;
    // disposal 1: leave the frame in place for the next one to draw over
    const uint8_t control[4] = {static_cast<uint8_t>(1 << 2 | (transparent >= 0 ? 1 : 0)),
                                static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8),
                                static_cast<uint8_t>(transparent >= 0 ? transparent : 0)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) {
        GifFreeMapObject(map);
        return Fail(error);
    }
    // giflib keeps a copy of the last image's table and, given none for
    // this image, forgets it without freeing it: it is freed here
    if (!local && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const int put = EGifPutImageDesc(gif, outLeft, outTop, static_cast<int>(outWidth), outBottom - outTop + 1, false,
                                     local ? map : nullptr);
    GifFreeMapObject(map);
    if (put == GIF_ERROR || !PutCodes(gif, minCodeSize, bestCodes_)) return Fail(error);

    memcpy(previous_.data(), pixels, Width * Height);
    memcpy(previousColours_, colours, sizeof previousColours_);
    ++written_;
    return Flush(error);
}

}  // namespace pictures
