// The DOS build's fill (engine/fill_386.cpp), compiled for the host,
// against the portable reference: the show's golden frames, random
// triangles with corners and shades anywhere in 16 bits, spans of every
// width with the extreme shade steps (where the 16-bit carry chain meets
// every bit of the step), and triangles between the clip columns up to the
// height where the half-unit bias of their edge points stops being safe.
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/fill_386.h"
#include "engine/fill_paths.h"
#include "tests/support/golden_replay.h"
#include "tests/support/guarded_frame.h"

namespace {

using quavers_test::GuardedFrame;

// x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom
using Call = std::array<int16_t, 13>;

std::string Describe(const Call& v) {
    std::string text = "fill(";
    for (int16_t n : v) text += std::to_string(n) + ", ";
    return text + "frame)";
}

class Fill386 : public testing::Test {
protected:
    // Both fills on frames that start equal: the same bytes, nothing
    // written outside the frame.
    testing::AssertionResult SameAsPortable(const Call& v) {
        FillShadedTriangle386(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                              actual.frame());
        FillShadedTrianglePortable(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                   expected.frame());
        if (!actual.GuardDamage().empty())
            return testing::AssertionFailure() << Describe(v) << ": " << actual.GuardDamage();
        if (memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes) == 0) return testing::AssertionSuccess();
        for (size_t i = 0; i < GuardedFrame::Bytes; ++i)
            if (actual.frame()[i] != expected.frame()[i])
                return testing::AssertionFailure()
                    << Describe(v) << ": column " << i % 320 << ", row " << i / 320 << " is " << int(actual.frame()[i])
                    << ", not " << int(expected.frame()[i]);
        return testing::AssertionSuccess();
    }
    void Refill(uint8_t background) {
        actual.Fill(background);
        expected.Fill(background);
    }
    GuardedFrame actual{0x5A}, expected{0x5A};
};

struct Range {
    int low, high;
};

int16_t Pick(std::mt19937& random, Range r) {
    return static_cast<int16_t>(r.low + static_cast<int>(random() % static_cast<uint32_t>(r.high - r.low + 1)));
}

TEST_F(Fill386, RandomTrianglesDrawAsThePortablePath) {
    // near the screen, well off it, far off it, anywhere in 16 bits
    const Range columns[] = {{-40, 360}, {-400, 720}, {-6000, 6000}, {-32768, 32767}};
    const Range rows[] = {{-40, 240}, {-400, 600}, {-6000, 6000}, {-32768, 32767}};
    const Range shades[] = {{0, 255}, {-32768, 32767}};
    std::mt19937 random(386);
    for (int n = 0; n < 200000; ++n) {
        Call v{};
        for (int k = 0; k < 3; ++k) {
            v[3 * k] = Pick(random, columns[random() % 4]);
            v[3 * k + 1] = Pick(random, rows[random() % 4]);
            v[3 * k + 2] = Pick(random, shades[random() % 2]);
        }
        if (random() % 4 == 0) v[4] = v[1];  // flat tops, flat bottoms, one-row triangles
        if (random() % 8 == 0) v[7] = v[4];
        if (random() % 2) {
            v[9] = 0, v[10] = 16, v[11] = 319, v[12] = 183;  // the show's rectangle
        } else {                                             // any rectangle in the frame, some empty
            v[9] = Pick(random, {0, 319}), v[11] = Pick(random, {0, 319});
            v[10] = Pick(random, {0, 199}), v[12] = Pick(random, {0, 199});
        }
        ASSERT_TRUE(SameAsPortable(v)) << "triangle " << n;
        if (n % 5000 == 4999) Refill(static_cast<uint8_t>(random()));
    }
}

