// Golden frames: the tick script tests/golden/ticks.txt replayed on the
// headless host must give exactly the frames recorded in
// tests/golden/frames.txt (one line per frame: its state and a hash of its
// 64000 pixels) and the golden pictures tests/golden/frame_NNNN.png.
//
// QUAVERS_RECORD=1 rewrites frames.txt and the pictures from the current
// build instead of comparing. On a mismatch the actual picture and a diff
// picture (differing pixels red) are written next to the test binary.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "tests/support/files.h"
#include "tests/support/frame_records.h"
#if QUAVERS_GOLDEN_PICTURES
#include "media/picture_files.h"
#include "tests/support/png_read.h"
#endif

namespace {

using quavers_test::FrameRecord;
using quavers_test::Replay;

// The directory of the script, the frame lines and the pictures, fixed at build time by
// QUAVERS_GOLDEN_DIR.
const std::string GoldenDirectory = QUAVERS_GOLDEN_DIR;
// Frames kept as pictures: the first frame (text 1), the frame of the first
// switch (text 2), a frame after the switch back, and the last frame.
const std::vector<uint32_t> PictureFrames = {1, 150, 330, 604};

// Only the exact value "1" records; an unset variable, an empty value or any other value compares.
bool Recording() {
    const char* value = getenv("QUAVERS_RECORD");
    return value && std::string(value) == "1";
}

// The suite replays the script once for all of its tests: SetUpTestSuite loads the script and runs
// it into the static replay, each test reads the shared records, and TearDownTestSuite frees the
// replay.
class GoldenFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        replay = new Replay();
        // Frame numbers count from 1, so picture frame f is records[f - 1]; the pixels of these
        // frames come back in kept, in this order.
        replay->keep = PictureFrames;
        ticks = quavers_test::LoadTickList(GoldenDirectory + "/ticks.txt", loadError);
        // If the script is unreadable or empty, the run is skipped; SetUp then fails every test
        // with the load error instead of letting it read empty records.
        if (!ticks.empty()) replay->Run(ticks);
    }
    void SetUp() override { ASSERT_FALSE(ticks.empty()) << loadError; }
    static void TearDownTestSuite() {
        delete replay;
        replay = nullptr;
    }
    static std::vector<uint32_t> ticks;
    static std::string loadError;
    static Replay* replay;
};
std::vector<uint32_t> GoldenFrames::ticks;
std::string GoldenFrames::loadError;
Replay* GoldenFrames::replay = nullptr;

// The script must keep exercising what it was written for.
TEST_F(GoldenFrames, ScriptCoversWrapsSwitchesAndSteps) {
    // The script must be long; each picture frame, the last of which is 604, is still checked
    // against the record count further down.
    ASSERT_GE(ticks.size(), 600u);
    ASSERT_EQ(replay->exitCode, 0);
    const std::vector<FrameRecord>& r = replay->records;
    ASSERT_EQ(r.size(), ticks.size());
    bool phaseWrap = false, angleWrap = false, to2 = false, to1 = false, stepZero = false, largeStep = false;
    // Each flag compares a frame with the one before it, so a wrap shows as a decrease: a phase of
    // 250 followed by a phase of 3 counts as a phase wrap.
    for (size_t n = 1; n < r.size(); ++n) {
        phaseWrap |= r[n].wavePhase < r[n - 1].wavePhase;
        angleWrap |= r[n].angleY < r[n - 1].angleY;
        to2 |= r[n - 1].textNumber == 1 && r[n].textNumber == 2;
        to1 |= r[n - 1].textNumber == 2 && r[n].textNumber == 1;
        stepZero |= r[n].frameStep == 0;
        largeStep |= r[n].frameStep >= 100;
    }
    EXPECT_TRUE(phaseWrap) << "no wave-phase wrap";
    EXPECT_TRUE(angleWrap) << "no angle wrap";
    EXPECT_TRUE(to2) << "no switch to text 2";
    EXPECT_TRUE(to1) << "no switch back to text 1";
    EXPECT_TRUE(stepZero) << "no step of 0";
    EXPECT_TRUE(largeStep) << "no step of 100 or more";
    // the pictures show both texts
    bool picture1 = false, picture2 = false;
    for (uint32_t f : PictureFrames) {
        ASSERT_LE(f, r.size());
        picture1 |= r[f - 1].textNumber == 1;
        picture2 |= r[f - 1].textNumber == 2;
    }
    EXPECT_TRUE(picture1 && picture2) << "the golden pictures must show both banner texts";
}

