// The start-up trigonometry's variants side by side: the integer one (the
// DOS build's) gives what the double-precision one (the other hosts') gives
// for every table the engine can build and for the wave table, and both
// give the known entries.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

using Scaled = int16_t (*)(uint16_t i, uint16_t half, int16_t scale);
struct SineVariant {
    const char* name;
    Scaled sine, cosine;
};
// The first is the one the others are held to.
const SineVariant Variants[] = {
    {"double", ScaledSineDouble, ScaledCosineDouble},
    {"integer", ScaledSineInteger, ScaledCosineInteger},
};

// InitAngleTables(bits) for bits 1..14: half = 2^(bits - 1), i = 0..2*half-1.
TEST(StartSine, EveryVariantGivesTheSameAngleTablesOfEverySize) {
    const SineVariant& reference = Variants[0];
    for (const SineVariant& variant : Variants)
        for (uint32_t bits = 1; bits <= 14; ++bits) {
            const uint16_t half = static_cast<uint16_t>(1u << (bits - 1));
            int differences = 0;
            for (uint32_t i = 0; i < 2u * half; ++i) {
                const uint16_t index = static_cast<uint16_t>(i);
                if (variant.sine(index, half, 256) != reference.sine(index, half, 256)) {
                    if (++differences <= 5)
                        ADD_FAILURE() << variant.name << " sine, half " << half << ", i " << i << ": "
                                      << variant.sine(index, half, 256) << " instead of "
                                      << reference.sine(index, half, 256);
                }
                if (variant.cosine(index, half, 256) != reference.cosine(index, half, 256)) {
                    if (++differences <= 5)
                        ADD_FAILURE() << variant.name << " cosine, half " << half << ", i " << i << ": "
                                      << variant.cosine(index, half, 256) << " instead of "
                                      << reference.cosine(index, half, 256);
                }
            }
            EXPECT_EQ(differences, 0) << variant.name << ", half " << half;
        }
}

// The wave table: half 64, scale 128, i = 0..511 (four periods).
TEST(StartSine, EveryVariantGivesTheSameWaveTable) {
    for (const SineVariant& variant : Variants)
        for (uint16_t i = 0; i < 512; ++i)
            EXPECT_EQ(variant.sine(i, 64, 128), Variants[0].sine(i, 64, 128)) << variant.name << ", i " << i;
}

// Known entries, including the ones closest to a rounding boundary that
// the variants could get wrong together: a check independent of each.
TEST(StartSine, EveryVariantGivesTheKnownEntries) {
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
    for (const SineVariant& variant : Variants)
        for (const Case& c : cases) {
            EXPECT_EQ(variant.sine(c.i, c.half, c.scale), c.sine)
                << variant.name << " sine i " << c.i << " half " << c.half;
            EXPECT_EQ(variant.cosine(c.i, c.half, c.scale), c.cosine)
                << variant.name << " cosine i " << c.i << " half " << c.half;
        }
}

}  // namespace
