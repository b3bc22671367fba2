/*
 * Draws a palette-indexed frame of FrameWidth x FrameHeight as a pixel picture over the text area.
 * Resize fits the frame into the area's pixels at a whole scale up to MaxPixelScale, or at a plain
 * 4:3 fit when even a scale of 1 does not fit, and builds nearest-pixel maps from output columns
 * and rows to frame ones. Render skips a frame and palette already shown, places the cursor at the
 * picture's first cell, has the subclass's Encode write it, then keeps copies for the next
 * comparison. Kitty and iTerm2 send the whole scaled picture as a base64 indexed PNG; sixel sends
 * only the six-row bands that changed.
 */
#include "platform/linux/terminal/pixel_picture.h"

#include <string.h>

#include "platform/parts/picture_fit.h"
#include "platform/parts/png_writer.h"

namespace terminal {

PixelFit FitPixels(int width, int height) {
    // Sizes below 1 are raised to 1, so the divisions and the fallback fit get positive numbers.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // k is the largest whole scale at which the frame fits both ways; with room for 2.5 frame
    // widths and 3 heights, k is 2 and the spare pixels are split evenly on each side.
    int k =
        width / FrameWidth < height / parts::FourByThreeHeight ? width / FrameWidth : height / parts::FourByThreeHeight;
    if (k > MaxPixelScale) k = MaxPixelScale;
    if (k >= 1) {
        const int w = FrameWidth * k, h = parts::FourByThreeHeight * k;
        return PixelFit{(width - w) / 2, (height - h) / 2, w, h};
    }
    // Below a scale of 1, FitFourByThree gives the fit instead, not a whole multiple of the frame.
    const parts::Viewport v = parts::FitFourByThree(width, height);
    return PixelFit{v.x, v.y, v.width, v.height};
}

std::vector<uint16_t> NearestMap(int count, int sources) {
    std::vector<uint16_t> map(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        map[static_cast<size_t>(i)] = static_cast<uint16_t>(static_cast<int64_t>(i) * sources / count);
    return map;
}

void AppendBase64(const uint8_t* bytes, size_t count, std::string& out) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    // Grows by 4 characters per started 3 bytes (5 bytes give 8) and writes them in place.
    out.resize(start + (count + 2) / 3 * 4);
    char* to = &out[start];
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t v =
            static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        *to++ = digits[v >> 18];
        *to++ = digits[(v >> 12) & 63];
        *to++ = digits[(v >> 6) & 63];
        *to++ = digits[v & 63];
    }
    // One leftover byte gives two digits and "==", two give three digits and "=".
    if (i < count) {
        const uint32_t v =
            static_cast<uint32_t>(bytes[i]) << 16 | (i + 1 < count ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
        *to++ = digits[v >> 18];
        *to++ = digits[(v >> 12) & 63];
        *to++ = i + 1 < count ? digits[(v >> 6) & 63] : '=';
        *to++ = '=';
    }
}

namespace {

bool AppendBytes(void* out, const uint8_t* bytes, size_t count) {
    // The byte sink for WritePng: appends to the string passed as out and never reports failure.
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

}  // namespace

// colours must hold 256 entries, all copied into the palette; on failure out is cut back to its
// old length and the error text is dropped.
bool AppendIndexedPng(const uint8_t* pixels, int width, int height, const vga::Rgb* colours, std::string& out) {
    parts::PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.compression = 1;
    for (int i = 0; i < 256; ++i) {
        picture.palette[i][0] = colours[i].r;
        picture.palette[i][1] = colours[i].g;
        picture.palette[i][2] = colours[i].b;
    }
    // Rows are width bytes apart: the scaled pixels have no padding.
    const parts::PackedRows rows{pixels, static_cast<size_t>(width)};
    picture.row = parts::PackedRows::Row;
    picture.source = &rows;
    const size_t start = out.size();
    std::string error;
    if (parts::WritePng(picture, AppendBytes, &out, error)) return true;
    out.resize(start);
    return false;
}

void PixelPicture::Resize(const TextArea& area) {
    const int cellWidth = area.cellWidth > 0 ? area.cellWidth : 1;
    const int cellHeight = area.cellHeight > 0 ? area.cellHeight : 1;
    // A subclass that keeps the last row loses one row of height, unless the area has only one.
    const int rows = keepsLastRow() && area.rows > 1 ? area.rows - 1 : area.rows;
    // the area's pixels, bounded: the picture is never larger than
    // MaxPixelScale times 320 x 240 anyway
    constexpr int64_t Bound = 1 << 20;
    const int64_t width = static_cast<int64_t>(area.columns) * cellWidth;
    const int64_t height = static_cast<int64_t>(rows) * cellHeight;
    fit_ =
        FitPixels(static_cast<int>(width < Bound ? width : Bound), static_cast<int>(height < Bound ? height : Bound));
    // The picture's origin is split into a cell and a pixel offset within it: x 45 in 10-pixel
    // cells gives column 4, offset 5; only kitty passes the offsets on.
    column_ = fit_.x / cellWidth;
    offsetX_ = fit_.x % cellWidth;
    row_ = fit_.y / cellHeight;
    offsetY_ = fit_.y % cellHeight;
    columns_ = NearestMap(fit_.width, FrameWidth);
    rows_ = NearestMap(fit_.height, FrameHeight);
    // Forces the next Render to draw even an unchanged frame.
    full_ = true;
}

void PixelPicture::Render(const uint8_t* frame, const vga::Palette& palette, std::string& out) {
    if (!full_ && memcmp(frame, last_, sizeof last_) == 0 &&
        memcmp(palette.rgb, lastColours_, sizeof lastColours_) == 0)
        return;
    // The cursor position is 1-based, hence the + 1.
    out += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "H";
    Encode(frame, palette, full_ || whole_, out);
    // The copies are taken after Encode, so sixel's Encode can still compare against the frame and
    // colours shown before.
    memcpy(last_, frame, sizeof last_);
    memcpy(lastColours_, palette.rgb, sizeof lastColours_);
    full_ = false;
}

namespace {

// The picture's palette indices at its size, nearest pixels.
void ScalePicture(const uint8_t* frame, const std::vector<uint16_t>& columns, const std::vector<uint16_t>& rows,
                  std::vector<uint8_t>& pixels) {
    const size_t w = columns.size(), h = rows.size();
    pixels.resize(w * h);
    for (size_t y = 0; y < h; ++y) {
        uint8_t* to = &pixels[y * w];
        // A row that maps to the same frame row as the one above (when enlarging) is copied, not
        // sampled again.
        if (y > 0 && rows[y] == rows[y - 1]) {
            memcpy(to, to - w, w);
            continue;
        }
        const uint8_t* source = frame + static_cast<size_t>(rows[y]) * FrameWidth;
        for (size_t x = 0; x < w; ++x) to[x] = source[columns[x]];
    }
}

// kitty graphics: the whole picture as one indexed PNG (half the work of
// deflating 24-bit pixels, a third of the bytes), one image id replaced in
// place.
class KittyPicture final : public PixelPicture {
public:
    static constexpr int ImageId = 7031;

