// Angle tables: the clamp of bits, the sizes of the two heap blocks, the
// telling entries of the program's 1024-entry tables and their symmetries,
// and the wave table that start-up builds.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

// Collects the size of each GetMem call in the last headless machine's event log, in call order;
// each test expects two equal blocks.
std::vector<uint32_t> GetMemSizes() {
    std::vector<uint32_t> sizes;
    for (const headless::Event& e : headless::LastMachine().events)
        if (e.call == headless::Call::GetMem) sizes.push_back(e.a);
    return sizes;
}

struct SmallTableCase {
    uint8_t bits;
    std::vector<int16_t> sine, cosine;
};

class SmallTables : public PreparedMachine, public ::testing::WithParamInterface<SmallTableCase> {};

TEST_P(SmallTables, ClampedBitsGiveTheWholeTable) {
    const SmallTableCase& c = GetParam();
    InitAngleTables(c.bits);
    // The length is AngleMask + 1, so the vectors fix the mask too: bits 0 and 1 both give a mask
    // of 1 and two entries.
    ASSERT_EQ(AngleMask + 1u, c.sine.size());
    for (size_t i = 0; i < c.sine.size(); ++i) {
        EXPECT_EQ(SinTable[i], c.sine[i]) << "sine entry " << i;
        EXPECT_EQ(CosTable[i], c.cosine[i]) << "cosine entry " << i;
    }
    // Two bytes per int16 entry: the 8-entry table of bits 3 asks for two blocks of 16 bytes.
    const uint32_t blockBytes = static_cast<uint32_t>(c.sine.size() * 2);
    EXPECT_EQ(GetMemSizes(), (std::vector<uint32_t>{blockBytes, blockBytes}));
}

// Entries are 256 sin and 256 cos rounded to the nearest whole: at bits 3, 256 sin 45 degrees =
// 181.02 gives 181.
INSTANTIATE_TEST_SUITE_P(Bits, SmallTables,
                         ::testing::Values(SmallTableCase{0, {0, 0}, {256, -256}},
                                           SmallTableCase{1, {0, 0}, {256, -256}},
                                           SmallTableCase{2, {0, 256, 0, -256}, {256, 0, -256, 0}},
                                           SmallTableCase{3,
                                                          {0, 181, 256, 181, 0, -181, -256, -181},
                                                          {256, 181, 0, -181, -256, -181, 0, 181}}));

class LargestTables : public PreparedMachine, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(LargestTables, BitsAbove14ActAs14) {
    InitAngleTables(GetParam());
    EXPECT_EQ(AngleMask, 16383);
    // 16384 entries of two bytes make each block 32768 bytes.
    EXPECT_EQ(GetMemSizes(), (std::vector<uint32_t>{32768, 32768}));
    // 256 sin(2 pi / 16384) = 0.098: below one half
    EXPECT_EQ(SinTable[1], 0);
    EXPECT_EQ(CosTable[1], 256);
    EXPECT_EQ(SinTable[4096], 256);
    EXPECT_EQ(CosTable[8192], -256);
    EXPECT_EQ(SinTable[16383], 0);
    // first entry to reach one half: 256 sin(2 pi i / 16384) >= 0.5 from i = 6 (0.589)
    EXPECT_EQ(SinTable[5], 0);
    EXPECT_EQ(SinTable[6], 1);
}

INSTANTIATE_TEST_SUITE_P(Bits, LargestTables, ::testing::Values(14, 15, 16, 128, 255));

class ProgramTables : public PreparedMachine {
protected:
    void SetUp() override {
        PreparedMachine::SetUp();
        InitAngleTables(10);
    }
};

TEST_F(ProgramTables, TellingEntries) {
    struct Entry {
        int i, sine, cosine;
    };
    // Entry 85 shows rounding: 256 sin(2 pi 85 / 1024) = 127.55 gives 128, and its cosine 221.96
    // gives 222; entry 1's sine, 1.57, gives 2.
    const Entry entries[] = {
        {0, 0, 256},    {1, 2, 256},    {85, 128, 222}, {128, 181, 181}, {256, 256, 0},
        {512, 0, -256}, {768, -256, 0}, {769, -256, 2}, {1023, -2, 256},
    };
    ASSERT_EQ(AngleMask, 1023);
    for (const Entry& e : entries) {
        EXPECT_EQ(SinTable[e.i], e.sine) << "sine entry " << e.i;
        EXPECT_EQ(CosTable[e.i], e.cosine) << "cosine entry " << e.i;
    }
}

TEST_F(ProgramTables, PeakAndSymmetries) {
    // Entry 245 is 256 x 0.99772 = 255.42 and rounds down, while 246 is 255.52 and rounds up to
    // 256; the run of 256 ends symmetrically at 266.
    EXPECT_EQ(SinTable[245], 255);
    EXPECT_EQ(SinTable[267], 255);
    for (int i = 0; i < 1024; ++i) {
        if (i >= 246 && i <= 266)
            EXPECT_EQ(SinTable[i], 256) << "sine entry " << i;
        else
            EXPECT_LT(SinTable[i], 256) << "sine entry " << i;
        // A half turn negates both tables, the cosine is the sine a quarter turn on, and mirroring
        // the angle negates the sine.
        EXPECT_EQ(SinTable[(i + 512) % 1024], -SinTable[i]) << i;
        EXPECT_EQ(CosTable[(i + 512) % 1024], -CosTable[i]) << i;
        EXPECT_EQ(CosTable[i], SinTable[(i + 256) % 1024]) << i;
        EXPECT_EQ(SinTable[(1024 - i) % 1024], -SinTable[i]) << i;
    }
}

TEST_F(PreparedMachine, WaveTableCheckValues) {
    // The wave table is built by start-up, so it runs first.
    StartUp();
    struct Entry {
        int i, value;
    };
    // Values are 128 sin(2 pi i / 128) rounded: entry 1 is 6.28 to 6, entry 2 is 12.55 to 13, and
    // entry 16 is 90.51 to 91.
    const Entry entries[] = {{0, 0},  {1, 6},     {2, 13},   {16, 91}, {32, 128},
                             {64, 0}, {96, -128}, {127, -6}, {128, 0}, {511, -6}};
    for (const Entry& e : entries) EXPECT_EQ(WaveTable[e.i], e.value) << "entry " << e.i;
    for (int i = 0; i < 512; ++i) {
        EXPECT_EQ(WaveTable[i], WaveTable[i % 128]) << "period of 128 at " << i;
        // Half a period, 64 entries on, the wave is negated.
        EXPECT_EQ(WaveTable[(i + 64) % 512], -WaveTable[i]) << i;
    }
    // the wave offsets of the five notes at wave phase 0
    EXPECT_EQ(WaveTable[48], 91);
    EXPECT_EQ(WaveTable[64], 0);
}

}  // namespace
