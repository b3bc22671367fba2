// Each fill path this processor can run draws exactly what the portable
// path draws: on every golden frame, on random triangles of every kind
// (corners and shades anywhere in 16 bits, so the 16.16 values wrap; spans
// from one pixel to the whole 16-bit range; random clip rectangles, some
// empty), and on one-row spans of every width up to past the reciprocal
// table with the extreme shade differences. Nothing may be written outside
// the frame. A path this processor cannot run shows its tests as skipped,
// with the reason.
//
// And the portable path's shortcut for triangles whose corners all lie
// between the clip columns (no per-row column clip) against the literal
// model, with rows anywhere in 16 bits, where the short edge's shortfall
// grows with the triangle's height.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fill_paths.h"
#include "tests/support/golden_replay.h"
#include "tests/support/fill_model.h"
#include "tests/support/guarded_frame.h"

namespace {

using quavers_test::GuardedFrame;

struct Triangle {
    int16_t v[13];  // x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom

    void Draw(FillFunction fill, uint8_t* frame) const {
        fill(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], frame);
    }
    std::string Describe() const {
        std::ostringstream out;
        out << "fill(";
        for (int i = 0; i < 13; ++i) out << v[i] << ", ";
        out << "frame)";
        return out.str();
    }
};

// Every wide path, whether or not this processor can run it.
std::vector<FillPath> WidePaths() {
    std::vector<FillPath> paths;
    for (FillPath path : AllFillPaths)
        if (path != FillPath::Portable) paths.push_back(path);
    return paths;
}

std::string PathName(const testing::TestParamInfo<FillPath>& info) { return FillPathName(info.param); }

class FillPaths : public testing::TestWithParam<FillPath> {
protected:
    void SetUp() override {
        if (!FillPathSupported(GetParam()))
            GTEST_SKIP() << "this processor cannot run the " << FillPathName(GetParam()) << " fill path";
        path = FillPathFunction(GetParam());
    }
    // Draws t with the path and with the portable reference on two frames
    // that start equal; false (with a message) when they come out different
    // or the path wrote outside its frame.
    testing::AssertionResult SameAsPortable(const Triangle& t) {
        t.Draw(path, actual.frame());
        t.Draw(FillShadedTrianglePortable, expected.frame());
        if (!actual.GuardDamage().empty())
            return testing::AssertionFailure() << t.Describe() << ": " << actual.GuardDamage();
        if (memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes) != 0) {
            for (int i = 0; i < static_cast<int>(GuardedFrame::Bytes); ++i)
                if (actual.frame()[i] != expected.frame()[i])
                    return testing::AssertionFailure()
                        << t.Describe() << ": first difference at column " << i % 320 << ", row " << i / 320 << ": "
                        << int(actual.frame()[i]) << " instead of " << int(expected.frame()[i]);
        }
        return testing::AssertionSuccess();
    }
    FillFunction path = nullptr;
    GuardedFrame actual{0x5A}, expected{0x5A};
};

int16_t Between(std::mt19937& random, int low, int high) {
    return static_cast<int16_t>(low + static_cast<int>(random() % static_cast<uint32_t>(high - low + 1)));
}

// About the screen, far outside it, or anywhere in 16 bits.
int16_t Coordinate(std::mt19937& random, int low, int high) {
    switch (random() % 4) {
    case 0: return Between(random, low - 40, high + 40);
    case 1: return Between(random, low - 400, high + 400);
    case 2: return Between(random, -6000, 6000);
    default: return Between(random, -32768, 32767);
    }
}

int16_t Shade(std::mt19937& random) { return random() % 2 ? Between(random, 0, 255) : Between(random, -32768, 32767); }

