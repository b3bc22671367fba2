// Every fill path other than the portable one draws exactly what the
// portable path draws: the 80386's (engine/fill_386.cpp, plain C++ that
// every host runs) and the wide ones this processor can run. On every
// golden frame; on random triangles of every kind (corners and shades
// anywhere in 16 bits, so the 16.16 values wrap; spans from one pixel to
// the whole 16-bit range; random clip rectangles, some empty); on one-row
// spans of every width up to past the reciprocal table with the extreme
// shade differences (where the 80386's 16-bit carry chain meets every bit
// of the step); on spans at the frame's edges; and on triangles between and
// just beside the clip columns up to the height where the short edge's
// shortfall reaches half a column. Nothing may be written outside the
// frame. A path this processor cannot run shows its tests as skipped, with
// the reason.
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
#include "engine/frame.h"
#include "tests/support/fill_model.h"
#include "tests/support/golden_replay.h"
#include "tests/support/guarded_frame.h"

namespace {

using quavers_test::GuardedFrame;

FillTriangle Make(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                  int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom) {
    return FillTriangle{{{x1, y1, c1}, {x2, y2, c2}, {x3, y3, c3}}, {clipLeft, clipTop, clipRight, clipBottom}};
}

std::string Describe(const FillTriangle& t) {
    std::ostringstream out;
    out << "fill(";
    for (const FillCorner& corner : t.corners) out << corner.x << ", " << corner.y << ", " << corner.shade << ", ";
    out << t.clip.left << ", " << t.clip.top << ", " << t.clip.right << ", " << t.clip.bottom << ", frame)";
    return out.str();
}

// Every path but the reference, whether or not this processor can run it.
std::vector<FillPath> CheckedPaths() {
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
    testing::AssertionResult SameAsPortable(const FillTriangle& t) {
        path(t, actual.frame());
        FillShadedTrianglePortable(t, expected.frame());
        if (!actual.GuardDamage().empty())
            return testing::AssertionFailure() << Describe(t) << ": " << actual.GuardDamage();
        if (memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes) != 0) {
            for (int i = 0; i < static_cast<int>(GuardedFrame::Bytes); ++i)
                if (actual.frame()[i] != expected.frame()[i])
                    return testing::AssertionFailure()
                        << Describe(t) << ": first difference at column " << i % FrameWidth << ", row "
                        << i / FrameWidth << ": " << int(actual.frame()[i]) << " instead of "
                        << int(expected.frame()[i]);
        }
        return testing::AssertionSuccess();
    }
    void Refill(uint8_t background) {
        actual.Fill(background);
        expected.Fill(background);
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

FillTriangle RandomTriangle(std::mt19937& random) {
    FillTriangle t{};
    for (FillCorner& corner : t.corners) {
        corner.x = Coordinate(random, 0, FrameWidth - 1);
        corner.y = Coordinate(random, 0, FrameHeight - 1);
        corner.shade = Shade(random);
    }
    if (random() % 4 == 0) t.corners[1].y = t.corners[0].y;  // flat tops, flat bottoms, single rows
    if (random() % 8 == 0) t.corners[2].y = t.corners[1].y;
    if (random() % 2) {  // the scene's rectangle, else any rectangle inside the frame (some empty)
        t.clip = FillClip{0, 16, FrameWidth - 1, 183};
    } else {
        t.clip.left = Between(random, 0, FrameWidth - 1), t.clip.right = Between(random, 0, FrameWidth - 1);
        t.clip.top = Between(random, 0, FrameHeight - 1), t.clip.bottom = Between(random, 0, FrameHeight - 1);
    }
    return t;
}

TEST_P(FillPaths, RandomTrianglesDrawAsThePortablePath) {
    std::mt19937 random(0x5eed + static_cast<unsigned>(GetParam()));
    constexpr int Count = 200000;
    for (int n = 0; n < Count; ++n) {
        ASSERT_TRUE(SameAsPortable(RandomTriangle(random))) << "triangle " << n;
        if (n % 5000 == 4999) Refill(static_cast<uint8_t>(random()));  // fresh, uneven backgrounds now and then
    }
}

// One-row triangles draw exactly the span from the first corner to the
// second, so the span's width and shade difference are chosen directly:
// every width up to past the reciprocal table, then the widest ones, each
// with the extreme shade differences (down to -32768 * 65536 = -2^31) and
// with differences that the width divides exactly, where a reciprocal one
// unit short would give a step one too small, which shows where a shade
// lands exactly on a half. Spans as wide as the screen and a little more
// also on the first and last rows, reversed, and inside a narrower clip.
TEST_P(FillPaths, SpansOfEveryWidthAndExtremeShadeSteps) {
    std::vector<int> widths;
    for (int w = 0; w <= 2100; ++w) widths.push_back(w);
    for (int w : {4095, 4096, 32767, 32768, 65534, 65535}) widths.push_back(w);
    const int16_t lastRow = FrameHeight - 1, lastColumn = FrameWidth - 1;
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
                ASSERT_TRUE(SameAsPortable(
                    Make(left, 20, shades[0], right, 20, shades[1], 9, 20, 77, 0, 0, lastColumn, lastRow)));
                if (width > 700) continue;
                for (int16_t row : {int16_t(0), int16_t(20), lastRow}) {
                    ASSERT_TRUE(SameAsPortable(
                        Make(left, row, shades[0], right, row, shades[1], 9, row, 77, 0, 0, lastColumn, lastRow)));
                    ASSERT_TRUE(SameAsPortable(
                        Make(right, row, shades[1], left, row, shades[0], 9, row, 77, 7, 0, 310, lastRow)));
                }
            }
    }
}