TEST_F(GoldenFrames, EveryFrameMatchesItsLine) {
    const std::string path = GoldenDirectory + "/frames.txt";
    std::vector<std::string> actual;
    for (const FrameRecord& r : replay->records) actual.push_back(r.Line());
    // Recording rewrites the file from this run and returns before any comparison, so a recording
    // run passes whenever the write succeeds.
    if (Recording()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : actual) out << line << "\n";
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        std::cout << "recorded " << actual.size() << " frames in " << path << "\n";
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "no " << path << " (record it with QUAVERS_RECORD=1)";
    std::vector<std::string> expected;
    // getline drops each newline, so lines written with a trailing "\n" compare equal to the
    // records' lines.
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    std::string report;
    int shown = 0;
    // The loop walks to the end of the longer list and reports at most eight differing lines; a
    // missing side shows as "(no frame)" or "(no line)", so a shorter replay or a shorter file
    // also fails.
    for (size_t i = 0; i < std::max(actual.size(), expected.size()) && shown < 8; ++i) {
        const std::string a = i < actual.size() ? actual[i] : "(no frame)";
        const std::string e = i < expected.size() ? expected[i] : "(no line)";
        if (a == e) continue;
        report += "line " + std::to_string(i + 1) + "\n  - " + e + "\n  + " + a + "\n";
        ++shown;
    }
    if (!report.empty())
        ADD_FAILURE() << "frames differ from " << path << " (first differences; - golden, + actual):\n" << report;
}

// The pictures are PNG files; a build without PNG reading (the Windows
// one, cross-built) compares the frames by their hashes alone.
#if QUAVERS_GOLDEN_PICTURES
std::string PictureName(uint32_t frame) {
    // Four-digit zero padding: frame 1 is frame_0001.png and frame 604 is frame_0604.png.
    char name[32];
    snprintf(name, sizeof name, "frame_%04u.png", frame);
    return name;
}

TEST_F(GoldenFrames, Pictures) {
    ASSERT_EQ(replay->kept.size(), PictureFrames.size());
    for (size_t i = 0; i < PictureFrames.size(); ++i) {
        const uint32_t frame = PictureFrames[i];
        const std::vector<uint8_t>& pixels = replay->kept[i];
        // 64000 is 320 x 200 one-byte pixels; a buffer of any other size is reported as a frame
        // that was not shown.
        ASSERT_EQ(pixels.size(), 64000u) << "frame " << frame << " was not shown";
        const std::string golden = GoldenDirectory + "/" + PictureName(frame);
        std::string error;
        if (Recording()) {
            // Recording writes the kept frame as an indexed PNG with the show's palette and moves
            // on without comparing.
            ASSERT_TRUE(pictures::WriteIndexedPng(golden, pixels.data(), 320, 200, replay->palette, true, error))
                << error;
            continue;
        }
        quavers_test::PngFile png;
        ASSERT_TRUE(quavers_test::ReadPng(golden, png, error)) << error << " (record it with QUAVERS_RECORD=1)";
        // The golden file must be an 8-bit palette picture of 320 x 200 with all 256 entries, so
        // its pixels are palette indices that compare byte for byte with the frame's.
        ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE) << golden;
        ASSERT_EQ(png.width, 320);
        ASSERT_EQ(png.height, 200);
        ASSERT_EQ(png.bitDepth, 8);
        ASSERT_EQ(png.palette.size(), 256u) << golden;
        for (int e = 0; e < 256; ++e) {
            const uint8_t* c = replay->palette[e];
            // Palette values are 6-bit VGA levels, so they are scaled to 8 bits before they are
            // compared with the PNG's entries.
            EXPECT_TRUE(png.palette[e].red == vga::Scale6To8(c[0]) && png.palette[e].green == vga::Scale6To8(c[1]) &&
                        png.palette[e].blue == vga::Scale6To8(c[2]))
                << golden << ": palette entry " << e << " differs from the show's";
        }
        int differing = 0;
        std::vector<uint8_t> diff(320 * 200 * 3);
        // Matching pixels appear in the diff at a third of their own colour and differing pixels
        // in pure red; all 64000 pixels are counted, so the failure message gives the total.
        for (int p = 0; p < 64000; ++p) {
            const bool same = png.pixels[p] == pixels[p];
            differing += !same;
            const uint8_t* c = replay->palette[pixels[p]];
            diff[p * 3 + 0] = same ? vga::Scale6To8(c[0]) / 3 : 255;
            diff[p * 3 + 1] = same ? vga::Scale6To8(c[1]) / 3 : 0;
            diff[p * 3 + 2] = same ? vga::Scale6To8(c[2]) / 3 : 0;
        }
        if (differing == 0) continue;
        // Both files go to the current working directory, with the paths made absolute so that the
        // message shows them in full.
        const std::string actualPath = std::filesystem::absolute("actual_" + PictureName(frame)).string();
        const std::string diffPath = std::filesystem::absolute("diff_" + PictureName(frame)).string();
        std::string writeError;
        // Failed writes do not stop the test; any error text they leave is added to the failure
        // message.
        pictures::WriteIndexedPng(actualPath, pixels.data(), 320, 200, replay->palette, true, writeError);
        pictures::WriteRgbPng(diffPath, diff.data(), 320, 200, writeError);
        ADD_FAILURE() << "frame " << frame << ": " << differing << " pixels differ from " << golden << "; wrote "
                      << actualPath << " and " << diffPath << " (differing pixels red) " << writeError;
    }
}

#endif  // QUAVERS_GOLDEN_PICTURES

}  // namespace
