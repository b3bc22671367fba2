// The picture in the terminal's pixels: what the terminal's answers make
// of the choice, where the picture goes, and each protocol's bytes decoded
// back into pixels and compared with the frame in its palette colours.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/linux/terminal/picture_choice.h"
#include "platform/linux/terminal/pixel_picture.h"
#include "tests/support/png_read.h"

namespace {

using terminal::Answers;
using terminal::PictureKind;
using terminal::PictureRequest;

// ParsePictureRequest accepts exactly the five lowercase names and nothing else: it is
// case-sensitive, and a trailing space, a prefix, a longer word, an empty string or null are all
// refused.
TEST(PictureRequest, TakesTheFiveNamesExactly) {
    struct Case {
        const char* text;
        bool ok;
        PictureRequest request;
    };
    const Case cases[] = {
        {"auto", true, PictureRequest::Auto},     {"kitty", true, PictureRequest::Kitty},
        {"sixel", true, PictureRequest::Sixel},   {"iterm2", true, PictureRequest::Iterm2},
        {"blocks", true, PictureRequest::Blocks}, {"Kitty", false, PictureRequest::Iterm2},
        {"", false, PictureRequest::Iterm2},      {"sixel ", false, PictureRequest::Iterm2},
        {"six", false, PictureRequest::Iterm2},   {"blocksx", false, PictureRequest::Iterm2},
        {nullptr, false, PictureRequest::Iterm2},
    };
    for (const Case& c : cases) {
        // The request is seeded with Iterm2 so that each refused case, which expects Iterm2 back,
        // shows that a failed parse leaves the caller's value untouched.
        PictureRequest request = PictureRequest::Iterm2;
        EXPECT_EQ(terminal::ParsePictureRequest(c.text, request), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(request, c.request) << (c.text ? c.text : "null");
    }
}

TEST(Answers, AreReadOutOfWhateverTheTerminalSent) {
    struct Case {
        const char* name;
        std::string bytes;
        Answers expected;
    };
    // Builds the expected Answers in field order. sw and sh are the sixel width and height, and ww
    // and wh are the window width and height in pixels.
    auto answers = [](bool seen, std::vector<int> attributes, bool kitty, int registers, int sw, int sh, int ww, int wh,
                      std::string version) {
        Answers a;
        a.attributesSeen = seen;
        a.attributes = attributes;
        a.kittyGraphics = kitty;
        a.colourRegisters = registers;
        a.sixelWidth = sw;
        a.sixelHeight = sh;
        a.windowWidth = ww;
        a.windowHeight = wh;
        a.version = version;
        return a;
    };
    // The window report \x1b[4;H;Wt gives the height before the width: 756 is the height and 999
    // the width. An empty parameter, as in "\x1b[?62;c", reads as 0. A kitty OK counts only for
    // image id 31 exactly, though other keys may come before it. A nonzero XTSMGRAPHICS status is
    // ignored, and a truncated report adds nothing. The keyboard report (u), the cursor report (R)
    // and the cells report (8;…t) are not taken for the attributes or the window.
    const Case cases[] = {
        {"nothing", "", answers(false, {}, false, 0, 0, 0, 0, 0, "")},
        {"kitty", "\x1b[?1u\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[4;756;999t\x1b[?62;c",
         answers(true, {62, 0}, true, 0, 0, 0, 999, 756, "kitty(0.26.5)")},
        {"xterm as a VT340",
         "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[4;520;600t\x1b[?63;1;2;4;6;9;15;22c",
         answers(true, {63, 1, 2, 4, 6, 9, 15, 22}, false, 256, 1000, 1000, 600, 520, "XTerm(379)")},
        {"a kitty error, not OK", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c",
         answers(true, {62}, false, 0, 0, 0, 0, 0, "")},
        {"OK for another image", "\x1b_Gi=3;OK\x1b\\\x1b_Gi=310;OK\x1b\\",
         answers(false, {}, false, 0, 0, 0, 0, 0, "")},
        {"OK with more keys", "\x1b_Gs=1,i=31,v=1;OK\x1b\\", answers(false, {}, true, 0, 0, 0, 0, 0, "")},
        {"XTSMGRAPHICS failed (status 3)", "\x1b[?1;3;0S\x1b[?2;3;0;0S", answers(false, {}, false, 0, 0, 0, 0, 0, "")},
        {"a string ended by BEL", "\x1bP>|foot(1.13.1)\a", answers(false, {}, false, 0, 0, 0, 0, 0, "foot(1.13.1)")},
        {"cut short: not yet", "\x1b[?62;4", answers(false, {}, false, 0, 0, 0, 0, 0, "")},
        {"keys around the answers", "a\x1b[A\x1b\x1b[?64;4cq", answers(true, {64, 4}, false, 0, 0, 0, 0, 0, "")},
        {"the keyboard's answer is not the attributes", "\x1b[?15u", answers(false, {}, false, 0, 0, 0, 0, 0, "")},
        {"the cursor's report is not the window", "\x1b[4;7R\x1b[8;24;80t",
         answers(false, {}, false, 0, 0, 0, 0, 0, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are parsed in one pass, so answers can arrive in any order and mixed with
        // typed keys.
        const Answers a = terminal::ReadAnswers(c.bytes);
        EXPECT_EQ(a.attributesSeen, c.expected.attributesSeen);
        EXPECT_EQ(a.attributes, c.expected.attributes);
        EXPECT_EQ(a.kittyGraphics, c.expected.kittyGraphics);
        EXPECT_EQ(a.colourRegisters, c.expected.colourRegisters);
        EXPECT_EQ(a.sixelWidth, c.expected.sixelWidth);
        EXPECT_EQ(a.sixelHeight, c.expected.sixelHeight);
        EXPECT_EQ(a.windowWidth, c.expected.windowWidth);
        EXPECT_EQ(a.windowHeight, c.expected.windowHeight);
        EXPECT_EQ(a.version, c.expected.version);
    }
}

// ChoosePicture weighs, in this order, an explicit request over the answers, the terminal's name
// or TERM_PROGRAM, and then the reported features. With no answer at all it falls back to Blocks
// unless a protocol was asked for.
TEST(ChoosePicture, EachTerminalsAnswersGiveItsProtocol) {
    struct Case {
        const char* terminal;
        std::string answers;
        const char* termProgram;
        PictureRequest request;
        PictureKind kind;
    };
    // The kitty answers include a keyboard-protocol report, the graphics OK for id 31, a version
    // string and attributes with an empty last parameter.
    const std::string kitty = "\x1b[?1u\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";
    const std::string vt340 = "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;3;4;6;9;15;16;22c";
    // Sixel needs feature 4 in the attributes and more than 16 colour registers. A reported sixel
    // size smaller than the frame rules it out, and so does class 64 without feature 4. "\x1b[?4c"
    // is class 4 with no feature list, so it also gives Blocks. With foot, where no register count
    // is reported, sixel is still chosen. A WezTerm or iTerm2 name wins over sixel support, while
    // tmux gets Blocks even when it names itself.
    const Case cases[] = {
        {"kitty", kitty, nullptr, PictureRequest::Auto, PictureKind::Kitty},
        {"xterm as a VT340 with 256 registers", vt340, nullptr, PictureRequest::Auto, PictureKind::Sixel},
        {"xterm as a VT340 with its 16 registers",
         "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;16S\x1b[?2;0;800;480S\x1b[?63;1;2;3;4;6;9;15;16;22c", nullptr,
         PictureRequest::Auto, PictureKind::Blocks},
        {"sixel pictures smaller than the frame", "\x1b[?2;0;256;256S\x1b[?62;4;22c", nullptr, PictureRequest::Auto,
         PictureKind::Blocks},
        {"xterm as a VT420: no sixel", "\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", nullptr,
         PictureRequest::Auto, PictureKind::Blocks},
        {"foot: sixel, says no registers", "\x1bP>|foot(1.13.1)\x1b\\\x1b[?62;4;22c", nullptr, PictureRequest::Auto,
         PictureKind::Sixel},
        {"a class of 4 is no sixel", "\x1b[?4c", nullptr, PictureRequest::Auto, PictureKind::Blocks},
        {"WezTerm by name, though it has sixel", "\x1bP>|WezTerm 20230712\x1b\\\x1b[?65;4;6;18;22c", nullptr,
         PictureRequest::Auto, PictureKind::Iterm2},
        {"iTerm2 by name", "\x1bP>|iTerm2 3.4.19\x1b\\\x1b[?62;4c", nullptr, PictureRequest::Auto, PictureKind::Iterm2},
        {"iTerm2 by TERM_PROGRAM", "\x1b[?62;22c", "iTerm.app", PictureRequest::Auto, PictureKind::Iterm2},
        {"WezTerm by TERM_PROGRAM", "", "WezTerm", PictureRequest::Auto, PictureKind::Iterm2},
        {"tmux answers for itself", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", "tmux", PictureRequest::Auto,
         PictureKind::Blocks},
        {"the Linux console", "\x1b[?6c", nullptr, PictureRequest::Auto, PictureKind::Blocks},
        {"no answer at all", "", nullptr, PictureRequest::Auto, PictureKind::Blocks},
        {"kitty asked for the symbols", kitty, nullptr, PictureRequest::Blocks, PictureKind::Blocks},
        {"kitty asked for sixel", kitty, nullptr, PictureRequest::Sixel, PictureKind::Sixel},
        {"no answer, kitty asked for", "", nullptr, PictureRequest::Kitty, PictureKind::Kitty},
        {"no answer, iTerm2 asked for", "", nullptr, PictureRequest::Iterm2, PictureKind::Iterm2},
    };
    // The kinds are compared through PictureName so that a failure prints readable names rather
    // than enum values.
    for (const Case& c : cases) {
        EXPECT_EQ(
            terminal::PictureName(terminal::ChoosePicture(c.request, terminal::ReadAnswers(c.answers), c.termProgram)),
            std::string(terminal::PictureName(c.kind)))
            << c.terminal;
    }
}

// FitPixels takes the largest whole multiple of 320 x 240, up to 8, that fits, and centres it by
// halving the spare pixels with the remainder dropped. For example, 999 x 756 fits scale 3, which
// is 960 x 720, placed at x = (999 - 960) / 2 = 19 and y = 18.
TEST(FitPixels, AWholeMultipleOf320x240WhereOneFitsCentred) {
    struct Case {
        int width, height;
        terminal::PixelFit fit;
    };
    // When the area is below 320 x 240 the largest 4:3 rectangle is used instead. For 160 x 100
    // that is 133 x 100 (100 * 4 / 3), placed at x = (160 - 133) / 2 = 13. A 0 x 0 area still gets
    // a 1 x 1 picture.
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240}},
        {999, 756, {19, 18, 960, 720}},    // kitty's 111 x 42 cells of 9 x 18
        {600, 520, {140, 140, 320, 240}},  // the whole scale 1, not 600 x 450
        {1280, 700, {320, 110, 640, 480}},
        {639, 479, {159, 119, 320, 240}},
        {640, 480, {0, 0, 640, 480}},
        {30000, 30000, {13720, 14040, 2560, 1920}},  // at most 8 times
        // smaller than 320 x 240: the largest 4:3, nearest pixels
        {300, 300, {0, 37, 300, 225}},
        {160, 100, {13, 0, 133, 100}},
        {0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const terminal::PixelFit fit = terminal::FitPixels(c.width, c.height);
        EXPECT_EQ(fit, c.fit) << c.width << "x" << c.height << " gave " << fit.x << "," << fit.y << " " << fit.width
                              << "x" << fit.height;
    }
}

// NearestMap(count, sources) gives, for each of count output rows or columns, the source it
// copies. The list is non-decreasing, starts at 0 and stays below sources. Each source is used
// between least and most times; for 240 from 200 that is once or twice, and for 133 from 320 some
// sources are skipped entirely (0).
TEST(NearestMap, EveryPictureRowOrColumnTakesItsShareOfScreenPixels) {
    struct Case {
        int count, sources, least, most;
    };
    const Case cases[] = {{320, 320, 1, 1}, {960, 320, 3, 3}, {240, 200, 1, 2}, {480, 200, 2, 3},
                          {720, 200, 3, 4}, {225, 200, 1, 2}, {133, 320, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " from " + std::to_string(c.sources));
        const std::vector<uint16_t> map = terminal::NearestMap(c.count, c.sources);
        ASSERT_EQ(map.size(), static_cast<size_t>(c.count));
        std::vector<int> taken(static_cast<size_t>(c.sources), 0);
        for (size_t i = 0; i < map.size(); ++i) {
            ASSERT_LT(map[i], c.sources);
            if (i > 0) {
                EXPECT_GE(map[i], map[i - 1]);
            }
            ++taken[map[i]];
        }
        EXPECT_EQ(map.front(), 0);
        for (int t : taken) {
            EXPECT_GE(t, c.least);
            EXPECT_LE(t, c.most);
        }
    }
}

TEST(Base64, EncodesAsTheStandardAlphabetWithPadding) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xff\xfe\x00", "//4A"}};
    for (const auto& [text, encoded] : cases) {
        // out starts as "x" to show that AppendBase64 appends to the string rather than replacing
        // it.
        std::string out = "x";
        // The last input contains a NUL byte, where strlen would stop after 2 bytes, so its length
        // is given as 3 explicitly.
        const size_t length = strcmp(encoded, "//4A") == 0 ? 3 : strlen(text);
        terminal::AppendBase64(reinterpret_cast<const uint8_t*>(text), length, out);
        EXPECT_EQ(out, std::string("x") + encoded);
    }
}

// ---- decoding what the terminal is sent ---------------------------------

std::vector<uint8_t> Unbase64(const std::string& text) {
    // Characters outside the alphabet, including the '=' padding, are skipped. Each character adds
    // 6 bits, and a byte is emitted whenever 8 are waiting. For example, "Zg==" gives 12 bits: the
    // byte 'f', plus 4 leftover bits that are dropped.
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (v < 0) continue;
        // Older bits shift out of the 32-bit word, which does no harm because only the low `count`
        // bits are still unread.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// A screen of pixels that the bytes are drawn on, as a terminal would.
struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    // Every pixel starts as 0x123456, so any pixel the decoder never drew can be told apart.
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0x123456) {}
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The frame in its palette's colours, nearest-scaled into fit.
uint32_t Expected(const uint8_t* frame, const vga::Palette& palette, const terminal::PixelFit& fit, int x, int y) {
    // Each screen pixel maps to the nearest frame pixel by x * FrameWidth / fit.width, computed in
    // 64 bits so that large fits cannot overflow. With a fit 960 wide, for example, x = 5 maps to
    // 5 * FrameWidth / 960.
    const int sx = static_cast<int>(static_cast<int64_t>(x) * FrameWidth / fit.width);
    const int sy = static_cast<int>(static_cast<int64_t>(y) * FrameHeight / fit.height);
    const vga::Rgb c = palette.rgb[frame[sy * FrameWidth + sx]];
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// Every colour in use and runs of it: pixel (x, y) of picture n.
std::vector<uint8_t> Frame(int n) {
    // Horizontal runs of three pixels share an index, each row shifts the pattern by 7, and n
    // shifts the whole picture. As a result, Frame(1) differs from Frame(0) at every pixel.
    std::vector<uint8_t> frame(FrameBytes);
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x)
            frame[static_cast<size_t>(y * FrameWidth + x)] = static_cast<uint8_t>((x / 3 + y * 7 + n) & 255);
    return frame;
}

vga::Palette Colours(int shift) {
    // The components are 6-bit values. Blue depends only on i, so changing shift alters just the
    // red and green of each entry.
    vga::Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.Set(static_cast<uint8_t>(i), static_cast<uint8_t>((i + shift) & 63),
                    static_cast<uint8_t>((i * 5 + shift) & 63), static_cast<uint8_t>(63 - (i & 63)));
    return palette;
}

// The cursor move that starts the bytes: its row and column, from 1.
void CursorMove(const std::string& bytes, int& row, int& column, size_t& after) {
    // This expects the bytes to begin with ESC [ row ; column H. `after` points just past the
    // first 'H', where the protocol's own bytes start.
    row = column = 0;
    ASSERT_EQ(sscanf(bytes.c_str(), "\x1b[%d;%dH", &row, &column), 2) << bytes.substr(0, 20);
    after = bytes.find('H') + 1;
}

// A PNG's pixels in its palette's colours (0xRRGGBB); empty when it is no
// 8-bit indexed PNG.
std::vector<uint32_t> DecodePng(const std::vector<uint8_t>& png, int& width, int& height) {
    // The PNG goes through a temporary file because ReadPng takes a path. The file is unlinked
    // whether or not reading succeeded.
    char path[] = "/tmp/quavers_picture_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
    close(fd);
    quavers_test::PngFile file;
    std::string error;
    const bool read = written && quavers_test::ReadPng(path, file, error);
    unlink(path);
    // Only an 8-bit palette PNG is accepted. An index outside the palette also yields an empty
    // result, so the pixel-count assertions then fail.
    if (!read || file.colourType != PNG_COLOR_TYPE_PALETTE || file.bitDepth != 8) return {};
    width = file.width;
    height = file.height;
    std::vector<uint32_t> pixels;
    for (uint8_t index : file.pixels) {
        if (index >= file.palette.size()) return {};
        const png_color c = file.palette[index];
        pixels.push_back(static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue);
    }
    return pixels;
}

// kitty: the transmission's keys and its PNG, decoded.
struct KittyImage {
    // keys holds every key from the first chunk. Later chunks contribute only m, so m ends with
    // the last chunk's value.
    std::map<std::string, std::string> keys;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    size_t chunks = 0;
    size_t longestChunk = 0;
};
// Each APC "\x1b_G…\x1b\\" has keys before the first ';' and a payload after it. The payloads are
// joined in order and then base64-decoded as one PNG.
KittyImage DecodeKitty(const std::string& bytes) {
    KittyImage image;
    std::string data;
    size_t at = 0;
    while ((at = bytes.find("\x1b_G", at)) != std::string::npos) {
        const size_t end = bytes.find("\x1b\\", at);
        const std::string body = bytes.substr(at + 3, end - at - 3);
        const size_t semicolon = body.find(';');
        std::string keys = body.substr(0, semicolon);
        size_t k = 0;
        while (k < keys.size()) {
            const size_t comma = std::min(keys.find(',', k), keys.size());
            const std::string pair = keys.substr(k, comma - k);
            const size_t equals = pair.find('=');
            if (image.chunks == 0 || pair.substr(0, equals) == "m")
                image.keys[pair.substr(0, equals)] = pair.substr(equals + 1);
            k = comma + 1;
        }
        const std::string chunk = body.substr(semicolon + 1);
        image.longestChunk = std::max(image.longestChunk, chunk.size());
        data += chunk;
        ++image.chunks;
        // The search resumes at the terminator, so the next "\x1b_G" is looked for after this
        // chunk.
        at = end;
    }
    image.pixels = DecodePng(Unbase64(data), image.width, image.height);
    return image;
}

TEST(KittyPicture, IsTheFrameInThePalettesColoursExactlyAtItsPlace) {
    auto picture = terminal::MakePixelPicture(PictureKind::Kitty);
    // 111 x 42 cells of 9 x 18: 960 x 720 at (19, 18), cell (2, 1) + (1, 0)
    picture->Resize(terminal::TextArea{111, 42, 9, 18});
    ASSERT_EQ(picture->fit(), (terminal::PixelFit{19, 18, 960, 720}));
    const std::vector<uint8_t> frame = Frame(0);
    const vga::Palette palette = Colours(0);
    std::string out;
    picture->Render(frame.data(), palette, out);
    int row, column;
    size_t after;
    CursorMove(out, row, column, after);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
    KittyImage image = DecodeKitty(out.substr(after));
    EXPECT_EQ(image.keys["a"], "T");
    EXPECT_EQ(image.keys["f"], "100");
    EXPECT_EQ(image.keys["q"], "2");  // no answers to read
    EXPECT_EQ(image.keys["X"], "1");
    EXPECT_EQ(image.keys["Y"], "0");
    EXPECT_EQ(image.keys["m"], "0");
    // The payload is split into chunks of at most 4096 bytes, and this frame is large enough to
    // need more than one.
    EXPECT_LE(image.longestChunk, 4096u);
    EXPECT_GT(image.chunks, 1u);
    // The image id is kept so that later renders and Clear can be checked for reusing it.
    const std::string id = image.keys["i"];
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);
    ASSERT_EQ(image.pixels.size(), 960u * 720);
    EXPECT_EQ(image.keys["s"], "960");
    EXPECT_EQ(image.keys["v"], "720");
    // A kitty PNG carries the palette exactly, so every pixel must match with no tolerance.
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x)
            if (image.pixels[static_cast<size_t>(y) * 960 + x] != Expected(frame.data(), palette, picture->fit(), x, y))
                ++wrong;
    EXPECT_EQ(wrong, 0);

    // the same frame again: nothing; a new one: the same image replaced
    out.clear();
    // With the same frame and the same palette, Render appends nothing.
    picture->Render(frame.data(), palette, out);
    EXPECT_EQ(out, "");
    const std::vector<uint8_t> next = Frame(1);
    picture->Render(next.data(), palette, out);
    EXPECT_EQ(DecodeKitty(out).keys["i"], id);
    // a palette change alone redraws
    out.clear();
    const vga::Palette other = Colours(9);
    picture->Render(next.data(), other, out);
    image = DecodeKitty(out);
    ASSERT_EQ(image.pixels.size(), 960u * 720);
    EXPECT_EQ(image.pixels[0], Expected(next.data(), other, picture->fit(), 0, 0));
    // taking it away names the same image
    EXPECT_NE(picture->Clear().find("i=" + id), std::string::npos);
}

