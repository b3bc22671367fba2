// The GIF writer and its LZW encoder, decoded by giflib: the codes decode
// to pixels that are each one of their two symbols, whatever the table
// does (fills, clears, stays full), and every frame of an animation
// composes to exactly the colours given, at every size.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "media/gif_lzw.h"
#include "media/picture_files.h"
#include "platform/parts/vga.h"
#include "tests/support/gif_play.h"

namespace {

using pictures::ClearPolicy;
using pictures::LzwChoice;

// A one-image GIF around the codes, for giflib to read from memory.
struct Memory {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* to, int count) {
    Memory& m = *static_cast<Memory*>(gif->UserData);
    const size_t n = m.bytes.size() - m.at < static_cast<size_t>(count) ? m.bytes.size() - m.at : count;
    memcpy(to, m.bytes.data() + m.at, n);
    m.at += n;
    return static_cast<int>(n);
}

// Decodes codes of width x height pixels at minCodeSize; empty on failure.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& codes, int width, int height, int minCodeSize) {
    Memory m;
    auto word = [&](int v) {
        m.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        m.bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const char c : std::string("GIF89a")) m.bytes.push_back(static_cast<uint8_t>(c));
    word(width);
    word(height);
    m.bytes.push_back(static_cast<uint8_t>(0x80 | (minCodeSize - 1)));  // a global table of 2^minCodeSize
    m.bytes.push_back(0);
    m.bytes.push_back(0);
    m.bytes.insert(m.bytes.end(), 3u << minCodeSize, 0);
    m.bytes.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    m.bytes.push_back(0);
    m.bytes.push_back(static_cast<uint8_t>(minCodeSize));
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = codes.size() - at < 255 ? codes.size() - at : 255;
        m.bytes.push_back(static_cast<uint8_t>(n));
        m.bytes.insert(m.bytes.end(), codes.begin() + static_cast<ptrdiff_t>(at),
                       codes.begin() + static_cast<ptrdiff_t>(at + n));
    }
    m.bytes.push_back(0);
    m.bytes.push_back(0x3B);
    int error = 0;
    GifFileType* gif = DGifOpen(&m, ReadMemory, &error);
    if (!gif) return {};
    std::vector<uint8_t> pixels;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1)
        pixels.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + width * height);
    DGifCloseFile(gif, &error);
    return pixels;
}

struct LzwCase {
    const char* name;
    int minCodeSize;
    int width, height;
    // fills the primary and alternate symbols
    void (*make)(std::vector<uint8_t>& primary, std::vector<uint8_t>& alternate, int symbols, int width);
};

void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.name << " at " << c.minCodeSize << " bits"; }

void Noise(std::vector<uint8_t>& p, std::vector<uint8_t>& a, int symbols, int) {
    std::mt19937 random(7);
    for (size_t i = 0; i < p.size(); ++i) p[i] = a[i] = static_cast<uint8_t>(random() % symbols);
}

void OneColour(std::vector<uint8_t>& p, std::vector<uint8_t>& a, int symbols, int) {
    for (size_t i = 0; i < p.size(); ++i) p[i] = a[i] = static_cast<uint8_t>(symbols - 1);
}

// rows of runs, each row twice or three times, each pixel twice: the
// show's 640 x 480
void RepeatedRows(std::vector<uint8_t>& p, std::vector<uint8_t>& a, int symbols, int width) {
    std::mt19937 random(11);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    const int repeats[5] = {2, 3, 2, 3, 2};
    size_t at = 0;
    for (int r = 0; at < p.size(); ++r) {
        for (int x = 0; x < width; x += 2) {
            const uint8_t s = random() % 8 == 0 ? static_cast<uint8_t>(random() % symbols) : row[(x + 2) % width];
            row[static_cast<size_t>(x)] = s;
            if (x + 1 < width) row[static_cast<size_t>(x) + 1] = s;
        }
        for (int k = 0; k < repeats[r % 5] && at < p.size(); ++k)
            for (int x = 0; x < width && at < p.size(); ++x, ++at) p[at] = a[at] = row[static_cast<size_t>(x)];
    }
}

// half the pixels free to be either their colour or the last symbol
// (transparent), in runs
void WithChoices(std::vector<uint8_t>& p, std::vector<uint8_t>& a, int symbols, int) {
    std::mt19937 random(13);
    const uint8_t transparent = static_cast<uint8_t>(symbols - 1);
    bool free = false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (random() % 16 == 0) free = !free;
        const uint8_t colour =
            static_cast<uint8_t>(random() % 3 == 0 ? random() % (symbols - 1) : i / 97 % (symbols - 1));
        p[i] = free ? transparent : colour;
        a[i] = colour;
    }
}

class LzwRoundTrip : public ::testing::TestWithParam<LzwCase> {};

