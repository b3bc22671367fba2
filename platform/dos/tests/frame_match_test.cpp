// quavers-dos-frame-match, the judge of the DOSBox screenshot, on pictures
// made by the headless host: it accepts frames the show draws (either
// banner text, wavePhase past 127) and rejects one wrong pixel under the
// notes or in the banner, a wrong palette entry and a picture of the wrong
// shape.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "tools/picture_files.h"

namespace {

struct Shot {
    uint32_t wanted = 0;
    std::vector<uint8_t> frame;
    uint8_t palette[256][3] = {};
};

void KeepFrame(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t number, void* user) {
    Shot& shot = *static_cast<Shot*>(user);
    if (number != shot.wanted) return;
    shot.frame.assign(frame, frame + 64000);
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

int Judge(const Shot& shot, int width = 320, int height = 200) {
    char path[] = "/tmp/quavers-frame-match-XXXXXX.png";
    const int fd = mkstemps(path, 4);
    EXPECT_GE(fd, 0);
    close(fd);
    std::string error;
    EXPECT_TRUE(pictures::WriteIndexedPng(path, shot.frame.data(), width, height, shot.palette, false, error)) << error;
    const std::string command = std::string(QUAVERS_FRAME_MATCH) + " " + path + " >/dev/null";
    const int status = system(command.c_str());
    unlink(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FrameMatch, AcceptsTheSecondTextAndALateWavePhase) {
    // 149 ticks: the first step is 150 and switches the banner to text 2.
    EXPECT_EQ(Judge(Render({149}, 1)), 0);
    // steps 3, 8, 101, 41, 1: frame 5 shows wavePhase 154 and angleY 200,
    // under text 2 (the timer passed 150 in frame 4)
    EXPECT_EQ(Judge(Render({2, 7, 100, 40, 0}, 5)), 0);
}

TEST(FrameMatch, RejectsOneWrongPixel) {
    const Shot good = Render({2, 7, 100}, 3);
    size_t note = 0, banner = 0;
    for (size_t i = 0; i < good.frame.size(); ++i) {
        if (!note && good.frame[i] != 0 && good.frame[i] != 255) note = i;
        if (!banner && good.frame[i] == 255) banner = i;
    }
    ASSERT_NE(note, 0u);
    ASSERT_NE(banner, 0u);
    Shot wrongNote = good;
    wrongNote.frame[note] = static_cast<uint8_t>(wrongNote.frame[note] + 1);
    EXPECT_EQ(Judge(wrongNote), 1);
    Shot wrongBanner = good;
    wrongBanner.frame[banner] = 0;
    EXPECT_EQ(Judge(wrongBanner), 1);
    Shot wrongBackground = good;
    wrongBackground.frame[0] = 1;  // row 0 is never drawn on
    EXPECT_EQ(Judge(wrongBackground), 1);
}

TEST(FrameMatch, RejectsAWrongPaletteEntry) {
    Shot shot = Render({2}, 1);
    shot.palette[100][1] = static_cast<uint8_t>(shot.palette[100][1] + 1);
    EXPECT_EQ(Judge(shot), 1);
}

TEST(FrameMatch, RefusesAPictureOfAnotherSize) {
    Shot shot = Render({2}, 1);
    EXPECT_EQ(Judge(shot, 320, 199), 2);
}

}  // namespace
