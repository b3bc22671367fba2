// The frame enlarged by whole pixels: which frame column and row each
// output column and row shows, and where each frame pixel's block starts.
#include "media/pixel_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/parts/crisp_scaler.h"

namespace {

using pictures::PictureSize;
using pictures::PixelBlocks;

// How many output columns each frame column gets, in order.
std::vector<int> Runs(int count, int sources, bool columns) {
    const PixelBlocks blocks(columns ? PictureSize{count, 200} : PictureSize{320, count});
    std::vector<int> runs(static_cast<size_t>(sources), 0);
    for (int i = 0; i < count; ++i) ++runs[static_cast<size_t>(columns ? blocks.ColumnSource(i) : blocks.RowSource(i))];
    return runs;
}

struct RunCase {
    int count, sources;
    bool columns;
    std::vector<int> pattern;  // the runs, repeated to the end
};

class PixelBlockRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PixelBlockRuns, EveryFramePixelInAFixedPattern) {
    const RunCase& c = GetParam();
    const std::vector<int> runs = Runs(c.count, c.sources, c.columns);
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], c.pattern[i % c.pattern.size()]) << "frame pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelBlockRuns,
                         ::testing::Values(RunCase{320, 320, true, {1}}, RunCase{200, 200, false, {1}},
                                           RunCase{1600, 320, true, {5}}, RunCase{1200, 200, false, {6}},
                                           RunCase{640, 320, true, {2}}, RunCase{480, 200, false, {2, 3, 2, 3, 2}},
                                           RunCase{480, 320, true, {1, 2}}, RunCase{2400, 200, false, {12}},
                                           RunCase{3840, 320, true, {12}}));

// Where a block starts: the first output column of each frame column, and
// the width past the last one.
TEST(PixelBlocks, FirstOutputOfEachFramePixel) {
    const PixelBlocks blocks(PictureSize{640, 480});
    EXPECT_EQ(blocks.FirstColumn(0), 0);
    EXPECT_EQ(blocks.FirstColumn(1), 2);
    EXPECT_EQ(blocks.FirstColumn(320), 640);
    const int rows[] = {0, 2, 5, 7, 10, 12};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(blocks.FirstRow(i), rows[i]) << "row " << i;
    EXPECT_EQ(blocks.FirstRow(200), 480);
}

// The pictures and the window agree wherever the window needs no blend:
// at whole multiples the window's scaler takes the same columns and rows.
TEST(PixelBlocks, TheWindowsColumnsAtWholeMultiples) {
    for (int m = 1; m <= 12; ++m) {
        const PixelBlocks blocks(PictureSize{320 * m, 200 * m});
        const std::vector<parts::CrispScaler::Tap> columns = parts::CrispScaler::Taps(320 * m, 320);
        const std::vector<parts::CrispScaler::Tap> rows = parts::CrispScaler::Taps(200 * m, 200);
        for (int x = 0; x < 320 * m; ++x) {
            ASSERT_EQ(columns[static_cast<size_t>(x)].weight, 0) << m << "x, column " << x;
            ASSERT_EQ(columns[static_cast<size_t>(x)].a, blocks.ColumnSource(x)) << m << "x, column " << x;
        }
        for (int y = 0; y < 200 * m; ++y) ASSERT_EQ(rows[static_cast<size_t>(y)].a, blocks.RowSource(y)) << m << "x";
    }
}

// The pixel's shape as pHYs records it: 3 width : 4 height, in lowest terms.
TEST(PixelBlocks, PixelsPerUnit) {
    const struct {
        PictureSize size;
        uint32_t across, down;
    } cases[] = {{{320, 200}, 6, 5}, {{640, 480}, 1, 1}, {{1600, 1200}, 1, 1}, {{640, 600}, 4, 5}, {{960, 200}, 18, 5}};
    for (const auto& c : cases) {
        uint32_t across = 0, down = 0;
        pictures::PixelsPerUnit(c.size, across, down);
        EXPECT_EQ(across, c.across) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(down, c.down) << c.size.width << "x" << c.size.height;
    }
}

}  // namespace
