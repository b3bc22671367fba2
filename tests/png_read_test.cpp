// The one PNG reader (media/png_read.h), which the tests and the DOS frame
// judge use: it must give back the rows as the file holds them, whole rows
// also from an interlaced file, and refuse what is not a whole PNG.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "media/png_read.h"

namespace {

// The parameters of one round-trip case: a size in pixels and libpng's colour type and interlace
// constants. Callers pass one channel per pixel for palette pictures and three for RGB.
struct Picture {
    int width, height, colourType, interlace;
};

// A picture of distinct bytes in every position, written with libpng
// directly (not the project's writer).
std::vector<uint8_t> Pattern(const Picture& p, int channels) {
    // i * 7 alone would repeat every 256 bytes; the added i / 251 shifts that cycle. Byte 256, for
    // example, is 1792 + 1 = 1793, which is 1 modulo 256 rather than the 0 of byte 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(p.width * p.height * channels));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

bool Write(const std::string& path, const Picture& p, const std::vector<uint8_t>& bytes, int channels) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero return, so the structs and the
    // file are released and the write reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Every case is written at bit depth 8, which the reader test then expects back as bitDepth.
    png_set_IHDR(png, info, p.width, p.height, 8, p.colourType, p.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entry i is (i, 255 - i, i / 2), so entry 200 has green 255 - 200 = 55, the value the test
    // checks after reading.
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(p.height));
    // Each row pointer starts at y * width * channels in the flat buffer. The const_cast is needed
    // because the row type libpng takes is not const.
    for (int y = 0; y < p.height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(bytes.data() + static_cast<size_t>(y * p.width * channels));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts too, so a failure while closing the file makes the whole write
    // fail.
    return fclose(file) == 0;
}

// gtest calls this to name the parameter in test output and failure messages.
void PrintTo(const Picture& p, std::ostream* out) {
    *out << (p.colourType == PNG_COLOR_TYPE_RGB ? "RGB " : "indexed ") << p.width << "x" << p.height
         << (p.interlace == PNG_INTERLACE_ADAM7 ? " interlaced" : "");
}

class PngRead : public ::testing::TestWithParam<Picture> {};

TEST_P(PngRead, GivesTheRowsAsTheFileHoldsThem) {
    const Picture p = GetParam();
    const int channels = p.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    const std::vector<uint8_t> bytes = Pattern(p, channels);
    // a file of its own: the cases run as separate tests, side by side
    // under ctest -j
    const std::string path = "png_read_test_" + std::to_string(p.width) + "x" + std::to_string(p.height) + "_" +
        std::to_string(p.colourType) + "_" + std::to_string(p.interlace) + ".png";
    ASSERT_TRUE(Write(path, p, bytes, channels));
    pictures::PngFile png;
    std::string error;
    // When reading fails, the assertion returns before the unlink, so the written file stays on
    // disk.
    ASSERT_TRUE(pictures::ReadPng(path, png, error)) << error;
    unlink(path.c_str());
    EXPECT_EQ(png.width, p.width);
    EXPECT_EQ(png.height, p.height);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, p.colourType);
    // The writer sets no pHYs chunk, so the reader must report none.
    EXPECT_FALSE(png.hasPhys);
    EXPECT_EQ(png.palette.size(), p.colourType == PNG_COLOR_TYPE_PALETTE ? 256u : 0u);
    if (!png.palette.empty()) {
        EXPECT_EQ(png.palette[200].green, 55);
    }
    // The pixels are compared as one flat buffer. For the interlaced cases, this means the reader
    // must have rebuilt whole rows in order from the seven passes.
    EXPECT_EQ(png.pixels, bytes);
}

// Odd sizes, so that the seven passes of an interlaced file cover uneven
// parts of the picture.
INSTANTIATE_TEST_SUITE_P(Pictures, PngRead,
                         ::testing::Values(Picture{13, 7, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE},
                                           Picture{13, 7, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7},
                                           Picture{320, 200, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7},
                                           Picture{5, 11, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7}));

TEST(PngReadRefuses, WhatIsNotAWholePng) {
    const Picture p{32, 32, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE};
    ASSERT_TRUE(Write("whole.png", p, Pattern(p, 1), 1));
    std::ifstream whole("whole.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    unlink("whole.png");
    struct Case {
        const char* name;
        std::string content;
    };
    // Three broken inputs: plain text, the first half of a valid file, and only its first 8 bytes.
    const Case cases[] = {{"text.png", "not a picture\n"},
                          {"cut.png", bytes.substr(0, bytes.size() / 2)},
                          {"header_only.png", bytes.substr(0, 8)}};
    for (const Case& c : cases) {
        std::ofstream(c.name, std::ios::binary) << c.content;
        pictures::PngFile png;
        std::string error;
        EXPECT_FALSE(pictures::ReadPng(c.name, png, error)) << c.name;
        // The message is checked word for word and must name the file.
        EXPECT_EQ(error, std::string(c.name) + " is not a readable PNG");
        unlink(c.name);
    }
    pictures::PngFile png;
    std::string error;
    // A missing file gets its own message, different from the one for a file that exists but
    // cannot be read.
    EXPECT_FALSE(pictures::ReadPng("no_such_file.png", png, error));
    EXPECT_EQ(error, "cannot open no_such_file.png");
}

}  // namespace
