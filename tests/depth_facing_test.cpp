// Depth ordering (the unstable first-element-pivot partition sort, whose
// order of equal depths shows in the picture) and the 16-bit facing test.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "tests/support/sort_model.h"

namespace {

// The ends of the 32-bit depth range, mixed into the cases and the random inputs next to 0 and -1.
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

// Numbers the faces 1..n in input order, so the face order after sorting shows where each record
// went, even among equal depths.
std::vector<DepthRecord> Records(const std::vector<int32_t>& depths) {
    std::vector<DepthRecord> records;
    for (size_t i = 0; i < depths.size(); ++i) records.push_back(DepthRecord{static_cast<uint16_t>(i + 1), depths[i]});
    return records;
}
std::vector<uint16_t> Faces(const std::vector<DepthRecord>& r) {
    std::vector<uint16_t> faces;
    for (const DepthRecord& d : r) faces.push_back(d.face);
    return faces;
}
std::vector<int32_t> Depths(const std::vector<DepthRecord>& r) {
    std::vector<int32_t> depths;
    for (const DepthRecord& d : r) depths.push_back(d.depth);
    return depths;
}

struct SortCase {
    const char* what;
    std::vector<int32_t> depths;
    // Passed as the sort's count; the cases show that 0, 1 and negative counts leave every record
    // where it was.
    int16_t count;
    std::vector<uint16_t> faces;  // the faces in their order afterwards
};

class Sort : public ::testing::TestWithParam<SortCase> {};

TEST_P(Sort, OrderOfFaces) {
    const SortCase& c = GetParam();
    std::vector<DepthRecord> records = Records(c.depths);
    // The sort takes the first record by reference plus a count and reorders records[0..count-1]
    // in place.
    SortDepthRecords(records[0], c.count);
    EXPECT_EQ(Faces(records), c.faces) << c.what;
}

// Depths come out largest first: {1, 2, 3, 4} gives faces 4, 3, 2, 1, while with count 2 only the
// first two trade places, giving 2, 1, 3, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sort,
    ::testing::Values(SortCase{"equal depths are split, not kept in order", {5, 5, 5, 7, 5}, 5, {4, 5, 3, 1, 2}},
                      SortCase{"ascending turns round", {1, 2, 3, 4}, 4, {4, 3, 2, 1}},
                      SortCase{"descending stays", {9, 4, 2, -1}, 4, {1, 2, 3, 4}},
                      SortCase{"only the first count records", {1, 2, 3, 4}, 2, {2, 1, 3, 4}},
                      SortCase{"count 1", {1, 2, 3}, 1, {1, 2, 3}}, SortCase{"count 0", {1, 2, 3}, 0, {1, 2, 3}},
                      SortCase{"negative count", {1, 2, 3}, -3, {1, 2, 3}},
                      SortCase{"ends of the 32-bit range", {Min32, Max32, 0, -1, Max32, Min32}, 6, {2, 5, 3, 4, 6, 1}},
                      SortCase{"all equal", {3, 3, 3, 3, 3, 3}, 6, {4, 5, 6, 1, 2, 3}},
                      SortCase{"pivot smallest", {0, 5, 5, 9, 1}, 5, {4, 3, 2, 5, 1}}));