// Every coding giflib decodes to one of each pixel's symbols, through many
// fills of the table.
TEST_P(LzwRoundTrip, EveryPixelOneOfItsSymbols) {
    const LzwCase& c = GetParam();
    const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    std::vector<uint8_t> primary(count), alternate(count);
    c.make(primary, alternate, 1 << c.minCodeSize, c.width);
    const LzwChoice choices[] = {
        {ClearPolicy::WhenFull, false, 0, 0}, {ClearPolicy::Never, false, 0, 0}, {ClearPolicy::OnDecline, true, 4, 64},
        {ClearPolicy::WhenFull, true, 0, 64}, {ClearPolicy::Never, true, 0, 64},
    };
    pictures::LzwEncoder encoder;
    for (const LzwChoice& choice : choices) {
        SCOPED_TRACE("policy " + std::to_string(static_cast<int>(choice.clear)) + ", alternate first " +
                     std::to_string(choice.preferAlternate));
        std::vector<uint8_t> codes;
        encoder.Encode(primary.data(), alternate.data(), count, c.minCodeSize, choice, codes);
        const std::vector<uint8_t> decoded = Decode(codes, c.width, c.height, c.minCodeSize);
        ASSERT_EQ(decoded.size(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(decoded[i] == primary[i] || decoded[i] == alternate[i])
                << "pixel " << i << ": " << int(decoded[i]) << " for " << int(primary[i]) << "/" << int(alternate[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LzwRoundTrip,
    ::testing::Values(LzwCase{"noise", 2, 320, 200, Noise}, LzwCase{"noise", 5, 320, 200, Noise},
                      LzwCase{"noise", 8, 640, 480, Noise}, LzwCase{"one colour", 2, 1600, 1200, OneColour},
                      LzwCase{"one colour", 8, 640, 480, OneColour},
                      LzwCase{"repeated rows", 6, 640, 480, RepeatedRows},
                      LzwCase{"repeated rows", 8, 640, 480, RepeatedRows}, LzwCase{"choices", 3, 640, 480, WithChoices},
                      LzwCase{"choices", 6, 640, 480, WithChoices}, LzwCase{"one pixel", 2, 1, 1, OneColour}));

// Frames made to test the writer: what changes between them.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(pictures::Width * pictures::Height);
    uint8_t palette[256][3] = {};
};

std::vector<Frame> Animation() {
    std::vector<Frame> frames;
    std::mt19937 random(5);
    Frame f;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) f.palette[i][k] = static_cast<uint8_t>((i * (k + 3) + k * 17) % 64);
    f.palette[7][0] = f.palette[9][0] = 0;  // two entries of one colour
    f.palette[7][1] = f.palette[9][1] = 0;
    f.palette[7][2] = f.palette[9][2] = 0;
    // a few colours in bands
    for (size_t p = 0; p < f.pixels.size(); ++p) f.pixels[p] = static_cast<uint8_t>(p / 320 / 20 * 3);
    frames.push_back(f);
    frames.push_back(f);  // nothing changes
    // a square moves
    for (int y = 50; y < 90; ++y)
        for (int x = 100; x < 140; ++x) f.pixels[static_cast<size_t>(y * 320 + x)] = 40;
    frames.push_back(f);
    // the same colour under another index: nothing changes on the screen
    for (size_t p = 0; p < f.pixels.size(); ++p)
        if (f.pixels[p] == 9) f.pixels[p] = 7;
    frames.push_back(f);
    // every pixel changes: every palette entry gets another colour
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) f.palette[i][k] = static_cast<uint8_t>(63 - f.palette[i][k]);
    frames.push_back(f);
    // all 256 colours in noise: no room for a transparent entry
    for (int i = 0; i < 256; ++i) {
        f.palette[i][0] = static_cast<uint8_t>(i % 64);
        f.palette[i][1] = static_cast<uint8_t>(i / 64);
        f.palette[i][2] = 5;
    }
    for (size_t p = 0; p < f.pixels.size(); ++p)
        if (p % 3 != 0) f.pixels[p] = static_cast<uint8_t>(random());
    frames.push_back(f);
    // a few pixels back to one colour, among unchanged ones of all colours
    for (size_t p = 0; p < f.pixels.size(); p += 5) f.pixels[p] = 1;
    frames.push_back(f);
    frames.push_back(f);  // nothing changes, the last frame
    return frames;
}

struct SizeCase {
    int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class GifExactness : public ::testing::TestWithParam<SizeCase> {};

// Every image composes to its frame, enlarged, with its delay.
TEST_P(GifExactness, EveryFrameComposesToItsColours) {
    const SizeCase c = GetParam();
    char name[] = "/tmp/quavers_gif_test_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::vector<Frame> frames = Animation();
    pictures::GifWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(fd, name, pictures::PictureSize{c.width, c.height}, error)) << error;
    for (size_t n = 0; n < frames.size(); ++n)
        ASSERT_TRUE(writer.AddFrame(frames[n].pixels.data(), frames[n].palette, 3 * n, error)) << error;
    ASSERT_TRUE(writer.Close(3 * frames.size(), error)) << error;
    const quavers_test::GifPlay play = quavers_test::PlayGif(name, c.width, c.height);
    unlink(name);
    ASSERT_EQ(play.error, "");
    ASSERT_EQ(play.canvases.size(), frames.size());
    const pictures::PixelBlocks blocks(pictures::PictureSize{c.width, c.height});
    std::vector<uint8_t> row(static_cast<size_t>(c.width));
    for (size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(play.delays[n], 3) << "frame " << n;
        bool same = true;
        for (int y = 0; y < c.height && same; ++y) {
            blocks.Row(frames[n].pixels.data(), y, row.data());
            for (int x = 0; x < c.width && same; ++x) {
                const uint8_t* rgb = frames[n].palette[row[static_cast<size_t>(x)]];
                const uint8_t* shown = &play.canvases[n][(static_cast<size_t>(y) * c.width + x) * 3];
                same = shown[0] == vga::Scale6To8(rgb[0]) && shown[1] == vga::Scale6To8(rgb[1]) &&
                    shown[2] == vga::Scale6To8(rgb[2]);
                EXPECT_TRUE(same) << "frame " << n << " at " << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifExactness,
                         ::testing::Values(SizeCase{320, 200}, SizeCase{640, 480}, SizeCase{1600, 1200},
                                           SizeCase{1000, 700}));

}  // namespace
