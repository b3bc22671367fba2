// The headless machine itself: the tick-list syntax of the render tool,
// the ticks of a PC that shows every refresh, and the text screen and
// display memory that the farewell and the frames are read back from.
#include <gtest/gtest.h>

#include <string.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/display.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

struct ListCase {
    const char* text;
    bool valid;
    std::vector<uint32_t> ticks;
};

class TickList : public ::testing::TestWithParam<ListCase> {};

TEST_P(TickList, Parses) {
    const ListCase& c = GetParam();
    std::vector<uint32_t> ticks = {99};
    std::string error;
    EXPECT_EQ(headless::ParseTickList(c.text, ticks, error), c.valid) << '"' << c.text << '"';
    if (c.valid) {
        EXPECT_EQ(ticks, c.ticks) << c.text;
    } else {
        EXPECT_FALSE(error.empty()) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TickList,
                         ::testing::Values(ListCase{"5", true, {5}}, ListCase{"0*3", true, {0, 0, 0}},
                                           ListCase{"1,2*2,3", true, {1, 2, 2, 3}},
                                           ListCase{"255,256,4294967295", true, {255, 256, 4294967295u}},
                                           ListCase{"", false, {}}, ListCase{",", false, {}}, ListCase{"1,", false, {}},
                                           ListCase{"1,,2", false, {}}, ListCase{"1*", false, {}},
                                           ListCase{"*2", false, {}}, ListCase{"1*0", false, {}},
                                           ListCase{"a", false, {}}, ListCase{"1 2", false, {}},
                                           ListCase{"-1", false, {}}, ListCase{"4294967296", false, {}},
                                           ListCase{"1*2*3", false, {}}));

// The 10,000,000-frame limit holds for the whole list, however the frames
// are spelled: a plain entry past a full repeat counts too.
struct LimitCase {
    const char* text;
    bool valid;
    size_t frames;
};

class TickListLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TickListLimit, HoldsForTheWholeList) {
    const LimitCase& c = GetParam();
    std::vector<uint32_t> ticks;
    std::string error;
    EXPECT_EQ(headless::ParseTickList(c.text, ticks, error), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(ticks.size(), c.frames) << c.text;
    } else {
        EXPECT_FALSE(error.empty()) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TickListLimit,
                         ::testing::Values(LimitCase{"0*10000000", true, 10000000},
                                           LimitCase{"0*9999999,7", true, 10000000},
                                           LimitCase{"0*10000000,0", false, 0}, LimitCase{"0,0*10000000", false, 0},
                                           LimitCase{"0*5000000,0*5000000", true, 10000000},
                                           LimitCase{"0*5000000,0*5000000,1", false, 0},
                                           LimitCase{"0*10000001", false, 0}));

TEST(TickList, LongRepeats) {
    std::vector<uint32_t> ticks;
    std::string error;
    ASSERT_TRUE(headless::ParseTickList("0*300,3,255,0*40", ticks, error)) << error;
    EXPECT_EQ(ticks.size(), 342u);
    EXPECT_EQ(ticks[300], 3u);
    EXPECT_EQ(ticks[301], 255u);
}

// Frame n begins at (n - 1) / 70.086 s and the ticks before it are the tick
// instants k * 65536 / 1193182 s (k >= 1) up to then: checked exactly, by
// cross-multiplying the two rates.
TEST(RealtimeTicks, FreeRunningClock) {
    const std::vector<uint32_t> ticks = headless::RealtimeTicks(30.0);
    ASSERT_EQ(ticks.size(), 2102u);  // floor(30 * 25175000 / 359200)
    EXPECT_EQ(headless::RealtimeTicks(1.0).size(), 70u);
    uint64_t before = 0;
    for (uint64_t n = 1; n <= ticks.size(); ++n) {
        ASSERT_LE(ticks[n - 1], 1u) << "frame " << n;
        before += ticks[n - 1];
        // before * 65536 / 1193182 <= (n - 1) * 359200 / 25175000 < (before + 1) * 65536 / 1193182
        // (30 s of products stay below 2^50)
        const uint64_t frameTime = (n - 1) * 359200u * 1193182u;
        EXPECT_LE(before * 65536u * 25175000u, frameTime) << "frame " << n;
        EXPECT_GT((before + 1) * 65536u * 25175000u, frameTime) << "frame " << n;
    }
    // about 18.2065 ticks a second
    // (the last frame begins at 29.977 s: 545.78 tick periods)
    EXPECT_EQ(std::accumulate(ticks.begin(), ticks.end(), 0u), 545u);
}

TEST_F(PreparedMachine, TextScreenKeepsAttributesAndCharacters) {
    SetVideoMode(3);
    SetCellAttribute(2, 0, 0x4F);
    WriteTextLine("abc");
    SetCellAttribute(1, 0, 0x1F);
    WriteTextLine("");
    WriteTextLine("xy");
    const headless::Machine& m = headless::LastMachine();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text.characters[0]), 4), "abc ");
    EXPECT_EQ(m.text.attributes[0][0], 0x07);
    EXPECT_EQ(m.text.attributes[0][1], 0x1F);  // the character stays, the attribute changes
    EXPECT_EQ(m.text.attributes[0][2], 0x4F);  // a written character keeps its cell's attribute
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text.characters[1]), 2), "  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text.characters[2]), 3), "xy ");
    EXPECT_EQ(m.text.cursorRow, 3);
    EXPECT_EQ(m.text.cursorColumn, 0);
    EXPECT_EQ(m.standardOutput, "abc\r\n\r\nxy\r\n");
}

TEST_F(PreparedMachine, ModeSetsClearAndPresentCopies) {
    SetVideoMode(GraphicsMode);
    SetDacEntry(9, 1, 2, 3);
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    PresentFrame(frame.data());
    const headless::Machine& m = headless::LastMachine();
    EXPECT_EQ(0, memcmp(m.display, frame.data(), 64000));
    EXPECT_EQ(m.palette.dac[9][2], 3);
    ClearFrame(frame.data());
    EXPECT_EQ(frame, std::vector<uint8_t>(64000, 0));
    PresentFrame(frame.data());
    EXPECT_EQ(0, memcmp(m.display, frame.data(), 64000));
    SetVideoMode(3);
    // the text mode's own colours are back: entry 9 is blue 42 + 21
    EXPECT_EQ(m.palette.dac[9][0], 0);
    EXPECT_EQ(m.palette.dac[9][1], 0);
    EXPECT_EQ(m.palette.dac[9][2], 63);
    EXPECT_EQ(m.text.characters[0][0], ' ');
}

}  // namespace