// Spans that end on the frame's last pixels and first pixels, where a
// store too wide would leave the frame.
TEST_P(FillPaths, SpansAtTheFrameEdges) {
    const int16_t lastRow = FrameHeight - 1, lastColumn = FrameWidth - 1;
    for (int16_t row : {int16_t(0), lastRow})
        for (int first = lastColumn - 39; first <= lastColumn; ++first)
            for (int last = first; last <= lastColumn + 21; ++last) {
                ASSERT_TRUE(SameAsPortable(
                    Make(int16_t(first), row, 3, int16_t(last), row, 250, 0, row, 0, 0, 0, lastColumn, lastRow)));
                ASSERT_TRUE(SameAsPortable(Make(int16_t(-last), row, 3, int16_t(first - (lastColumn - 39)), row, 250, 0,
                                                row, 0, 0, 0, lastColumn, lastRow)));
            }
}

// Heights just under and just over 32768 rows, where the short edge's
// shortfall reaches half a column: corners between the clip columns (the
// spans drawn without the column clip, the 80386's edge points carried
// with half a unit added) and corners all just left or all just right of
// them (where the 80386's fill draws nothing without walking the rows
// while the triangle has fewer than 32768 rows).
TEST_P(FillPaths, TallTrianglesBetweenAndBesideTheClipColumns) {
    enum Place { Inside, Beside };
    for (Place place : {Inside, Beside}) {
        std::mt19937 random(place == Inside ? 4386 : 5386);
        for (int n = 0; n < 20000; ++n) {
            const int16_t clipLeft = place == Inside ? Between(random, 0, 160) : Between(random, 1, 160);
            const int16_t clipRight = Between(random, clipLeft, place == Inside ? FrameWidth - 1 : FrameWidth - 2);
            const bool left = n % 2 == 0;
            FillTriangle t{};
            for (FillCorner& corner : t.corners) {
                if (place == Beside) {
                    const int16_t beside = Between(random, 1, 3);
                    corner.x = static_cast<int16_t>(left ? clipLeft - beside : clipRight + beside);
                } else {
                    corner.x = random() % 4 == 0 ? (random() % 2 ? clipLeft : clipRight)
                                                 : Between(random, clipLeft, clipRight);
                }
                corner.y = Between(random, -16500, 16500);
                corner.shade = Between(random, -32768, 32767);
            }
            if (random() % 2) {
                t.corners[0].y = static_cast<int16_t>(Between(random, -100, 300) - 16384);
                t.corners[2].y = static_cast<int16_t>(t.corners[0].y + Between(random, 32760, 32775));
            }
            t.clip = FillClip{clipLeft, 0, clipRight, FrameHeight - 1};
            ASSERT_TRUE(SameAsPortable(t)) << (place == Inside ? "between" : "beside") << ", triangle " << n;
        }
    }
}