// One-row triangles are exactly the span from the first corner to the
// second: every width on the screen and beyond it, with shade differences
// at the ends of the 16-bit range, ones the width divides exactly and ones
// that land a pixel on exactly half a shade.
TEST_F(Fill386, SpansOfEveryWidthAndExtremeShadeSteps) {
    for (int width = 0; width <= 700; ++width) {
        const int16_t exact = static_cast<int16_t>(width);
        const int16_t half = static_cast<int16_t>(width % 2 == 0 ? width / 2 : 1);
        const int16_t pairs[][2] = {{0, 0},      {0, 255},    {255, 0},        {0, 1},
                                    {1, 0},      {0, -32768}, {-32768, 32767}, {32767, -32768},
                                    {-1, 32767}, {100, 37},   {0, exact},      {0, static_cast<int16_t>(-exact)},
                                    {0, half}};
        for (const auto& c : pairs)
            for (int16_t left : {int16_t(-700), int16_t(-3), int16_t(0), int16_t(5), int16_t(300)}) {
                const int16_t right = static_cast<int16_t>(left + width);
                for (int16_t row : {int16_t(0), int16_t(20), int16_t(199)}) {
                    ASSERT_TRUE(SameAsPortable({left, row, c[0], right, row, c[1], 9, row, 77, 0, 0, 319, 199}));
                    // the same span reversed, and inside a narrower clip
                    ASSERT_TRUE(SameAsPortable({right, row, c[1], left, row, c[0], 9, row, 77, 7, 0, 310, 199}));
                }
            }
    }
}

// Corners between the clip columns (spans drawn without the column clip,
// edge points carried with half a unit added): heights just under and just
// over 32768 rows, where the short edge's shortfall reaches half a column
// and the fill has to clip again.
TEST_F(Fill386, TallTrianglesBetweenTheClipColumns) {
    std::mt19937 random(4386);
    for (int n = 0; n < 20000; ++n) {
        const int16_t clipLeft = Pick(random, {0, 160}), clipRight = Pick(random, {clipLeft, 319});
        Call v{};
        for (int k = 0; k < 3; ++k) {
            v[3 * k] = random() % 4 == 0 ? (random() % 2 ? clipLeft : clipRight) : Pick(random, {clipLeft, clipRight});
            v[3 * k + 1] = Pick(random, {-16500, 16500});
            v[3 * k + 2] = Pick(random, {-32768, 32767});
        }
        if (random() % 2) {
            v[1] = static_cast<int16_t>(Pick(random, {-100, 300}) - 16384);
            v[7] = static_cast<int16_t>(v[1] + Pick(random, {32760, 32775}));
        }
        v[9] = clipLeft, v[10] = 0, v[11] = clipRight, v[12] = 199;
        ASSERT_TRUE(SameAsPortable(v)) << "triangle " << n;
    }
}

// Corners all just left or all just right of the clip columns, where the
// fill draws nothing without walking the rows while the triangle has fewer
// than 32768 rows: heights just under and just over that, where the short
// edge's shortfall reaches half a column and may round into the clip.
TEST_F(Fill386, TallTrianglesBesideTheClipColumns) {
    std::mt19937 random(5386);
    for (int n = 0; n < 20000; ++n) {
        const int16_t clipLeft = Pick(random, {1, 160}), clipRight = Pick(random, {clipLeft, 318});
        const bool left = n % 2 == 0;
        Call v{};
        for (int k = 0; k < 3; ++k) {
            const int16_t beside = Pick(random, {1, 3});
            v[3 * k] = static_cast<int16_t>(left ? clipLeft - beside : clipRight + beside);
            v[3 * k + 1] = Pick(random, {-16500, 16500});
            v[3 * k + 2] = Pick(random, {-32768, 32767});
        }
        if (random() % 2) {
            v[1] = static_cast<int16_t>(Pick(random, {-100, 300}) - 16384);
            v[7] = static_cast<int16_t>(v[1] + Pick(random, {32760, 32775}));
        }
        v[9] = clipLeft, v[10] = 0, v[11] = clipRight, v[12] = 199;
        ASSERT_TRUE(SameAsPortable(v)) << "triangle " << n;
    }
}

TEST(Fill386Frames, GoldenFramesDrawAsThePortablePath) {
    std::string error;
    const FillFunction before = CurrentFillFunction();
    UseFillFunction(FillShadedTrianglePortable);
    const std::vector<golden::Frame> frames = golden::Replay(QUAVERS_GOLDEN_TICKS, error);
    ASSERT_FALSE(frames.empty()) << error;
    std::vector<uint8_t> picture(64000);
    UseFillFunction(FillShadedTriangle386);
    for (size_t n = 0; n < frames.size(); ++n) {
        golden::Compose(frames[n].before, picture.data());
        ASSERT_EQ(0, memcmp(picture.data(), frames[n].picture.data(), picture.size())) << "golden frame " << n + 1;
    }
    UseFillFunction(before);
}

}  // namespace
