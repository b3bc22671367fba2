// quavers-dos-frame-match, the judge of the DOSBox screenshots, on pictures
// made by the headless host: it finds the state of frames the show draws
// (either banner text, wavePhase past 127) and rejects one wrong pixel
// under the notes, in the banner or in the background, a wrong palette
// entry and a picture of the wrong shape.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/frame.h"
#include "platform/headless/headless_host.h"
#include "media/picture_files.h"

namespace {

struct Shot {
    uint32_t wanted = 0;
    std::vector<uint8_t> frame;
    uint8_t palette[256][3] = {};
};

void KeepFrame(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t number, void* user) {
    Shot& shot = *static_cast<Shot*>(user);
    if (number != shot.wanted) return;
    shot.frame.assign(frame, frame + FrameBytes);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) shot.palette[i][c] = palette[i][c];
}

// Frame `number` of a headless run with the given ticks before each frame.
Shot Render(std::vector<uint32_t> ticks, uint32_t number) {
    Shot shot;
    shot.wanted = number;
    headless::Script script;
    script.ticks = std::move(ticks);
    headless::Hooks hooks;
    hooks.present = KeepFrame;
    hooks.user = &shot;
    EXPECT_EQ(headless::Run(script, hooks), 0);
    EXPECT_EQ(shot.frame.size(), 64000u);
    return shot;
}

struct Picture {
    std::string path;
    std::string verdict;  // the tool's line for this picture, after the path
};

// Writes each shot to a file and runs the tool once on all of them;
// returns its exit code and fills each picture's verdict.
int Judge(const std::vector<Shot>& shots, std::vector<Picture>& pictures, int height = FrameHeight) {
    pictures.clear();
    std::string command = QUAVERS_FRAME_MATCH;
    for (const Shot& shot : shots) {
        char path[] = "/tmp/quavers-frame-match-XXXXXX.png";
        const int fd = mkstemps(path, 4);
        EXPECT_GE(fd, 0);
        close(fd);
        std::string error;
        EXPECT_TRUE(pictures::WriteIndexedPng(path, shot.frame.data(), FrameWidth, height, shot.palette, false, error))
            << error;
        pictures.push_back(Picture{path, ""});
        command += std::string(" ") + path;
    }
    FILE* tool = popen((command + " 2>&1").c_str(), "r");
    EXPECT_NE(tool, nullptr);
    char line[512];
    while (fgets(line, sizeof line, tool)) {
        for (Picture& picture : pictures)
            if (strncmp(line, picture.path.c_str(), picture.path.size()) == 0 && line[picture.path.size()] == ':')
                picture.verdict = line + picture.path.size() + 2;
    }
    const int status = pclose(tool);
    for (const Picture& picture : pictures) unlink(picture.path.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Matched(const Picture& picture) { return picture.verdict.find(": MATCH") != std::string::npos; }

// Frames of the show that the tool must find, with the state they show,
// and single faults it must not accept, all judged in one run.
TEST(FrameMatch, FindsFramesOfTheShowAndRejectsSingleFaults) {
    // 149 ticks: the first step is 150; it switches the banner to text 2
    // and takes wavePhase to 150.
    const Shot textTwo = Render({149}, 1);
    // steps 3, 8, 101, 41, 1: frame 5 shows wavePhase 154 and angleY 200,
    // under text 2 (the timer passed 150 in frame 4)
    const Shot late = Render({2, 7, 100, 40, 0}, 5);
    const Shot plain = Render({2, 7, 100}, 3);

    size_t note = 0, banner = 0;
    for (size_t i = 0; i < plain.frame.size(); ++i) {
        if (!note && plain.frame[i] != 0 && plain.frame[i] != 255) note = i;
        if (!banner && plain.frame[i] == 255) banner = i;
    }
    ASSERT_NE(note, 0u);
    ASSERT_NE(banner, 0u);
    Shot wrongNote = plain;
    wrongNote.frame[note] = static_cast<uint8_t>(wrongNote.frame[note] + 1);
    Shot wrongBanner = plain;
    wrongBanner.frame[banner] = 0;
    Shot wrongBackground = plain;
    wrongBackground.frame[0] = 1;  // row 0 is never drawn on
    Shot wrongPalette = plain;
    wrongPalette.palette[100][1] = static_cast<uint8_t>(wrongPalette.palette[100][1] + 1);

    std::vector<Picture> pictures;
    EXPECT_EQ(Judge({textTwo, late, plain, wrongNote, wrongBanner, wrongBackground, wrongPalette}, pictures), 1);
    ASSERT_EQ(pictures.size(), 7u);
    EXPECT_NE(pictures[0].verdict.find("frame of angleY=0 wavePhase=22 (or 150) text=2;"), std::string::npos)
        << pictures[0].verdict;
    EXPECT_NE(pictures[1].verdict.find("frame of angleY=200 wavePhase=26 (or 154) text=2;"), std::string::npos)
        << pictures[1].verdict;
    EXPECT_TRUE(Matched(pictures[2])) << pictures[2].verdict;
    const char* faults[] = {"a note pixel", "a banner pixel", "a background pixel", "a palette entry"};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FALSE(pictures[3 + k].verdict.empty()) << faults[k];
        EXPECT_FALSE(Matched(pictures[3 + k])) << "one wrong " << faults[k] << ": " << pictures[3 + k].verdict;
    }
}

TEST(FrameMatch, PassesWhenEveryPictureMatches) {
    std::vector<Picture> pictures;
    EXPECT_EQ(Judge({Render({0}, 1), Render({5, 5}, 2)}, pictures), 0);
}

TEST(FrameMatch, RefusesAPictureOfAnotherSize) {
    std::vector<Picture> pictures;
    EXPECT_EQ(Judge({Render({2}, 1)}, pictures, 199), 2);
}

}  // namespace