// The show's frames, composed with the path, against the same frames
// composed with the portable path.
TEST_P(FillPaths, GoldenFramesDrawAsThePortablePath) {
    std::string error;
    const FillFunction before = CurrentFillFunction();
    UseFillFunction(FillShadedTrianglePortable);
    const std::vector<golden::Frame> frames = golden::Replay(QUAVERS_GOLDEN_TICKS, error);
    ASSERT_FALSE(frames.empty()) << error;
    std::vector<uint8_t> picture(FrameBytes);
    UseFillFunction(path);
    for (size_t n = 0; n < frames.size(); ++n) {
        golden::Compose(frames[n].before, picture.data());
        ASSERT_EQ(0, memcmp(picture.data(), frames[n].picture.data(), picture.size())) << "golden frame " << n + 1;
    }
    UseFillFunction(before);
}

INSTANTIATE_TEST_SUITE_P(Paths, FillPaths, testing::ValuesIn(CheckedPaths()), PathName);

void DrawModel(const FillTriangle& t, uint8_t* frame) {
    quavers_test::ModelFill(t.corners[0].x, t.corners[0].y, t.corners[0].shade, t.corners[1].x, t.corners[1].y,
                            t.corners[1].shade, t.corners[2].x, t.corners[2].y, t.corners[2].shade, t.clip.left,
                            t.clip.top, t.clip.right, t.clip.bottom, frame);
}

// A triangle 32854 rows tall whose corners lie on the clip columns: the
// short edge falls short of its middle corner by 32812 units (just over
// half a column) after 32822 rows, and the lower edge carries that
// shortfall down to the bottom row, where the span's left end rounds to
// column -1 (and, mirrored, its right end to column 320). Only the clip
// keeps those pixels out; a write there would land on the neighbouring row.
TEST(PortableFill, TallTriangleWhoseShortEdgeFallsShortPastTheClipColumns) {
    struct Case {
        FillTriangle triangle;
        int spillColumn, spillRow;  // where a write to column -1 or 320 of row 183 lands
    };
    const Case cases[] = {
        {Make(0, -32671, 10, 304, 151, 200, 0, 183, 50, 0, 16, 319, 183), 319, 182},
        {Make(319, -32671, 10, 15, 151, 200, 319, 183, 50, 0, 16, 319, 183), 0, 184},
    };
    for (const Case& c : cases) {
        GuardedFrame actual(0x33), expected(0x33);
        FillShadedTrianglePortable(c.triangle, actual.frame());
        DrawModel(c.triangle, expected.frame());
        EXPECT_EQ(actual.At(c.spillColumn, c.spillRow), 0x33) << Describe(c.triangle);
        EXPECT_EQ(0, memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes)) << Describe(c.triangle);
    }
}

TEST(PortableFill, CornersBetweenTheClipColumnsDrawAsTheLiteralModel) {
    std::mt19937 random(4711);
    GuardedFrame actual(0x33), expected(0x33);
    for (int n = 0; n < 20000; ++n) {
        FillTriangle t{};
        t.clip.left = Between(random, 0, 160), t.clip.right = Between(random, t.clip.left, FrameWidth - 1);
        t.clip.top = Between(random, 0, FrameHeight - 1), t.clip.bottom = Between(random, 0, FrameHeight - 1);
        if (random() % 2) t.clip.top = 0, t.clip.bottom = FrameHeight - 1;
        for (FillCorner& corner : t.corners) {
            corner.x = Between(random, t.clip.left, t.clip.right);
            // tall triangles: heights about 32768, where the shortcut ends
            corner.y = random() % 2 ? Coordinate(random, 0, FrameHeight - 1) : Between(random, -16500, 16500);
            corner.shade = Shade(random);
        }
        if (random() % 3 == 0) {  // a long edge of just under or just over 32768 rows
            t.corners[0].y = static_cast<int16_t>(Between(random, -100, 300) - 16384);
            t.corners[2].y = static_cast<int16_t>(t.corners[0].y + Between(random, 32760, 32775));
        }
        FillShadedTrianglePortable(t, actual.frame());
        DrawModel(t, expected.frame());
        ASSERT_EQ(0, memcmp(actual.frame(), expected.frame(), GuardedFrame::Bytes)) << Describe(t);
    }
}

}  // namespace