    // The delete command for this picture's image id.
    std::string Clear() const override { return "\x1b_Ga=d,d=I,i=" + std::to_string(ImageId) + ",q=2\x1b\\"; }

private:
    void Encode(const uint8_t* frame, const vga::Palette& palette, bool, std::string& out) override {
        ScalePicture(frame, columns_, rows_, pixels_);
        png_.clear();
        // If the PNG cannot be made, nothing is appended for this frame.
        if (!AppendIndexedPng(pixels_.data(), fit_.width, fit_.height, palette.rgb, png_)) return;
        text_.clear();
        AppendBase64(reinterpret_cast<const uint8_t*>(png_.data()), png_.size(), text_);
        constexpr size_t Chunk = 4096;
        // The payload goes in 4096-character chunks, each its own APC string, with m=1 on all but
        // the last; "|| at == 0" sends one command even for an empty payload. 10000 characters
        // give chunks at 0, 4096 and 8192.
        for (size_t at = 0; at < text_.size() || at == 0; at += Chunk) {
            const bool more = at + Chunk < text_.size();
            out += "\x1b_G";
            // Only the first chunk carries the image id, placement, size and pixel offsets.
            if (at == 0)
                out += "a=T,i=" + std::to_string(ImageId) + ",p=1,f=100,q=2,C=1,s=" + std::to_string(fit_.width) +
                    ",v=" + std::to_string(fit_.height) + ",X=" + std::to_string(offsetX_) +
                    ",Y=" + std::to_string(offsetY_) + ",";
            out += more ? "m=1;" : "m=0;";
            out.append(text_, at, Chunk);
            out += "\x1b\\";
        }
    }

