// SortDepthRecords, which settles short ranges from a table and the rest
// with its own partition loop, against the method written out literally:
// every array of up to eight records whose depths take up to four values
// (so every pattern of equal depths that a range of three or four can
// show, inside and at the ends of longer arrays), with the depths spread
// to the ends of the 32-bit range, and long arrays full of equal depths.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tests/support/sort_model.h"

namespace {

std::vector<uint16_t> Faces(const std::vector<DepthRecord>& r) {
    std::vector<uint16_t> faces;
    for (const DepthRecord& d : r) faces.push_back(d.face);
    return faces;
}

// Sorts the records both ways; the array gets one guard record behind it.
void ExpectSameOrder(const std::vector<int32_t>& depths) {
    std::vector<DepthRecord> actual, expected;
    for (size_t k = 0; k < depths.size(); ++k) actual.push_back(DepthRecord{static_cast<uint16_t>(k + 1), depths[k]});
    expected = actual;
    actual.push_back(DepthRecord{999, 4242});
    SortDepthRecords(actual[0], static_cast<int16_t>(depths.size()));
    ModelQuickSort(expected, 0, static_cast<int16_t>(static_cast<int>(depths.size()) - 1));
    ASSERT_EQ(actual.back().face, 999);
    ASSERT_EQ(actual.back().depth, 4242);
    actual.pop_back();
    std::string shown;
    for (int32_t d : depths) shown += std::to_string(d) + " ";
    ASSERT_EQ(Faces(actual), Faces(expected)) << "depths " << shown;
}

TEST(ShortRanges, EveryPatternOfEqualDepthsUpToEightRecords) {
    // the four values stand for depths anywhere in 32 bits
    const int32_t levels[2][4] = {{0, 1, 2, 3}, {INT32_MIN, -1, 0, INT32_MAX}};
    for (const auto& level : levels)
        for (int n = 0; n <= 8; ++n) {
            const int values = n < 4 ? (n == 0 ? 1 : n) : 4;
            int patterns = 1;
            for (int k = 0; k < n; ++k) patterns *= values;
            for (int p = 0; p < patterns; ++p) {
                std::vector<int32_t> depths(n);
                for (int k = 0, rest = p; k < n; ++k, rest /= values) depths[k] = level[rest % values];
                ExpectSameOrder(depths);
                if (HasFatalFailure()) return;
            }
        }
}

TEST(ShortRanges, LongArraysFullOfEqualDepths) {
    std::mt19937 random(1971);
    for (int round = 0; round < 2000; ++round) {
        const int n = 5 + static_cast<int>(random() % 300);
        const int distinct = 1 + static_cast<int>(random() % 6);
        std::vector<int32_t> depths(n);
        for (int32_t& d : depths) d = static_cast<int32_t>(random() % distinct) * 1000 - 2000;
        ExpectSameOrder(depths);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