// sixel: drawn over what the canvas holds, bits set only.
void DrawSixel(const std::string& bytes, Canvas& canvas, int left, int top, std::map<int, uint32_t>& registers,
               int& bands) {
    // The DCS parameters must be 0;1;0; the test's failure message says the background must stay.
    // The decoder then follows the sixel commands: '"' raster attributes (four numbers, skipped),
    // '#' to select or define a register, '$' to return to the band's start, '-' to move to the
    // next 6-row band, and '!' to repeat. Each character from '?' to '~' sets the rows whose bits
    // are in c - '?'. Decoding stops at the next ESC.
    const size_t start = bytes.find("\x1bP");
    ASSERT_NE(start, std::string::npos);
    size_t i = bytes.find('q', start) + 1;
    ASSERT_EQ(bytes.substr(start, i - start), "\x1bP0;1;0q") << "the background must stay";
    auto number = [&] {
        int n = 0;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') n = n * 10 + (bytes[i++] - '0');
        return n;
    };
    int x = 0, y = 0, colour = 0;
    bands = 0;
    bool drawnInBand = false;
    while (i < bytes.size() && bytes[i] != '\x1b') {
        const char c = bytes[i++];
        if (c == '"') {
            for (int p = 0; p < 4; ++p) {
                number();
                if (bytes[i] == ';') ++i;
            }
        } else if (c == '#') {
            colour = number();
            if (bytes[i] == ';') {
                ++i;
                const int model = number();
                // Only colour model 2 is accepted, meaning RGB given as percentages from 0 to 100.
                ASSERT_EQ(model, 2);
                int rgb[3];
                for (int& v : rgb) {
                    ASSERT_EQ(bytes[i], ';');
                    ++i;
                    v = number();
                    ASSERT_LE(v, 100);
                }
                // as a terminal takes a percentage back to 8 bits
                auto eight = [](int percent) { return static_cast<uint32_t>((percent * 255 + 50) / 100); };
                // The percentages are turned back into 8 bits with rounding, so 50% becomes (50 *
                // 255 + 50) / 100 = 128.
                registers[colour] = eight(rgb[0]) << 16 | eight(rgb[1]) << 8 | eight(rgb[2]);
            }
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            // A band counts only if it set at least one pixel, so empty band moves are not
            // counted.
            if (drawnInBand) ++bands;
            drawnInBand = false;
            x = 0;
            y += 6;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int count = 1;
            char sixel = c;
            if (c == '!') {
                count = number();
                sixel = bytes[i++];
            }
            // A register must be defined earlier in the same picture's bytes. Clearing the
            // register map between renders enforces that every picture defines the colours it
            // uses.
            ASSERT_TRUE(registers.count(colour)) << "register " << colour << " used before it is set";
            const int bits = sixel - '?';
            for (int n = 0; n < count; ++n, ++x)
                for (int b = 0; b < 6; ++b)
                    if (bits & (1 << b)) {
                        const int px = left + x, py = top + y + b;
                        ASSERT_LT(px, canvas.width);
                        ASSERT_LT(py, canvas.height);
                        canvas.pixels[static_cast<size_t>(py) * canvas.width + px] = registers[colour];
                        drawnInBand = true;
                    }
        } else {
            FAIL() << "unexpected byte " << static_cast<int>(c);
        }
    }
    if (drawnInBand) ++bands;
}

