// quavers-render as a user runs it: a subprocess (bounded by a timeout)
// whose exit code, standard output, standard error and files are checked.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "driver/driver.h"
#include "platform/parts/vga.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/frame_records.h"
#include "tests/support/gif_play.h"
#include "tests/support/hostile_values.h"
#include "tests/support/png_read.h"

namespace {

using quavers_test::ChildOptions;
using quavers_test::ChildResult;
using quavers_test::GifPlay;
using quavers_test::PlayGif;
using quavers_test::ReadWholeFile;
using quavers_test::StandardOutput;
using Result = ChildResult;

// A fresh directory for one test's files, under the working directory.
std::string TempDirectory() {
    std::string pattern = std::filesystem::current_path().string() + "/render_cli_XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

Result RunRender(const std::vector<std::string>& arguments, const std::string& directory, ChildOptions options = {}) {
    std::vector<std::string> argv = {QUAVERS_RENDER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    options.captureDirectory = directory;
    return quavers_test::RunChild(argv, options);
}

std::string Farewell() {
    return std::string(" Now you've seen the notes, get them at: QUENTOBRIX - ") + DialUpNumber +
        "\r\n\r\nCode: Pelwinke/QeLM\r\n";
}

// The show's palette in 8-bit components, as the pictures must carry it.
void ShowColour(int i, uint8_t rgb[3]) {
    if (i == 255) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    rgb[0] = vga::Scale6To8(0);
    rgb[1] = vga::Scale6To8(static_cast<uint8_t>(i >> 2));
    rgb[2] = vga::Scale6To8(static_cast<uint8_t>(i >> 3));
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        directory = TempDirectory();
        ASSERT_FALSE(directory.empty());
    }
    // kept for a look when the test failed
    void TearDown() override {
        if (!HasFailure() && !directory.empty()) std::filesystem::remove_all(directory);
    }
    std::string directory;
};

struct HeapCase {
    const char* heap;
    int exitCode;
};

class RenderHeap : public RenderCli, public ::testing::WithParamInterface<HeapCase> {};

TEST_P(RenderHeap, RunErrorLineAndCode) {
    const Result r = RunRender({"--heap", GetParam().heap, "--ticks", "0*2"}, directory);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    if (GetParam().exitCode == 203) {
        EXPECT_TRUE(std::regex_match(r.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
            << r.out;
    } else {
        EXPECT_EQ(r.out, Farewell());
    }
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderHeap,
                         ::testing::Values(HeapCase{"0", 203}, HeapCase{"64000", 203}, HeapCase{"66048", 203},
                                           HeapCase{"68096", 0}));

// An argument vector, the exit code, the stream that must say something
// and the first line it says; bad arguments add a line that points at
// --help, as GNU programs do.
struct ArgumentCase {
    std::vector<std::string> arguments;
    int exitCode;
    bool onStandardOutput;
    const char* firstLine;  // a regular expression
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    for (const std::string& a : c.arguments) *os << '[' << a << "] ";
}

class RenderArguments : public RenderCli, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(RenderArguments, ExitCodeAndFirstLine) {
    const ArgumentCase& c = GetParam();
    const std::string work = directory + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ChildOptions options;
    options.workingDirectory = work;
    const Result r = RunRender(c.arguments, directory, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string& said = c.onStandardOutput ? r.out : r.err;
    const std::string& silent = c.onStandardOutput ? r.err : r.out;
    EXPECT_EQ(silent, "");
    const std::string first = said.substr(0, said.find('\n'));
    EXPECT_TRUE(std::regex_match(first, std::regex(c.firstLine))) << "first line: " << first;
    if (c.exitCode == 2) {
        // the reason, then where to read more; no file made
        EXPECT_TRUE(std::regex_match(
            said, std::regex("quavers-render: [^\n]*\nTry 'quavers-render --help' for more information\\.\n")))
            << said;
        EXPECT_TRUE(std::filesystem::is_empty(work));
    }
}

const char Farewell1[] = " Now you've seen the notes, get them at: QUENTOBRIX - [0-9-]+\r";
const char Version[] = "quavers-render [0-9]+\\.[0-9]+\\.[0-9]+";

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderArguments,
    ::testing::Values(
        ArgumentCase{{"--help"}, 0, true, "Usage: quavers-render .*"},
        ArgumentCase{{"-h"}, 0, true, "Usage: quavers-render .*"}, ArgumentCase{{"--version"}, 0, true, Version},
        ArgumentCase{{"--vers"}, 0, true, Version}, ArgumentCase{{"--ticks", "0*2"}, 0, true, Farewell1},
        ArgumentCase{{"--ticks=0*2"}, 0, true, Farewell1},
        ArgumentCase{{"--realtime=0.1", "--quiet"}, 0, true, Farewell1},
        ArgumentCase{{}, 2, false, "quavers-render: give --ticks or --realtime"},
        // getopt_long's complaints, worded as GNU programs word them
        ArgumentCase{{"--ticks"}, 2, false, "quavers-render: option '--ticks' requires an argument"},
        ArgumentCase{{"--ticks", "0", "--gif"}, 2, false, "quavers-render: option '--gif' requires an argument"},
        ArgumentCase{{"--tic"}, 2, false, "quavers-render: option '--ticks' requires an argument"},
        ArgumentCase{{"--bogus", "1"}, 2, false, "quavers-render: unrecognized option '--bogus'"},
        ArgumentCase{{"--ticks", "0", "--bogus"}, 2, false, "quavers-render: unrecognized option '--bogus'"},
        ArgumentCase{{"--ticks", "0", "--bogus=3"}, 2, false, "quavers-render: unrecognized option '--bogus=3'"},
        ArgumentCase{{"--ticks", "0", "-x"}, 2, false, "quavers-render: invalid option -- 'x'"},
        ArgumentCase{
            {"--ticks", "0", "--quiet=1"}, 2, false, "quavers-render: option '--quiet' doesn't allow an argument"},
        ArgumentCase{
            {"--ticks", "0", "--qui=1"}, 2, false, "quavers-render: option '--quiet' doesn't allow an argument"},
        ArgumentCase{{"--help=1"}, 2, false, "quavers-render: option '--help' doesn't allow an argument"},
        ArgumentCase{{"--ticks", "0", "--s", "2x2"},
                     2,
                     false,
                     "quavers-render: option '--s' is ambiguous; possibilities: '--scale' '--size' '--still'"},
        ArgumentCase{{"--ticks", "0", "stray"}, 2, false, "quavers-render: extra operand 'stray'"},
        ArgumentCase{{"--ticks", "x"}, 2, false, "quavers-render: invalid tick list 'x': .*"},
        ArgumentCase{{"--ticks", "1,"}, 2, false, "quavers-render: invalid tick list '1,': .*"},
        ArgumentCase{{"--ticks", "0*0"}, 2, false, "quavers-render: invalid tick list '0\\*0': .*"},
        ArgumentCase{{"--ticks", "-1"}, 2, false, "quavers-render: invalid tick list '-1': .*"},
        // a newline in an argument cannot split the message
        ArgumentCase{{"--ticks", "1\n2"}, 2, false, "quavers-render: invalid tick list '1\\\\n2': .*"},
        ArgumentCase{{"--ticks", "0", "--gif", "x.gif", "--fps", "a'b\x1b"},
                     2,
                     false,
                     "quavers-render: invalid rate 'a\\\\'b\\\\x1B': .*"},
        ArgumentCase{
            {"--ticks", "0", "--realtime", "1"}, 2, false, "quavers-render: give one of --ticks and --realtime, once"},
        ArgumentCase{{"--realtime", "0"}, 2, false, "quavers-render: invalid time '0': .*"},
        ArgumentCase{{"--realtime", "abc"}, 2, false, "quavers-render: invalid time 'abc': .*"},
        ArgumentCase{{"--ticks", "0", "--heap", "x"}, 2, false, "quavers-render: invalid heap 'x': .*"},
        ArgumentCase{{"--ticks", "0", "--heap", "-1"}, 2, false, "quavers-render: invalid heap '-1': .*"},
        ArgumentCase{{"--raw", "x.raw"}, 2, false, "quavers-render: give --ticks or --realtime"},
        ArgumentCase{
            {"--ticks", "0", "--gif", "x.gif", "--fps", "0"}, 2, false, "quavers-render: invalid rate '0': .*"},
        ArgumentCase{
            {"--ticks", "0", "--video", "x.mkv", "--fps", "0.5"}, 2, false, "quavers-render: invalid rate '0.5': .*"},
        ArgumentCase{
            {"--ticks", "0", "--video", "x.mkv", "--fps", "241"}, 2, false, "quavers-render: invalid rate '241': .*"},
        ArgumentCase{{"--ticks", "0", "--video", "x.mkv", "--fps", "60.0001"},
                     2,
                     false,
                     "quavers-render: invalid rate '60.0001': .*"},
        // a GIF cannot keep the PC's rate: browsers slow delays under 2/100 s
        ArgumentCase{{"--ticks", "0", "--gif", "x.gif", "--fps", "70.086"},
                     2,
                     false,
                     "quavers-render: --fps: a GIF plays at most 50 .*"},
        ArgumentCase{
            {"--ticks", "0", "--fps", "25"}, 2, false, "quavers-render: --fps sets the rate of --gif or --video"},
        ArgumentCase{{"--ticks", "0", "--video", "x.mkv", "--scale", "0x1"},
                     2,
                     false,
                     "quavers-render: invalid scale '0x1': .*"},
        ArgumentCase{{"--ticks", "0", "--video", "x.mkv", "--scale", "13x1"},
                     2,
                     false,
                     "quavers-render: invalid scale '13x1': .*"},
        ArgumentCase{
            {"--ticks", "0", "--video", "x.mkv", "--scale", "2"}, 2, false, "quavers-render: invalid scale '2': .*"},
        // --scale and --size reach every output; the size runs from the
        // frame's own to 12 times it each way
        ArgumentCase{{"--ticks", "0", "--scale", "2x2"}, 0, true, Farewell1},
        ArgumentCase{{"--ticks", "0", "--size", "640x480"}, 0, true, Farewell1},
        ArgumentCase{{"--ticks", "0", "--size", "320x200"}, 0, true, Farewell1},
        ArgumentCase{{"--ticks", "0", "--size", "3840x2400"}, 0, true, Farewell1},
        ArgumentCase{{"--ticks", "0", "--size", "319x200"}, 2, false, "quavers-render: invalid size '319x200': .*"},
        ArgumentCase{{"--ticks", "0", "--size", "320x199"}, 2, false, "quavers-render: invalid size '320x199': .*"},
        ArgumentCase{{"--ticks", "0", "--size", "3841x480"}, 2, false, "quavers-render: invalid size '3841x480': .*"},
        ArgumentCase{{"--ticks", "0", "--size", "640x2401"}, 2, false, "quavers-render: invalid size '640x2401': .*"},
        ArgumentCase{{"--ticks", "0", "--size", "640x"}, 2, false, "quavers-render: invalid size '640x': .*"},
        ArgumentCase{{"--ticks", "0", "--size", "99999999999999999999x480"},
                     2,
                     false,
                     "quavers-render: invalid size '99999999999999999999x480': .*"},
        ArgumentCase{{"--ticks", "0", "--scale", "2x2", "--size", "640x480"},
                     2,
                     false,
                     "quavers-render: give one of --scale and --size"},
        // "-" is standard output, for one output that can stream
        ArgumentCase{{"--ticks", "0", "--raw", "-", "--gif", "-"},
                     2,
                     false,
                     "quavers-render: only one output may be '-' \\(standard output\\)"},
        ArgumentCase{{"--ticks", "0", "--gif", "-", "--video", "-"},
                     2,
                     false,
                     "quavers-render: only one output may be '-' \\(standard output\\)"},
        ArgumentCase{{"--ticks", "0", "--png", "-"},
                     2,
                     false,
                     "quavers-render: --png '-': the frames go to a folder, not to standard output"},
        // a picture's name given to the folder option: the hint names --still
        ArgumentCase{{"--ticks", "0", "--png", "x.png"},
                     2,
                     false,
                     "quavers-render: --png 'x.png' makes a folder of every frame; for one picture, give --still "
                     "'x.png'"},
        ArgumentCase{{"--ticks", "0", "--png", "dir/Shot.PNG"},
                     2,
                     false,
                     "quavers-render: --png 'dir/Shot.PNG' makes a folder of every frame; for one picture, give "
                     "--still 'dir/Shot.PNG'"},
        ArgumentCase{{"--ticks", "0", "--still", "-"},
                     2,
                     false,
                     "quavers-render: --still '-': the picture goes to a file, not to standard output"},
        ArgumentCase{{"--ticks", "0", "--still", "a.png", "--gif", "a.png"},
                     2,
                     false,
                     "quavers-render: --gif and --still name one file, 'a.png'"},
        ArgumentCase{{"--ticks", "0", "--video", "x.mkv", "--video-format", "mkv"},
                     2,
                     false,
                     "quavers-render: --video-format is for --video -: a file's name picks its format"},
        ArgumentCase{{"--ticks", "0", "--video", "-", "--video-format", "avi"},
                     2,
                     false,
                     "quavers-render: invalid video format 'avi': mkv, mp4 or webm"},
        ArgumentCase{{"--ticks", "0", "--video", "-", "--video-format", "x.mkv"},
                     2,
                     false,
                     "quavers-render: invalid video format 'x.mkv': mkv, mp4 or webm"},
        ArgumentCase{{"--ticks", "0", "--video", "-", "--video-format", ".mkv"},
                     2,
                     false,
                     "quavers-render: invalid video format '.mkv': mkv, mp4 or webm"},
        ArgumentCase{{"--ticks", "0", "--vid", "-"},
                     2,
                     false,
                     "quavers-render: option '--vid' is ambiguous; possibilities: '--video' '--video-format'"},
        // a video keeps whole multiples
        ArgumentCase{{"--ticks", "0", "--video", "x.mkv", "--size", "640x480"},
                     2,
                     false,
                     "quavers-render: --size 640x480: a video's size is a whole multiple of 320 x 200"}));

// Every option has its own line in --help, and the usage at its top names
// it.
TEST_F(RenderCli, HelpListsEveryOption) {
    const Result r = RunRender({"--help"}, directory);
    ASSERT_EQ(r.exitCode, 0);
    for (const char* option :
         {"--ticks LIST", "--realtime SECONDS", "--raw FILE", "--png DIR", "--gif FILE", "--video FILE", "--fps RATE",
          "--scale WxH", "--size WxH", "--heap BYTES", "--quiet", "--help", "--version"}) {
        EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n  (-h, )?") + option + " ")))
            << option << " has no line of its own";
    }
    const std::string usage = r.out.substr(0, r.out.find("\nThe show"));
    for (const char* option : {"--ticks", "--realtime", "--raw", "--png", "--gif", "--video", "--fps", "--scale",
                               "--size", "--heap", "--quiet"})
        EXPECT_TRUE(std::regex_search(usage, std::regex(std::string(option) + "[ \\]]")))
            << option << " missing from " << usage;
}

class RenderUnwritable : public RenderCli, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(RenderUnwritable, NamesThePathAndExits1) {
    std::vector<std::string> arguments = {"--ticks", "0*2"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    // a path under a plain file can never be created
    ASSERT_TRUE(std::ofstream(directory + "/plain").good());
    for (std::string& a : arguments)
        if (!a.empty() && a[0] == '@') a = directory + "/plain" + a.substr(1);
    const Result r = RunRender(arguments, directory);
    EXPECT_EQ(r.exitCode, 1);
    const std::string path = arguments.back();
    EXPECT_NE(r.err.find(path), std::string::npos) << "stderr does not name " << path << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderUnwritable,
                         ::testing::Values(std::vector<std::string>{"--raw", "/nonexistent/dir/x"},
                                           std::vector<std::string>{"--raw", "@/x.raw"},
                                           std::vector<std::string>{"--gif", "@/x.gif"},
                                           std::vector<std::string>{"--png", "@/pictures"},
                                           std::vector<std::string>{"--png", "@"}));

// The frames that the headless host shows for ticks, in-process.
std::vector<std::vector<uint8_t>> FramesOf(const std::vector<uint32_t>& ticks) {
    quavers_test::Replay replay;
    for (uint32_t n = 1; n <= ticks.size(); ++n) replay.keep.push_back(n);
    replay.Run(ticks);
    return replay.kept;
}

TEST_F(RenderCli, RawFramesAndFarewell) {
    const std::string raw = directory + "/frames.raw";
    const Result r = RunRender({"--ticks", "0*3", "--raw", raw}, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    EXPECT_EQ(r.err, "");
    const std::string bytes = ReadWholeFile(raw);
    ASSERT_EQ(bytes.size(), 3u * 64000u);
    const std::vector<std::vector<uint8_t>> frames = FramesOf({0, 0, 0});
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(0, memcmp(bytes.data() + n * 64000, frames[n].data(), 64000)) << "frame " << n + 1;
}

// A picture's size and how it enlarges the frame: each frame column is
// repeated by the next number of `across` (the list taken again and
// again), each row by the next of `down`; pHYs holds physX:physY.
struct SizeCase {
    std::vector<std::string> arguments;  // --scale or --size; none: the default
    int width, height;
    std::vector<int> across, down;
    uint32_t physX, physY;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
    for (const std::string& a : c.arguments) *os << " [" << a << "]";
}

// The frame (320 x 200 indices) as a picture of the case's size.
std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& frame, const SizeCase& c) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 200; ++y)
        for (int k = 0; k < c.down[y % c.down.size()]; ++k)
            for (int x = 0; x < 320; ++x) out.insert(out.end(), c.across[x % c.across.size()], frame[y * 320 + x]);
    return out;
}

const SizeCase PictureSizes[] = {
    // the PC's own pixels, 5 wide and 6 tall: 6 per unit across for every 5 down
    {{"--scale", "1x1"}, 320, 200, {1}, {1}, 6, 5},
    {{"--size", "320x200"}, 320, 200, {1}, {1}, 6, 5},
    // 4:3 with square pixels: 5 x 6 blocks
    {{"--scale", "5x6"}, 1600, 1200, {5}, {6}, 1, 1},
    // 4:3 with square pixels: columns twice, rows in a fixed pattern
    {{"--size", "640x480"}, 640, 480, {2}, {2, 3, 2, 3, 2}, 1, 1},
    // 640 x 600: 3 x 640 : 4 x 600
    {{"--scale", "2x3"}, 640, 600, {2}, {3}, 4, 5},
    // 1.5 columns a frame pixel, 1.2 rows
    {{"--size", "480x240"}, 480, 240, {1, 2}, {1, 1, 2, 1, 1}, 3, 2},
};

class RenderRawSizes : public RenderCli, public ::testing::WithParamInterface<SizeCase> {};

// Raw frames keep the PC's 320 x 200 unless asked: enlarged, each frame is
// the enlarged picture's indices.
TEST_P(RenderRawSizes, EachFrameEnlarged) {
    const SizeCase& c = GetParam();
    const std::string raw = directory + "/frames.raw";
    std::vector<std::string> arguments = {"--ticks", "0,9", "--raw", raw};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = ReadWholeFile(raw);
    const size_t frameBytes = static_cast<size_t>(c.width) * c.height;
    ASSERT_EQ(bytes.size(), 2 * frameBytes);
    const std::vector<std::vector<uint8_t>> frames = FramesOf({0, 9});
    for (size_t n = 0; n < 2; ++n)
        EXPECT_TRUE(std::vector<uint8_t>(bytes.begin() + n * frameBytes, bytes.begin() + (n + 1) * frameBytes) ==
                    Enlarged(frames[n], c))
            << "frame " << n + 1;
}

TEST_F(RenderCli, RealtimeShowsTheRefreshesOfTheSpan) {
    const std::string raw = directory + "/frames.raw";
    const Result r = RunRender({"--realtime", "1", "--raw", raw}, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    // 70.086 refreshes a second
    EXPECT_EQ(ReadWholeFile(raw).size(), 70u * 64000u);
}

class RenderPngSizes : public RenderCli, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RenderPngSizes, EveryFramePixelAsWholePixels) {
    const SizeCase& c = GetParam();
    const std::string pictures = directory + "/pictures";
    std::vector<std::string> arguments = {"--ticks", "0,7", "--png", pictures};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::vector<uint8_t>> frames = FramesOf({0, 7});
    for (uint32_t n = 1; n <= 2; ++n) {
        char name[32];
        snprintf(name, sizeof name, "/frame_%06u.png", n);
        quavers_test::PngFile png;
        std::string error;
        ASSERT_TRUE(quavers_test::ReadPng(pictures + name, png, error)) << error;
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        ASSERT_TRUE(png.hasPhys);
        EXPECT_EQ(png.physX * c.physY, png.physY * c.physX) << png.physX << ":" << png.physY;
        EXPECT_TRUE(png.pixels == Enlarged(frames[n - 1], c)) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderPngSizes,
                         ::testing::Values(SizeCase{{}, 1600, 1200, {5}, {6}, 1, 1}, PictureSizes[0], PictureSizes[1],
                                           PictureSizes[2], PictureSizes[3], PictureSizes[4], PictureSizes[5]));

class RenderStill : public RenderCli, public ::testing::WithParamInterface<SizeCase> {};

// --still is the last frame that --png writes, as one file in place of
// nothing else: no temporary file left beside it.
TEST_P(RenderStill, TheLastFrameOfPng) {
    const SizeCase& c = GetParam();
    const std::string pictures = directory + "/pictures", still = directory + "/still.png";
    std::vector<std::string> arguments = {"--ticks", "0,7,3", "--png", pictures, "--still", still};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    quavers_test::PngFile last, one;
    std::string error;
    ASSERT_TRUE(quavers_test::ReadPng(pictures + "/frame_000003.png", last, error)) << error;
    ASSERT_TRUE(quavers_test::ReadPng(still, one, error)) << error;
    EXPECT_EQ(one.width, c.width);
    EXPECT_EQ(one.height, c.height);
    EXPECT_TRUE(one.pixels == last.pixels);
    EXPECT_EQ(one.palette.size(), last.palette.size());
    for (size_t i = 0; i < one.palette.size() && i < last.palette.size(); ++i)
        EXPECT_TRUE(one.palette[i].red == last.palette[i].red && one.palette[i].green == last.palette[i].green &&
                    one.palette[i].blue == last.palette[i].blue)
            << "entry " << i;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++files;
    EXPECT_EQ(files, 4u) << "pictures, still.png and the captured output and error";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderStill,
                         ::testing::Values(SizeCase{{}, 1600, 1200, {5}, {6}, 1, 1}, PictureSizes[0], PictureSizes[3]));

TEST_F(RenderCli, IndexedPngsWithTallPixelsAndTheShowsPalette) {
    const std::string pictures = directory + "/pictures";
    const std::vector<uint32_t> ticks = {0, 0, 5};
    const Result r = RunRender({"--ticks", "0*2,5", "--png", pictures, "--scale", "1x1"}, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    const std::vector<std::vector<uint8_t>> frames = FramesOf(ticks);
    for (uint32_t n = 1; n <= 3; ++n) {
        char name[32];
        snprintf(name, sizeof name, "/frame_%06u.png", n);
        quavers_test::PngFile png;
        std::string error;
        ASSERT_TRUE(quavers_test::ReadPng(pictures + name, png, error)) << error;
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, 8);
        ASSERT_EQ(png.width, 320);
        ASSERT_EQ(png.height, 200);
        ASSERT_TRUE(png.hasPhys);
        // pixels 5 wide and 6 tall: 6 per unit across for every 5 down
        EXPECT_EQ(png.physX * 5, png.physY * 6) << png.physX << ":" << png.physY;
        EXPECT_EQ(png.physUnit, PNG_RESOLUTION_UNKNOWN);
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3];
            ShowColour(i, rgb);
            ASSERT_EQ(png.palette[i].red, rgb[0]) << "entry " << i;
            ASSERT_EQ(png.palette[i].green, rgb[1]) << "entry " << i;
            ASSERT_EQ(png.palette[i].blue, rgb[2]) << "entry " << i;
        }
        EXPECT_EQ(png.pixels, frames[n - 1]) << "frame " << n;
    }
    EXPECT_EQ(vga::Scale6To8(63), 255);
    EXPECT_EQ(vga::Scale6To8(32), 130);
}

// Whether an RGB canvas shows the indexed picture (any size).
bool ShowsFrame(const std::vector<uint8_t>& canvas, const std::vector<uint8_t>& frame) {
    if (canvas.size() != frame.size() * 3) return false;
    for (size_t p = 0; p < frame.size(); ++p) {
        uint8_t rgb[3];
        ShowColour(frame[p], rgb);
        if (canvas[p * 3] != rgb[0] || canvas[p * 3 + 1] != rgb[1] || canvas[p * 3 + 2] != rgb[2]) return false;
    }
    return true;
}

// A display at rateFrames / rateSeconds Hz watching the show: refresh j,
// at j * rateSeconds / rateFrames s, shows the frame presented last by
// then. Frame n (from 1) is on screen from beat n - 1 to beat n, beats
// falling every 359200 / 25175000 s.
struct DisplayModel {
    uint64_t rateFrames, rateSeconds;
    uint64_t FrameAt(uint64_t j) const { return j * rateSeconds * 25175000 / (rateFrames * 359200) + 1; }
    // refresh j's instant in hundredths, rounded (halves up)
    uint64_t Hundredths(uint64_t j) const { return (j * rateSeconds * 200 + rateFrames) / (2 * rateFrames); }
    // whether refresh j comes before the end of a show of n frames
    bool Before(uint64_t j, uint64_t n) const { return j * rateSeconds * 25175000 < n * 359200 * rateFrames; }
};

struct GifRateCase {
    const char* fps;  // nullptr: the default
    uint64_t rateFrames, rateSeconds;
};

class RenderGifRates : public RenderCli, public ::testing::WithParamInterface<GifRateCase> {};

// The GIF plays the show at its own pace: its images are the frames that
// a display at the GIF's rate shows, each for the time until the next
// refresh, every delay at least 2/100 s, all adding up to the show's length.
TEST_P(RenderGifRates, FramesAndDelaysOfADisplayAtTheRate) {
    const GifRateCase& c = GetParam();
    const std::string path = directory + "/show.gif";
    std::vector<uint32_t> ticks(100, 0);
    ticks.push_back(3);
    ticks.insert(ticks.end(), 40, 0);
    ticks.push_back(255);
    ticks.insert(ticks.end(), 20, 1);
    std::vector<std::string> arguments = {"--ticks", "0*100,3,0*40,255,1*20", "--gif", path, "--scale", "1x1"};
    if (c.fps) arguments.insert(arguments.end(), {"--fps", c.fps});
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    const GifPlay play = PlayGif(path);
    ASSERT_EQ(play.error, "");
    const std::vector<std::vector<uint8_t>> frames = FramesOf(ticks);
    const uint64_t n = ticks.size();

    // the model: one image per refresh before the end; a last one shorter
    // than 2/100 s gives its time to the one before
    const DisplayModel display{c.rateFrames, c.rateSeconds};
    const uint64_t end = (n * 359200 * 200 + 25175000) / (2 * 25175000);  // hundredths, rounded
    std::vector<uint64_t> shown, starts;
    for (uint64_t j = 0; display.Before(j, n); ++j) {
        shown.push_back(display.FrameAt(j));
        starts.push_back(display.Hundredths(j));
    }
    if (shown.size() > 1 && end < starts.back() + 2) {
        shown.pop_back();
        starts.pop_back();
    }
    ASSERT_EQ(play.delays.size(), shown.size());
    int total = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint64_t until = i + 1 < shown.size() ? starts[i + 1] : end;
        EXPECT_EQ(static_cast<uint64_t>(play.delays[i]), until - starts[i]) << "image " << i;
        EXPECT_GE(play.delays[i], 2) << "image " << i;
        total += play.delays[i];
        EXPECT_TRUE(ShowsFrame(play.canvases[i], frames[shown[i] - 1]))
            << "image " << i << " is not frame " << shown[i];
    }
    const double seconds = n * 359200.0 / 25175000.0;
    EXPECT_LE(std::fabs(total / 100.0 - seconds), 0.01) << total << " hundredths for " << seconds << " s";
}

// 50 Hz (the default) keeps 5 frames of 7; 30 Hz gives delays of 3 and 4.
INSTANTIATE_TEST_SUITE_P(Rates, RenderGifRates,
                         ::testing::Values(GifRateCase{nullptr, 50, 1}, GifRateCase{"50", 50, 1},
                                           GifRateCase{"25", 25, 1}, GifRateCase{"30", 30, 1},
                                           GifRateCase{"12.5", 25, 2}, GifRateCase{"49.999", 49999, 1000}));

INSTANTIATE_TEST_SUITE_P(Sizes, RenderRawSizes,
                         ::testing::Values(SizeCase{{}, 320, 200, {1}, {1}, 6, 5}, PictureSizes[2], PictureSizes[3]));

// Standard output through a pipe: the stream alone, whole, and the
// farewell on standard error.
struct PipedCase {
    std::vector<std::string> arguments;
    bool gif;  // else raw frames
};

void PrintTo(const PipedCase& c, std::ostream* os) {
    for (const std::string& a : c.arguments) *os << '[' << a << "] ";
}

class RenderPiped : public RenderCli, public ::testing::WithParamInterface<PipedCase> {};

TEST_P(RenderPiped, TheStreamAloneAndTheFarewellOnStandardError) {
    const PipedCase& c = GetParam();
    const std::string piped = directory + "/piped";
    std::vector<std::string> argv = {
        "/bin/bash", "-c", "set -o pipefail; \"$@\" | cat > \"$0\"", piped, QUAVERS_RENDER, "--ticks", "0*3,5,0*3"};
    // "@" stands for the test's folder
    for (const std::string& a : c.arguments) argv.push_back(a[0] == '@' ? directory + a.substr(1) : a);
    ChildOptions options;
    options.captureDirectory = directory;
    const Result r = quavers_test::RunChild(argv, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Farewell());
    const std::vector<std::vector<uint8_t>> frames = FramesOf({0, 0, 0, 5, 0, 0, 0});
    if (c.gif) {
        const GifPlay play = PlayGif(piped, 640, 480);
        ASSERT_EQ(play.error, "");
        ASSERT_GE(play.canvases.size(), 3u);
        const SizeCase size{{}, 640, 480, {2}, {2, 3, 2, 3, 2}, 1, 1};
        const DisplayModel display{50, 1};
        for (size_t j = 0; j < play.canvases.size(); ++j)
            EXPECT_TRUE(ShowsFrame(play.canvases[j], Enlarged(frames[display.FrameAt(j) - 1], size))) << "image " << j;
    } else {
        const std::string bytes = ReadWholeFile(piped);
        ASSERT_EQ(bytes.size(), 7u * 64000u);
        for (size_t n = 0; n < 7; ++n)
            EXPECT_EQ(0, memcmp(bytes.data() + n * 64000, frames[n].data(), 64000)) << "frame " << n + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderPiped,
                         ::testing::Values(PipedCase{{"--raw", "-"}, false},
                                           PipedCase{{"--raw", "-", "--gif", "@/f.gif"}, false},
                                           PipedCase{{"--gif", "-"}, true}));

class RenderGifSizes : public RenderCli, public ::testing::WithParamInterface<SizeCase> {};

// Each image the viewer composes is the frame enlarged: the rectangles that
// changed land on whole blocks, whatever the size.
TEST_P(RenderGifSizes, EveryImageTheFrameEnlarged) {
    const SizeCase& c = GetParam();
    const std::string path = directory + "/show.gif";
    const std::vector<uint32_t> ticks = {0, 0, 0, 2, 2, 40, 255, 3};
    std::vector<std::string> arguments = {"--ticks", "0*3,2*2,40,255,3", "--gif", path, "--fps", "25"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const GifPlay play = PlayGif(path, c.width, c.height);
    ASSERT_EQ(play.error, "");
    const std::vector<std::vector<uint8_t>> frames = FramesOf(ticks);
    const DisplayModel display{25, 1};
    ASSERT_GE(play.canvases.size(), 3u);
    for (size_t j = 0; j < play.canvases.size(); ++j) {
        const uint64_t n = display.FrameAt(j);
        EXPECT_TRUE(ShowsFrame(play.canvases[j], Enlarged(frames[n - 1], c))) << "image " << j << ", frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderGifSizes,
                         ::testing::Values(SizeCase{{}, 640, 480, {2}, {2, 3, 2, 3, 2}, 1, 1}, PictureSizes[0],
                                           PictureSizes[2], PictureSizes[4], PictureSizes[5]));

// A stretch of the show long enough for the LZW table to fill and clear
// many times, at a table of sizes and rates: every image the viewer
// composes is the frame a display at the rate shows at that moment.
struct GifShowCase {
    SizeCase size;
    const char* fps;
    uint64_t rate;
};

void PrintTo(const GifShowCase& c, std::ostream* os) {
    PrintTo(c.size, os);
    *os << " at " << c.fps;
}

class RenderGifShow : public RenderCli, public ::testing::WithParamInterface<GifShowCase> {};

TEST_P(RenderGifShow, EveryImageTheFrameAtItsMoment) {
    const GifShowCase& c = GetParam();
    const std::string path = directory + "/show.gif";
    const std::vector<uint32_t> ticks(120, 1);
    std::vector<std::string> arguments = {"--ticks", "1*120", "--gif", path, "--fps", c.fps};
    arguments.insert(arguments.end(), c.size.arguments.begin(), c.size.arguments.end());
    const Result r = RunRender(arguments, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const GifPlay play = PlayGif(path, c.size.width, c.size.height);
    ASSERT_EQ(play.error, "");
    const std::vector<std::vector<uint8_t>> frames = FramesOf(ticks);
    const DisplayModel display{c.rate, 1};
    ASSERT_GE(play.canvases.size(), 40u);
    for (size_t j = 0; j < play.canvases.size(); ++j) {
        const uint64_t n = display.FrameAt(j);
        EXPECT_TRUE(ShowsFrame(play.canvases[j], Enlarged(frames[n - 1], c.size))) << "image " << j << ", frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderGifShow,
                         ::testing::Values(GifShowCase{{{}, 640, 480, {2}, {2, 3, 2, 3, 2}, 1, 1}, "50", 50},
                                           GifShowCase{{{}, 640, 480, {2}, {2, 3, 2, 3, 2}, 1, 1}, "25", 25},
                                           GifShowCase{PictureSizes[0], "50", 50},
                                           GifShowCase{PictureSizes[2], "25", 25},
                                           GifShowCase{PictureSizes[5], "50", 50}));

// Every file is made with the mode that the process umask leaves.
class RenderFileModes : public RenderCli, public ::testing::WithParamInterface<mode_t> {};

TEST_P(RenderFileModes, FollowTheUmask) {
    const mode_t mask = GetParam();
    ChildOptions options;
    options.umask = mask;
    const Result r = RunRender({"--ticks", "0*3", "--raw", directory + "/f.raw", "--png", directory + "/pictures",
                                "--gif", directory + "/f.gif", "--video", directory + "/f.mkv"},
                               directory, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const struct {
        std::string path;
        mode_t mode;
    } files[] = {{"/f.raw", 0666},
                 {"/f.gif", 0666},
                 {"/f.mkv", 0666},
                 {"/pictures", 0777},
                 {"/pictures/frame_000001.png", 0666}};
    for (const auto& f : files) {
        struct stat info;
        ASSERT_EQ(stat((directory + f.path).c_str(), &info), 0) << f.path;
        EXPECT_EQ(info.st_mode & 0777, f.mode & ~mask) << f.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, RenderFileModes, ::testing::Values(022, 077, 002, 0));

// Whatever becomes of standard output, the files are whole; a farewell
// that cannot be written is an error, said on standard error.
class RenderBrokenOutput : public RenderCli, public ::testing::WithParamInterface<StandardOutput> {};

TEST_P(RenderBrokenOutput, FilesCompleteAndExit1) {
    ChildOptions options;
    options.standardOutput = GetParam();
    const std::string raw = directory + "/f.raw", gif = directory + "/f.gif";
    const Result r = RunRender({"--ticks", "0*5", "--raw", raw, "--gif", gif, "--scale", "1x1"}, directory, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write to standard output: [^\n]+\n")))
        << r.err;
    const std::string bytes = ReadWholeFile(raw);
    ASSERT_EQ(bytes.size(), 5u * 64000u);
    const std::vector<std::vector<uint8_t>> frames = FramesOf({0, 0, 0, 0, 0});
    for (int n = 0; n < 5; ++n) EXPECT_EQ(0, memcmp(bytes.data() + n * 64000, frames[n].data(), 64000)) << n;
    const GifPlay play = PlayGif(gif);
    EXPECT_EQ(play.error, "");
    // 5 frames (7.1 hundredths) at 50 Hz: refreshes at 0, 2, 4 and 6
    // hundredths, the last too short to keep
    EXPECT_EQ(play.delays.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RenderBrokenOutput,
                         ::testing::Values(StandardOutput::Closed, StandardOutput::NoReader, StandardOutput::Full),
                         [](const ::testing::TestParamInfo<StandardOutput>& info) {
                             switch (info.param) {
                             case StandardOutput::Closed: return std::string("Closed");
                             case StandardOutput::NoReader: return std::string("PipeWithoutReader");
                             case StandardOutput::Full: return std::string("DeviceFull");
                             default: return std::string("Captured");
                             }
                         });

// An output streamed to a standard output that cannot take it (closed,
// open for reading only, a full device) ends the run with one line and
// exit code 1, whatever the format: never a crash. 200 frames: the GIF
// holds its first 50 back before writing, and the run ends at the first
// failed write, before the farewell.
struct BrokenStreamCase {
    const char* name;
    const char* redirection;  // for the shell
    const char* reason;
};

class RenderBrokenStream : public RenderCli,
                           public ::testing::WithParamInterface<std::tuple<BrokenStreamCase, const char*>> {};

TEST_P(RenderBrokenStream, OneLineAndExit1) {
    const auto& [c, format] = GetParam();
    std::vector<std::string> argv = {"/bin/bash",
                                     "-c",
                                     std::string("exec \"$@\" ") + c.redirection,
                                     "render",
                                     QUAVERS_RENDER,
                                     "--ticks",
                                     "0*200",
                                     std::string("--") + format,
                                     "-"};
    if (std::string(format) == "video") argv.insert(argv.end(), {"--video-format", "mkv"});
    ChildOptions options;
    options.captureDirectory = directory;
    const Result r = quavers_test::RunChild(argv, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, std::string("quavers-render: cannot write '-': ") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RenderBrokenStream,
    ::testing::Combine(::testing::Values(BrokenStreamCase{"Closed", ">&-", "Bad file descriptor"},
                                         BrokenStreamCase{"ReadOnly", "1</dev/null", "Bad file descriptor"},
                                         BrokenStreamCase{"Full", ">/dev/full", "No space left on device"}),
                       ::testing::Values("raw", "gif", "video")),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

// A file that cannot take more ends the run at once: no farewell (the
// show never got there), one line naming it, and everything unfinished is
// removed; the link to the device stays.
class RenderFullFile : public RenderCli, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenderFullFile, StopsAtOnceAndRemovesTheOutputs) {
    const std::string full = directory + "/" + GetParam();
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    std::vector<std::string> arguments = {"--ticks", "0*2000000"};
    const std::string kind = std::string(GetParam()).substr(5);  // after "full."
    for (const std::string k : {"raw", "gif", "mkv"}) {
        const std::string option = k == "raw" ? "--raw" : k == "gif" ? "--gif" : "--video";
        arguments.insert(arguments.end(), {option, k == kind ? full : directory + "/f." + k});
    }
    const Result r = RunRender(arguments, directory);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "") << "the show went on to its end";
    EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write '" + full + "': [^\n]+\n"))) << r.err;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "child_stdout" || name == "child_stderr" || name == GetParam()) << name << " left behind";
    }
    EXPECT_EQ(std::filesystem::read_symlink(full).string(), "/dev/full");
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderFullFile, ::testing::Values("full.raw", "full.gif", "full.mkv"));

// Raw and huge values in every place whose complaint shows one: what
// reaches standard error is bounded and holds no control (C0, C1 as a byte
// or as UTF-8) that a terminal would act on.
TEST_F(RenderCli, EveryValueShownIsEscapedAndBounded) {
    struct Place {
        const char* name;
        std::vector<std::string> arguments;  // "@" in one becomes the value
        int exitCode;
        size_t most;  // bytes on standard error: a file's name is shown up to 4096 bytes
    };
    const Place places[] = {
        {"--ticks", {"--ticks", "@"}, 2, 400},
        {"--realtime", {"--realtime", "@"}, 2, 400},
        {"--fps", {"--ticks", "0", "--gif", "x.gif", "--fps", "@"}, 2, 400},
        {"--scale", {"--ticks", "0", "--scale", "@"}, 2, 400},
        {"--size", {"--ticks", "0", "--size", "@"}, 2, 400},
        {"--heap", {"--ticks", "0", "--heap", "@"}, 2, 400},
        {"--video-format", {"--ticks", "0", "--video", "-", "--video-format", "@"}, 2, 400},
        {"an extra operand", {"--ticks", "0", "@"}, 2, 400},
        {"an unknown option", {"--ticks", "0", "--@"}, 2, 400},
        {"a file that cannot be written", {"--ticks", "0", "--raw", "no-such-folder/@"}, 1, 4 * 4096 + 200},
    };
    for (const Place& place : places)
        for (const std::string& value : quavers_test::HostileValues()) {
            SCOPED_TRACE(std::string(place.name) + ", " + std::to_string(value.size()) + " bytes");
            const Result r = RunRender(quavers_test::WithValue(place.arguments, value), directory);
            EXPECT_EQ(r.exitCode, place.exitCode) << r.err.substr(0, 200);
            quavers_test::ExpectSafeComplaint(r.err, place.most, place.exitCode == 2 ? 2 : 1);
        }
}

}  // namespace