Triangle RandomTriangle(std::mt19937& random) {
    Triangle t{};
    for (int k = 0; k < 3; ++k) {
        t.v[3 * k] = Coordinate(random, 0, 319);
        t.v[3 * k + 1] = Coordinate(random, 0, 199);
        t.v[3 * k + 2] = Shade(random);
    }
    if (random() % 4 == 0) t.v[4] = t.v[1];  // flat tops, flat bottoms, single rows
    if (random() % 8 == 0) t.v[7] = t.v[4];
    if (random() % 2) {  // the scene's rectangle, else any rectangle inside the frame (some empty)
        t.v[9] = 0, t.v[10] = 16, t.v[11] = 319, t.v[12] = 183;
    } else {
        t.v[9] = Between(random, 0, 319), t.v[11] = Between(random, 0, 319);
        t.v[10] = Between(random, 0, 199), t.v[12] = Between(random, 0, 199);
    }
    return t;
}

TEST_P(FillPaths, RandomTrianglesDrawAsThePortablePath) {
    std::mt19937 random(0x5eed + static_cast<unsigned>(GetParam()));
    constexpr int Count = 200000;
    for (int n = 0; n < Count; ++n) {
        ASSERT_TRUE(SameAsPortable(RandomTriangle(random))) << "triangle " << n;
        if (n % 5000 == 4999) {  // fresh, uneven backgrounds now and then
            const uint8_t background = static_cast<uint8_t>(random());
            actual.Fill(background);
            expected.Fill(background);
        }
    }
}

// One-row triangles draw exactly the span from the first corner to the
// second, so the span's width and shade difference are chosen directly:
// every width up to past the reciprocal table, then the widest ones, each
// with the extreme shade differences (down to -32768 * 65536 = -2^31) and
// with differences that the width divides exactly, where a reciprocal one
// unit short would give a step one too small, which shows where a shade
// lands exactly on a half.
TEST_P(FillPaths, SpansOfEveryWidthAndExtremeShadeSteps) {
    std::vector<int> widths;
    for (int w = 0; w <= 2100; ++w) widths.push_back(w);
    for (int w : {4095, 4096, 32767, 32768, 65534, 65535}) widths.push_back(w);
    for (int width : widths) {
        const int16_t exact = static_cast<int16_t>(width <= 32767 ? width : 1);
        // a step of exactly half a shade: the second pixel's shade is 1.5,
        // a step one unit short of it rounds that pixel down
        const int16_t half = static_cast<int16_t>(width % 2 == 0 && width <= 65534 ? width / 2 : 1);
        const int16_t shadePairs[][2] = {{0, 0},
                                         {0, 255},
                                         {255, 0},
                                         {0, 1},
                                         {1, 0},
                                         {0, -32768},
                                         {-32768, 32767},
                                         {32767, -32768},
                                         {-1, 32767},
                                         {100, 37},
                                         {0, exact},
                                         {0, static_cast<int16_t>(-exact)},
                                         {static_cast<int16_t>(-exact), exact},
                                         {0, half}};
        for (const auto& shades : shadePairs)
            for (int16_t left : {int16_t(-32768), int16_t(-700), int16_t(-3), int16_t(0), int16_t(5), int16_t(300)}) {
                if (static_cast<int>(left) + width > 32767) continue;
                const int16_t right = static_cast<int16_t>(left + width);
                const int16_t row = 20;
                const Triangle t{{left, row, shades[0], right, row, shades[1], 9, row, 77, 0, 0, 319, 199}};
                ASSERT_TRUE(SameAsPortable(t));
            }
    }
}

// Spans that end on the frame's last pixels and first pixels, where a
// store too wide would leave the frame.
TEST_P(FillPaths, SpansAtTheFrameEdges) {
    for (int16_t row : {int16_t(0), int16_t(199)})
        for (int first = 280; first <= 319; ++first)
            for (int last = first; last <= 340; ++last) {
                const Triangle atRight{{int16_t(first), row, 3, int16_t(last), row, 250, 0, row, 0, 0, 0, 319, 199}};
                ASSERT_TRUE(SameAsPortable(atRight));
                const Triangle atLeft{
                    {int16_t(-last), row, 3, int16_t(first - 280), row, 250, 0, row, 0, 0, 0, 319, 199}};
                ASSERT_TRUE(SameAsPortable(atLeft));
            }
}