// The channels' largest difference.
int Distance(uint32_t a, uint32_t b) {
    // This returns the largest difference of the three 8-bit channels, not their sum.
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        most = std::max(most, abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return most;
}

TEST(SixelPicture, IsTheFrameWithinAPercentStepAndSendsOnlyTheBandsThatChanged) {
    auto picture = terminal::MakePixelPicture(PictureKind::Sixel);
    // 110 x 40 cells of 6 x 13: the last row stays free, and 660 x 507
    // holds 640 x 480
    picture->Resize(terminal::TextArea{110, 40, 6, 13});
    const terminal::PixelFit fit = picture->fit();
    ASSERT_EQ(fit, (terminal::PixelFit{10, 13, 640, 480})) << fit.x << "," << fit.y << " " << fit.width;
    const std::vector<uint8_t> frame = Frame(0);
    const vga::Palette palette = Colours(3);
    std::string out;
    picture->Render(frame.data(), palette, out);
    int row, column;
    size_t after;
    CursorMove(out, row, column, after);
    // sixel starts at a cell's corner
    const int left = (column - 1) * 6, top = (row - 1) * 13;
    EXPECT_EQ(left, 6);
    EXPECT_EQ(top, 13);
    Canvas canvas(660, 520);
    std::map<int, uint32_t> registers;
    int bands = 0;
    DrawSixel(out.substr(after), canvas, left, top, registers, bands);
    // The full picture is 480 rows, which is 480 / 6 = 80 bands.
    EXPECT_EQ(bands, 80);
    auto compare = [&](const std::vector<uint8_t>& f, const vga::Palette& p) {
        int wrong = 0, worst = 0;
        for (int y = 0; y < fit.height; ++y)
            for (int x = 0; x < fit.width; ++x) {
                const int d = Distance(canvas.at(left + x, top + y), Expected(f.data(), p, fit, x, y));
                worst = std::max(worst, d);
                // One percent step is 2.55 in 8 bits, so differences up to 2 are allowed.
                // Requiring worst to be at least 1 shows that the rounding really went through
                // percentages.
                if (d > 2) ++wrong;  // a percent is 2.55 steps
            }
        EXPECT_EQ(wrong, 0) << "worst " << worst;
        EXPECT_GE(worst, 1) << "the percentages should show";
    };
    compare(frame, palette);
    // nothing outside the picture was drawn
    EXPECT_EQ(canvas.at(left - 1, top), 0x123456u);
    EXPECT_EQ(canvas.at(left + fit.width, top + fit.height - 1), 0x123456u);
    EXPECT_EQ(canvas.at(left, top + fit.height), 0x123456u);

    // one picture row changes: its screen rows' bands alone are sent
    std::vector<uint8_t> next = frame;
    // This changes 40 pixels of frame row 150 only. By the comment below, that row covers screen
    // rows 360..362, which lie in band 360 / 6 = 60.
    for (int x = 100; x < 140; ++x) next[static_cast<size_t>(150 * FrameWidth + x)] ^= 0x55;
    out.clear();
    picture->Render(next.data(), palette, out);
    // The size of this partial update is kept so the full redraw after a palette change can be
    // measured against it.
    const size_t sentBytes = out.size();
    CursorMove(out, row, column, after);
    registers.clear();  // each picture sets the registers it uses
    DrawSixel(out.substr(after), canvas, left, top, registers, bands);
    EXPECT_GE(bands, 1);
    EXPECT_LE(bands, 2);  // picture row 150: screen rows 360..362
    compare(next, palette);
    // nothing more for the same frame
    out.clear();
    picture->Render(next.data(), palette, out);
    EXPECT_EQ(out, "");
    // a new palette: all of it
    const vga::Palette other = Colours(20);
    picture->Render(next.data(), other, out);
    // A palette change alone makes Render resend all 80 bands, which comes to more than ten times
    // the bytes of the one-row update.
    EXPECT_GT(out.size(), sentBytes * 10);
    CursorMove(out, row, column, after);
    registers.clear();
    DrawSixel(out.substr(after), canvas, left, top, registers, bands);
    EXPECT_EQ(bands, 80);
    compare(next, other);
}

// SixelPercent rounds value * 100 / 255 to the nearest whole percent. For example, 127 gives 49.8,
// which rounds to 50, and 254 gives 99.6, which rounds to 100.
TEST(SixelPicture, PercentsAreTheNearest) {
    const std::pair<int, int> cases[] = {{0, 0},    {1, 0},    {2, 1},     {3, 1},    {127, 50},
                                         {128, 50}, {253, 99}, {254, 100}, {255, 100}};
    for (const auto& [value, percent] : cases)
        EXPECT_EQ(terminal::SixelPercent(static_cast<uint8_t>(value)), percent) << value;
}

TEST(Iterm2Picture, IsAnIndexedPngOfTheFrameAtThePicturesSize) {
    auto picture = terminal::MakePixelPicture(PictureKind::Iterm2);
    // At 10 x 20 pixels a cell the area is 800 x 480. Scale 2, which is 640 x 480, fits with x =
    // (800 - 640) / 2 = 80 and y = 0.
    picture->Resize(terminal::TextArea{80, 24, 10, 20});  // 800 x 480: 640 x 480
    const terminal::PixelFit fit = picture->fit();
    ASSERT_EQ(fit, (terminal::PixelFit{80, 0, 640, 480}));
    const std::vector<uint8_t> frame = Frame(5);
    const vga::Palette palette = Colours(7);
    std::string out;
    picture->Render(frame.data(), palette, out);
    const size_t start = out.find("\x1b]1337;File=");
    ASSERT_NE(start, std::string::npos);
    const size_t colon = out.find(':', start);
    // The keys run from OSC 1337;File= up to the ':' that starts the base64 payload.
    const std::string keys = out.substr(start, colon - start);
    EXPECT_NE(keys.find(";width=640px;height=480px;"), std::string::npos) << keys;
    EXPECT_NE(keys.find("inline=1"), std::string::npos) << keys;
    EXPECT_NE(keys.find("preserveAspectRatio=0"), std::string::npos) << keys;
    ASSERT_EQ(out.back(), '\a');
    // The payload lies between the ':' and the closing BEL. Its decoded length must equal the
    // size= key.
    const std::vector<uint8_t> png = Unbase64(out.substr(colon + 1, out.size() - colon - 2));
    EXPECT_NE(keys.find("size=" + std::to_string(png.size()) + ";"), std::string::npos) << keys;
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = DecodePng(png, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(pixels.size(), 640u * 480);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (pixels[static_cast<size_t>(y) * 640 + x] != Expected(frame.data(), palette, fit, x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