    std::vector<uint8_t> pixels_;
    std::string png_, text_;
};

// iTerm2's inline image: an indexed PNG at the picture's size.
class Iterm2Picture final : public PixelPicture {
private:
    void Encode(const uint8_t* frame, const vga::Palette& palette, bool, std::string& out) override {
        ScalePicture(frame, columns_, rows_, pixels_);
        png_.clear();
        if (!AppendIndexedPng(pixels_.data(), fit_.width, fit_.height, palette.rgb, png_)) return;
        // size is the PNG's byte count before base64; the string ends with BEL.
        out += "\x1b]1337;File=inline=1;size=" + std::to_string(png_.size()) + ";width=" + std::to_string(fit_.width) +
            "px;height=" + std::to_string(fit_.height) + "px;preserveAspectRatio=0;doNotMoveCursor=1:";
        AppendBase64(reinterpret_cast<const uint8_t*>(png_.data()), png_.size(), out);
        out += "\a";
    }

    std::vector<uint8_t> pixels_;
    std::string png_;
};

// Sixel: the bands of 6 screen rows that changed, over the picture already
// there.
class SixelPicture final : public PixelPicture {
private:
    bool keepsLastRow() const override { return true; }

    // every number of a sixel picture is a size, a register or a count
    static void AppendNumber(std::string& out, int n) { parts::AppendDecimal(out, static_cast<unsigned>(n)); }

    static void AppendRun(std::string& out, char c, int count) {
        // Runs of 4 or more use the repeat form: 5 gives "!5" and the character, while 3 are
        // written out.
        if (count >= 4) {
            out += '!';
            AppendNumber(out, count);
            out += c;
        } else {
            out.append(static_cast<size_t>(count), c);
        }
    }

    void Encode(const uint8_t* frame, const vga::Palette& palette, bool full, std::string& out) override {
        const int w = fit_.width, h = fit_.height;
        // Changed colours mark every row changed, since the register definitions are sent again.
        const bool coloursChanged = memcmp(palette.rgb, lastColours_, sizeof lastColours_) != 0;
        // the picture rows that changed
        bool changedRow[FrameHeight];
        for (int r = 0; r < FrameHeight; ++r)
            changedRow[r] =
                full || coloursChanged || memcmp(frame + r * FrameWidth, last_ + r * FrameWidth, FrameWidth) != 0;
        // Bands of 6 output rows: 480 rows give 80 bands, 481 give 81.
        const int bands = (h + 5) / 6;
        changed_.assign(static_cast<size_t>(bands), false);
        int lastBand = -1;
        for (int b = 0; b < bands; ++b) {
            for (int y = b * 6; y < b * 6 + 6 && y < h; ++y)
                if (changedRow[rows_[static_cast<size_t>(y)]]) changed_[static_cast<size_t>(b)] = true;
            if (changed_[static_cast<size_t>(b)]) lastBand = b;
        }
        // Nothing changed: nothing is sent.
        if (lastBand < 0) return;
        // the registers of the colours in the bands sent
        bool used[256] = {};
        // Registers are defined only for colours in the changed bands up to the last one sent.
        for (int b = 0; b <= lastBand; ++b) {
            if (!changed_[static_cast<size_t>(b)]) continue;
            for (int y = b * 6; y < b * 6 + 6 && y < h; ++y) {
                const uint8_t* source = frame + rows_[static_cast<size_t>(y)] * FrameWidth;
                for (int x = 0; x < FrameWidth; ++x) used[source[x]] = true;
            }
        }
        // P2 = 1: pixels not drawn keep what is there
        out += "\x1bP0;1;0q\"1;1;";
        // The raster attributes give width and the height down to the last band sent, capped at h.
        AppendNumber(out, w);
        out += ';';
        AppendNumber(out, (lastBand + 1) * 6 < h ? (lastBand + 1) * 6 : h);
        for (int c = 0; c < 256; ++c) {
            if (!used[c]) continue;
            out += '#';
            AppendNumber(out, c);
            out += ";2;";
            AppendNumber(out, SixelPercent(palette.rgb[c].r));
            out += ';';
            AppendNumber(out, SixelPercent(palette.rgb[c].g));
            out += ';';
            AppendNumber(out, SixelPercent(palette.rgb[c].b));
        }
        // Sized for 256 colours times the width; Band clears only the colours it meets.
        masks_.resize(static_cast<size_t>(256) * static_cast<size_t>(w));
        for (int b = 0; b <= lastBand; ++b) {
            if (changed_[static_cast<size_t>(b)]) Band(frame, b, out);
            // Every band up to lastBand ends with '-', unchanged ones left empty, so later bands
            // land at their own height.
            if (b < lastBand) out += '-';
        }
        out += "\x1b\\";
    }

