// The shaded triangle fill on hand-checked cases: the rows that each case
// pins down are compared pixel for pixel (the rest of such a row must keep
// the background), and rows outside the triangle or the clip rectangle
// must keep the background everywhere. Each case runs on two backgrounds so
// that a stray write of the background value cannot hide.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "tests/support/guarded_frame.h"

namespace {

using quavers_test::GuardedFrame;

struct Triangle {
    int16_t x1, y1, c1, x2, y2, c2, x3, y3, c3;
};
struct Clip {
    int16_t left = 0, top = 16, right = 319, bottom = 183;
};
struct Row {
    int row, firstColumn;
    std::vector<int> values;  // from firstColumn on; empty: nothing on this row
};
struct FillCase {
    const char* what;
    Triangle t;
    Clip clip;
    std::vector<Row> rows;  // rows pinned down exactly
    int firstRow, lastRow;  // rows outside firstRow..lastRow keep the background (firstRow > lastRow: all)
};

void Fill(const Triangle& t, const Clip& c, uint8_t* frame) {
    FillShadedTriangle(t.x1, t.y1, t.c1, t.x2, t.y2, t.c2, t.x3, t.y3, t.c3, c.left, c.top, c.right, c.bottom, frame);
}

std::vector<int> Steps(int from, int step, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i * step);
    return v;
}

class FillCases : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillCases, Pixels) {
    const FillCase& c = GetParam();
    for (uint8_t background : {0x00, 0xC3}) {
        GuardedFrame f(background);
        Fill(c.t, c.clip, f.frame());
        ASSERT_EQ(f.GuardDamage(), "") << c.what;
        for (const Row& r : c.rows)
            for (int x = 0; x < 320; ++x) {
                const int k = x - r.firstColumn;
                const int expected =
                    (k >= 0 && k < static_cast<int>(r.values.size())) ? (r.values[k] & 0xFF) : background;
                ASSERT_EQ(f.At(x, r.row), expected) << c.what << ": row " << r.row << " column " << x;
            }
        for (int y = 0; y < 200; ++y) {
            if (y >= c.firstRow && y <= c.lastRow) continue;
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(f.At(x, y), background) << c.what << ": row " << y << " column " << x << " was written";
        }
    }
}

