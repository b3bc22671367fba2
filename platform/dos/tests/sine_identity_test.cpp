// The integer start-up trigonometry of the DOS build against the
// double-precision one of the other hosts: identical for every table the
// engine can build and for the wave table. Both are linked into this test;
// the integer version's functions are renamed as it is compiled.
#include <gtest/gtest.h>

#include "engine/engine.h"

int16_t IntegerScaledSine(uint16_t i, uint16_t half, int16_t scale);
int16_t IntegerScaledCosine(uint16_t i, uint16_t half, int16_t scale);

namespace {

// InitAngleTables(bits) for bits 1..14: half = 2^(bits - 1), i = 0..2*half-1.
TEST(StartSineInteger, EqualsDoubleForEveryAngleTableSize) {
    for (uint32_t bits = 1; bits <= 14; ++bits) {
        const uint16_t half = static_cast<uint16_t>(1u << (bits - 1));
        int differences = 0;
        for (uint32_t i = 0; i < 2u * half; ++i) {
            const uint16_t index = static_cast<uint16_t>(i);
            if (IntegerScaledSine(index, half, 256) != ScaledSine(index, half, 256)) {
                if (++differences <= 5)
                    ADD_FAILURE() << "sine, half " << half << ", i " << i << ": " << IntegerScaledSine(index, half, 256)
                                  << " instead of " << ScaledSine(index, half, 256);
            }
            if (IntegerScaledCosine(index, half, 256) != ScaledCosine(index, half, 256)) {
                if (++differences <= 5)
                    ADD_FAILURE() << "cosine, half " << half << ", i " << i << ": "
                                  << IntegerScaledCosine(index, half, 256) << " instead of "
                                  << ScaledCosine(index, half, 256);
            }
        }
        EXPECT_EQ(differences, 0) << "half " << half;
    }
}

// The wave table: half 64, scale 128, i = 0..511 (four periods).
TEST(StartSineInteger, EqualsDoubleForTheWaveTable) {
    for (uint16_t i = 0; i < 512; ++i) EXPECT_EQ(IntegerScaledSine(i, 64, 128), ScaledSine(i, 64, 128)) << "i " << i;
}

// Known entries, including the ones closest to a rounding boundary that
// the two versions could disagree on together: a check independent of the
// double version.
TEST(StartSineInteger, KnownEntries) {
    struct Case {
        uint16_t i, half;
        int16_t scale, sine, cosine;
    };
    const Case cases[] = {
        {0, 512, 256, 0, 256},     {1, 512, 256, 2, 256},    {85, 512, 256, 128, 222}, {128, 512, 256, 181, 181},
        {256, 512, 256, 256, 0},   {512, 512, 256, 0, -256}, {768, 512, 256, -256, 0}, {769, 512, 256, -256, 2},
        {1023, 512, 256, -2, 256}, {245, 512, 256, 255, 17}, {246, 512, 256, 256, 16}, {1, 8192, 256, 0, 256},
        {0, 1, 256, 0, 256},       {1, 1, 256, 0, -256},     {1, 2, 256, 256, 0},      {1, 64, 128, 6, 128},
        {2, 64, 128, 13, 127},     {16, 64, 128, 91, 91},    {127, 64, 128, -6, 128},  {511, 64, 128, -6, 128},
        {96, 64, 128, -128, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntegerScaledSine(c.i, c.half, c.scale), c.sine) << "sine i " << c.i << " half " << c.half;
        EXPECT_EQ(IntegerScaledCosine(c.i, c.half, c.scale), c.cosine) << "cosine i " << c.i << " half " << c.half;
    }
}

}  // namespace
