// quavers-render as a user runs it: a subprocess (bounded by a timeout)
// whose exit code, standard output, standard error and files are checked.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/common/vga.h"
#include "tests/support/files.h"
#include "tests/support/frame_records.h"
#include "tests/support/png_read.h"

extern char** environ;

namespace {

using quavers_test::ReadWholeFile;

struct Result {
    int exitCode = -1;
    std::string out, err;
};

// A fresh directory for one test's files, under the working directory.
std::string TempDirectory() {
    std::string pattern = "render_cli_XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

Result RunRender(const std::vector<std::string>& arguments, const std::string& directory) {
    std::vector<std::string> argv = {"timeout", "120", QUAVERS_RENDER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string outPath = directory + "/stdout", errPath = directory + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Result r;
    if (posix_spawnp(&pid, "timeout", &actions, nullptr, pointers.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.err = "cannot start timeout";
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadWholeFile(outPath);
    r.err = ReadWholeFile(errPath);
    return r;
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
        EXPECT_TRUE(std::regex_match(r.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << r.out;
    } else {
        EXPECT_EQ(r.out, Farewell());
    }
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderHeap,
                         ::testing::Values(HeapCase{"0", 203}, HeapCase{"64000", 203}, HeapCase{"66048", 203},
                                           HeapCase{"68096", 0}));

class RenderBadArguments : public RenderCli, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(RenderBadArguments, UsageAndCode2) {
    const Result r = RunRender(GetParam(), directory);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // one line: the usage, with what was wrong
    EXPECT_TRUE(std::regex_match(r.err, std::regex("usage: quavers-render [^\n]*\n"))) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderBadArguments,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--ticks"},
                                           std::vector<std::string>{"--ticks", "x"},
                                           std::vector<std::string>{"--ticks", "1,"},
                                           std::vector<std::string>{"--ticks", "0*0"},
                                           std::vector<std::string>{"--ticks", "-1"},
                                           std::vector<std::string>{"--bogus", "1"},
                                           std::vector<std::string>{"--ticks", "0", "--realtime", "1"},
                                           std::vector<std::string>{"--realtime", "0"},
                                           std::vector<std::string>{"--realtime", "abc"},
                                           std::vector<std::string>{"--ticks", "0", "--heap", "x"},
                                           std::vector<std::string>{"--raw", "x.raw"}));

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

TEST_F(RenderCli, RealtimeShowsTheRefreshesOfTheSpan) {
    const std::string raw = directory + "/frames.raw";
    const Result r = RunRender({"--realtime", "1", "--raw", raw}, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    // 70.086 refreshes a second
    EXPECT_EQ(ReadWholeFile(raw).size(), 70u * 64000u);
}

TEST_F(RenderCli, IndexedPngsWithTallPixelsAndTheShowsPalette) {
    const std::string pictures = directory + "/pictures";
    const std::vector<uint32_t> ticks = {0, 0, 5};
    const Result r = RunRender({"--ticks", "0*2,5", "--png", pictures}, directory);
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

TEST_F(RenderCli, AnimatedGif) {
    const std::string path = directory + "/show.gif";
    std::vector<uint32_t> ticks(100, 0);
    ticks.push_back(3);
    ticks.insert(ticks.end(), 40, 0);
    ticks.push_back(255);
    ticks.insert(ticks.end(), 20, 1);
    const Result r = RunRender({"--ticks", "0*100,3,0*40,255,1*20", "--gif", path}, directory);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Farewell());
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, static_cast<int>(ticks.size()));
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    const std::vector<std::vector<uint8_t>> frames = FramesOf(ticks);
    std::vector<uint8_t> canvas(320 * 200 * 3, 0);
    int delaySum = 0;
    for (int n = 0; n < gif->ImageCount; ++n) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &gcb), GIF_OK) << "frame " << n + 1;
        EXPECT_TRUE(gcb.DelayTime == 1 || gcb.DelayTime == 2) << "frame " << n + 1 << " delay " << gcb.DelayTime;
        delaySum += gcb.DelayTime;
        const SavedImage& image = gif->SavedImages[n];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        const GifImageDesc& d = image.ImageDesc;
        ASSERT_FALSE(d.Interlace);
        ASSERT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= 320 && d.Top + d.Height <= 200);
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) continue;
                ASSERT_LT(index, map->ColorCount);
                uint8_t* c = &canvas[((d.Top + y) * 320 + d.Left + x) * 3];
                c[0] = map->Colors[index].Red;
                c[1] = map->Colors[index].Green;
                c[2] = map->Colors[index].Blue;
            }
        // what the viewer shows now is the frame in the show's colours
        for (int p = 0; p < 64000; ++p) {
            uint8_t rgb[3];
            ShowColour(frames[n][p], rgb);
            ASSERT_TRUE(canvas[p * 3] == rgb[0] && canvas[p * 3 + 1] == rgb[1] && canvas[p * 3 + 2] == rgb[2])
                << "frame " << n + 1 << " pixel " << p % 320 << ", " << p / 320;
        }
    }
    const double seconds = gif->ImageCount / 70.086;
    EXPECT_LE(std::fabs(delaySum / 100.0 - seconds), 0.01 + 1e-9) << delaySum << " hundredths for " << seconds << " s";
    DGifCloseFile(gif, &error);
}

}  // namespace