TEST(SortDepthRecords, MatchesTheMethodOnManyInputs) {
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + static_cast<int>(random() % 80);
        const int spread = 1 + static_cast<int>(random() % 12);  // few distinct depths: many ties
        std::vector<int32_t> depths(n);
        for (int32_t& d : depths) {
            const int kind = static_cast<int>(random() % 10);
            // Two kinds in ten give Min32 or Max32; the rest fall in -spread/2 upward, so spread 5
            // gives -2..2 and many ties.
            d = kind == 0 ? Min32 : kind == 1 ? Max32 : static_cast<int32_t>(random() % spread) - spread / 2;
        }
        // Every fifth round sorts only a prefix of random length 0..n. ModelQuickSort then gets
        // the bounds 0 and count-1, which is -1 for an empty prefix.
        const int16_t count = static_cast<int16_t>(round % 5 == 0 ? random() % (n + 1) : n);
        std::vector<DepthRecord> actual = Records(depths), expected = Records(depths);
        // one guard record past the array that the sort must not touch
        actual.push_back(DepthRecord{999, 12345});
        SortDepthRecords(actual[0], count);
        ModelQuickSort(expected, 0, static_cast<int16_t>(count - 1));
        // The guard sits at index n, past even a full count, so any write beyond the records shows
        // up as a changed face or depth here.
        ASSERT_EQ(actual.back().face, 999);
        ASSERT_EQ(actual.back().depth, 12345);
        actual.pop_back();
        // Faces are compared as well as depths, so the exact placement of tied records must match
        // the model, not just the sorted order.
        ASSERT_EQ(Faces(actual), Faces(expected)) << "round " << round;
        ASSERT_EQ(Depths(actual), Depths(expected)) << "round " << round;
    }
}

TEST(SortDepthRecords, MatchesTheMethodOnLongArrays) {
    std::mt19937 random(77);
    // 32767 is the largest count an int16_t holds; depths in -150..149 give long runs of ties.
    for (int n : {1000, 32767}) {
        std::vector<int32_t> depths(n);
        for (int32_t& d : depths) d = static_cast<int32_t>(random() % 300) - 150;
        std::vector<DepthRecord> actual = Records(depths), expected = Records(depths);
        SortDepthRecords(actual[0], static_cast<int16_t>(n));
        ModelQuickSort(expected, 0, static_cast<int16_t>(n - 1));
        ASSERT_EQ(Faces(actual), Faces(expected)) << n << " records";
    }
}

TEST(SortDepthRecords, WorstCaseDepthOf72) {
    // Input already ordered in each direction. Only the non-increasing order of depths is checked
    // afterwards, not the order of the faces.
    for (int direction : {1, -1}) {
        std::vector<int32_t> depths;
        for (int i = 0; i < 72; ++i) depths.push_back(direction * i);
        std::vector<DepthRecord> records = Records(depths);
        SortDepthRecords(records[0], 72);
        for (int i = 1; i < 72; ++i) ASSERT_GE(records[i - 1].depth, records[i].depth);
    }
}

struct FacingCase {
    const char* what;
    int16_t x1, y1, x2, y2, x3, y3;
    // The 16-bit value FacingValue is expected to return for the three points.
    int16_t value;
};

class Facing : public ::testing::TestWithParam<FacingCase> {};

TEST_P(Facing, Value) {
    const FacingCase& c = GetParam();
    EXPECT_EQ(FacingValue(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.value) << c.what;
}

// The cases fit (x2-x1)*(y3-y1) - (y2-y1)*(x3-x1) wrapped to 16 bits. In the final-difference case
// 100*200 - (-100)*150 = 35000, which reads back as 35000 - 65536. In the differences case 32767 -
// (-32768) wraps to -1, and -1 * 1 = -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Facing,
    ::testing::Values(FacingCase{"clockwise on the screen", 0, 0, 10, 0, 0, 10, 100},
                      FacingCase{"counter-clockwise", 0, 0, 0, 10, 10, 0, -100},
                      FacingCase{"collinear", 0, 0, 5, 5, 10, 10, 0},
                      FacingCase{"the product wraps to negative", 0, 0, 300, 0, 0, 150, 45000 - 65536},
                      FacingCase{"the product wraps past one turn", 0, 0, 300, 0, 0, 300, 90000 - 65536},
                      FacingCase{"the differences wrap", -32768, 0, 32767, 0, 0, 1, -1},
                      FacingCase{"the final difference wraps", 0, 0, 100, -100, 150, 200, 35000 - 65536},
                      FacingCase{"translation does not matter", 1000, -1000, 1010, -1000, 1000, -990, 100},
                      FacingCase{"both products", 1, 2, 4, 7, -3, 5, 29}));

}  // namespace