// The show's frames, composed with the path, against the same frames
// composed with the portable path.
TEST_P(FillPaths, GoldenFramesDrawAsThePortablePath) {
    std::string error;
    UseFillFunction(FillShadedTrianglePortable);
    const std::vector<golden::Frame> frames = golden::Replay(QUAVERS_GOLDEN_TICKS, error);
    ASSERT_FALSE(frames.empty()) << error;
    std::vector<uint8_t> picture(64000);
    UseFillFunction(path);
    for (size_t n = 0; n < frames.size(); ++n) {
        golden::Compose(frames[n].before, picture.data());
        ASSERT_EQ(0, memcmp(picture.data(), frames[n].picture.data(), picture.size())) << "golden frame " << n + 1;
    }
    UseFillFunction(FillPathFunction(BestFillPath()));
}

INSTANTIATE_TEST_SUITE_P(Wide, FillPaths, testing::ValuesIn(WidePaths()), PathName);

// A triangle 32854 rows tall whose corners lie on the clip columns: the
// short edge falls short of its middle corner by 32812 units (just over
// half a column) after 32822 rows, and the lower edge carries that
// shortfall down to the bottom row, where the span's left end rounds to
// column -1 (and, mirrored, its right end to column 320). Only the clip
// keeps those pixels out; a write there would land on the neighbouring row.
TEST(PortableFill, TallTriangleWhoseShortEdgeFallsShortPastTheClipColumns) {
    struct Case {
        Triangle triangle;
        int spillColumn, spillRow;  // where a write to column -1 or 320 of row 183 lands
    };
    const Case cases[] = {
        {{{0, -32671, 10, 304, 151, 200, 0, 183, 50, 0, 16, 319, 183}}, 319, 182},
        {{{319, -32671, 10, 15, 151, 200, 319, 183, 50, 0, 16, 319, 183}}, 0, 184},
    };
    for (const Case& c : cases) {
        const Triangle& t = c.triangle;
        GuardedFrame actual(0x33), expected(0x33);
        t.Draw(FillShadedTrianglePortable, actual.frame());
        quavers_test::ModelFill(t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], t.v[6], t.v[7], t.v[8], t.v[9], t.v[10],
                                t.v[11], t.v[12], expected.frame());
        EXPECT_EQ(actual.At(c.spillColumn, c.spillRow), 0x33) << t.Describe();
        EXPECT_EQ(0, memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes)) << t.Describe();
    }
}

TEST(PortableFill, CornersBetweenTheClipColumnsDrawAsTheLiteralModel) {
    std::mt19937 random(4711);
    GuardedFrame actual(0x33), expected(0x33);
    for (int n = 0; n < 20000; ++n) {
        Triangle t{};
        t.v[9] = Between(random, 0, 160), t.v[11] = Between(random, t.v[9], 319);
        t.v[10] = Between(random, 0, 199), t.v[12] = Between(random, 0, 199);
        if (random() % 2) t.v[10] = 0, t.v[12] = 199;
        for (int k = 0; k < 3; ++k) {
            t.v[3 * k] = Between(random, t.v[9], t.v[11]);
            // tall triangles: heights about 32768, where the shortcut ends
            t.v[3 * k + 1] = random() % 2 ? Coordinate(random, 0, 199) : Between(random, -16500, 16500);
            t.v[3 * k + 2] = Shade(random);
        }
        if (random() % 3 == 0) {  // a long edge of just under or just over 32768 rows
            t.v[1] = static_cast<int16_t>(Between(random, -100, 300) - 16384);
            t.v[7] = static_cast<int16_t>(t.v[1] + Between(random, 32760, 32775));
        }
        t.Draw(FillShadedTrianglePortable, actual.frame());
        quavers_test::ModelFill(t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], t.v[6], t.v[7], t.v[8], t.v[9], t.v[10],
                                t.v[11], t.v[12], expected.frame());
        ASSERT_EQ(0, memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes)) << t.Describe();
    }
}

}  // namespace