const Clip Scene{};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SpecifiedCases, FillCases,
    ::testing::Values(
        FillCase{"flat top",
                 {10, 20, 0, 20, 20, 100, 15, 30, 200},
                 Scene,
                 {{20, 10, Steps(0, 10, 11)}, {21, 11, Steps(20, 10, 10)}, {22, 11, Steps(40, 10, 9)}, {30, 15, {200}}},
                 20, 30},
        FillCase{"flat bottom",
                 {10, 20, 0, 20, 30, 100, 0, 30, 200},
                 Scene,
                 {{20, 10, {0}}, {21, 9, {20, 15, 10}}, {30, 0, Steps(200, -5, 21)}},
                 20, 30},
        FillCase{"flat bottom, last two corners exchanged",
                 {10, 20, 0, 0, 30, 200, 20, 30, 100},
                 Scene,
                 {{20, 10, {0}}, {21, 9, {20, 15, 10}}, {30, 0, Steps(200, -5, 21)}},
                 20, 30},
        FillCase{"one point takes the first corner's shade", {50, 50, 77, 50, 50, 10, 50, 50, 200}, Scene, {{50, 50, {77}}}, 50, 50},
        FillCase{"one row: the first two corners make the span",
                 {10, 50, 0, 20, 50, 100, 30, 50, 200}, Scene, {{50, 10, Steps(0, 10, 11)}}, 50, 50},
        FillCase{"one row, other order", {10, 50, 0, 30, 50, 200, 20, 50, 100}, Scene, {{50, 10, Steps(0, 10, 21)}}, 50, 50},
        FillCase{"span end at 1.5 rounds up",
                 {0, 20, 9, 3, 22, 9, 0, 22, 9}, Scene, {{20, 0, {9}}, {21, 0, {9, 9, 9}}, {22, 0, {9, 9, 9, 9}}}, 20, 22},
        FillCase{"span end at -0.5 rounds to 0, column -1 is clipped",
                 {0, 20, 5, -1, 22, 5, 0, 22, 5}, Scene, {{20, 0, {5}}, {21, 0, {5}}, {22, 0, {5}}}, 20, 22},
        FillCase{"shade 0.5 goes up", {0, 20, 0, 2, 20, 1, 0, 21, 0}, Scene, {{20, 0, {0, 1, 1}}}, 20, 21},
        FillCase{"shade 255.5 gives 256, written as 0", {0, 20, 255, 2, 20, 256, 0, 21, 0}, Scene, {{20, 0, {255, 0, 0}}}, 20, 21},
        FillCase{"shade 256 writes 0", {5, 50, 256, 5, 50, 256, 5, 50, 256}, Scene, {{50, 5, {0}}}, 50, 50},
        FillCase{"shade -1 writes 255", {5, 50, -1, 5, 50, -1, 5, 50, -1}, Scene, {{50, 5, {255}}}, 50, 50},
        FillCase{"shade 300 writes 44", {5, 50, 300, 5, 50, 300, 5, 50, 300}, Scene, {{50, 5, {44}}}, 50, 50},
        FillCase{"shade -32768 writes 0", {5, 50, -32768, 5, 50, -32768, 5, 50, -32768}, Scene, {{50, 5, {0}}}, 50, 50},
        FillCase{"top clip", {100, 10, 0, 110, 20, 100, 90, 20, 200}, Scene, {{16, 94, Steps(120, -5, 13)}}, 16, 20},
        FillCase{"bottom clip", {100, 180, 0, 110, 190, 100, 90, 190, 200}, Scene, {{183, 97, Steps(60, -5, 7)}}, 180, 183},
        FillCase{"left clip keeps the unclipped shades",
                 {-10, 30, 0, 10, 30, 200, 0, 32, 100}, Scene, {{30, 0, Steps(100, 10, 11)}}, 30, 32},
        FillCase{"right clip",
                 {310, 30, 0, 330, 30, 200, 320, 32, 100},
                 Scene,
                 {{30, 310, Steps(0, 10, 10)}, {31, 315, Steps(50, 10, 5)}, {32, 0, {}}},
                 30, 31},
        FillCase{"corners sharing a row", {5, 25, 10, 9, 25, 20, 7, 20, 30}, Scene, {{25, 5, {10, 13, 15, 18, 20}}}, 20, 25},
        FillCase{"wholly above the clip", {10, -40, 1, 200, 15, 2, 0, 15, 3}, Scene, {}, 1, 0},
        FillCase{"wholly below the clip", {10, 184, 1, 200, 300, 2, 0, 199, 3}, Scene, {}, 1, 0},
        FillCase{"wholly left of the clip", {-1, 20, 1, -300, 100, 2, -5, 180, 3}, Scene, {}, 1, 0},
        FillCase{"wholly right of the clip", {320, 20, 1, 3000, 100, 2, 330, 180, 3}, Scene, {}, 1, 0},
        FillCase{"empty clip, columns", {-100, -100, 1, 500, 50, 2, 0, 400, 3}, Clip{100, 0, 99, 199}, {}, 1, 0},
        FillCase{"empty clip, rows", {-100, -100, 1, 500, 50, 2, 0, 400, 3}, Clip{0, 120, 319, 119}, {}, 1, 0},
        FillCase{"clip of one pixel",
                 {-100, -100, 7, 500, 50, 7, 0, 400, 7}, Clip{200, 150, 200, 150}, {{150, 200, {7}}}, 150, 150},
        FillCase{"the whole frame", {-1000, -1000, 9, 3000, 0, 9, 0, 3000, 9}, Clip{0, 0, 319, 199},
                 {{0, 0, std::vector<int>(320, 9)}, {199, 0, std::vector<int>(320, 9)}}, 0, 199},
        // 32942 rows of upper edge leave the short point 0.5026 columns
        // short of the middle corner; one row on, its span ends at column
        // 320 (or -1), past every corner: the clip must still cut it
        FillCase{"a tall triangle's span ends past its corners, right",
                 {284, -32768, 50, 0, 174, 50, 319, 175, 50},
                 Scene,
                 {{16, 2, std::vector<int>(318, 50)}, {174, 1, std::vector<int>(319, 50)}, {175, 319, {50}}, {176, 0, {}}},
                 16, 175},
        FillCase{"a tall triangle's span ends past its corners, left",
                 {35, -32768, 50, 319, 174, 50, 0, 175, 50},
                 Scene,
                 {{16, 0, std::vector<int>(318, 50)}, {174, 0, std::vector<int>(319, 50)}, {175, 0, {50}}, {176, 0, {}}},
                 16, 175}));
// clang-format on

// The middle row of the top-clip case, drawn with and without the clip:
// the rows above the clip rectangle only move the edge points.
TEST(FillShadedTriangle, FirstVisibleRowAsWithoutClip) {
    const Triangle t{100, -20000, 0, 130, 100, 250, 60, 110, 90};
    GuardedFrame clipped, whole;
    Fill(t, Clip{0, 100, 319, 110}, clipped.frame());
    Fill(t, Clip{0, 0, 319, 199}, whole.frame());
    for (int y = 100; y <= 110; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(clipped.At(x, y), whole.At(x, y)) << "row " << y << " column " << x;
}

// The short edge is not reset to the middle corner: it reaches the middle
// row by adding its truncated steps, so here its shade arrives at 4.99997
// instead of 5, which moves the rounding of the pixel between.
TEST(FillShadedTriangle, ShortEdgeArrivesByItsTruncatedSteps) {
    GuardedFrame f;
    // corner 1 (0, 20, 0), corner 2 (2, 23, 5) reached after 3 rows, corner 3 (0, 30, 0)
    FillShadedTriangle(0, 20, 0, 2, 23, 5, 0, 30, 0, 0, 0, 319, 199, f.frame());
    // at row 23 the short point's shade is 3 * floor(5 * 65536 / 3) / 65536 = 4.99998: rounds to 5
    EXPECT_EQ(f.At(2, 23), 5);
    // long edge shade stays 0; the span runs 0..2 with step (4.99998 - 0) / 2
    EXPECT_EQ(f.At(1, 23), 2);  // 2.49999 rounds down: a reset to 5 would give 2.5 -> 3
}

}  // namespace