    // One band: each colour in it, as runs of sixel characters.
    void Band(const uint8_t* frame, int band, std::string& out) {
        const int w = fit_.width, h = fit_.height;
        const size_t width = static_cast<size_t>(w);
        bool inBand[256] = {};
        int colours[256];
        int count = 0;
        // Each of the band's rows sets its bit in the mask of its pixel's colour; the last band
        // may have fewer than 6 rows.
        for (int dy = 0; dy < 6 && band * 6 + dy < h; ++dy) {
            const size_t row = static_cast<size_t>(band) * 6 + static_cast<size_t>(dy);
            const uint8_t* source = frame + rows_[row] * FrameWidth;
            const uint8_t bit = static_cast<uint8_t>(1u << dy);
            for (int x = 0; x < w; ++x) {
                const uint8_t c = source[columns_[static_cast<size_t>(x)]];
                uint8_t* mask = &masks_[c * width];
                // Colours are listed in the order first met, each mask cleared when its colour
                // first appears.
                if (!inBand[c]) {
                    inBand[c] = true;
                    colours[count++] = c;
                    memset(mask, 0, width);
                }
                mask[x] |= bit;
            }
        }
        for (int i = 0; i < count; ++i) {
            const uint8_t* mask = &masks_[static_cast<size_t>(colours[i]) * width];
            int end = w;
            while (end > 0 && mask[end - 1] == 0) --end;
            // '$' returns to the band's start for the next colour.
            if (i > 0) out += '$';
            out += '#';
            AppendNumber(out, colours[i]);
            int x = 0;
            while (x < end) {
                int run = 1;
                while (x + run < end && mask[x + run] == mask[x]) ++run;
                // The sixel character is '?' plus the 6-bit mask: mask 5 (rows 0 and 2) gives 'D'.
                AppendRun(out, static_cast<char>('?' + mask[x]), run);
                x += run;
            }
        }
    }

    std::vector<bool> changed_;
    std::vector<uint8_t> masks_;  // per colour, per screen column: the band's rows of that colour
};

}  // namespace

std::unique_ptr<PixelPicture> MakePixelPicture(PictureKind kind) {
    switch (kind) {
    case PictureKind::Kitty: return std::make_unique<KittyPicture>();
    case PictureKind::Sixel: return std::make_unique<SixelPicture>();
    case PictureKind::Iterm2: return std::make_unique<Iterm2Picture>();
    case PictureKind::Blocks: break;
    }
    // Blocks, and any value outside the enum, give nullptr.
    return nullptr;
}

}  // namespace terminal
