// The DOS build's remembered face order (driver/face_order_ranked.cpp,
// compiled here as RankedSortNoteFaces) against the sort itself, turn
// after turn: depths with many ties, the same depths again, depths that
// keep every comparison but change their values (the remembered order must
// serve them), depths where one tie breaks or one new tie forms (it must
// not), and turns that share a place.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/engine.h"
#include "scene/note_mesh.h"

void RankedSortNoteFaces(DepthRecord* records, uint16_t turn);

namespace {

using Depths = std::vector<int32_t>;

testing::AssertionResult SameAsSort(const Depths& depths, uint16_t turn) {
    DepthRecord actual[NoteFaceCount], expected[NoteFaceCount];
    for (int f = 0; f < NoteFaceCount; ++f)
        actual[f] = expected[f] = DepthRecord{static_cast<uint16_t>(f + 1), depths[f]};
    RankedSortNoteFaces(actual, turn);
    SortDepthRecords(expected[0], NoteFaceCount);
    for (int j = 0; j < NoteFaceCount; ++j)
        if (actual[j].face != expected[j].face || actual[j].depth != expected[j].depth)
            return testing::AssertionFailure()
                << "turn " << turn << ", place " << j << ": face " << actual[j].face << " depth " << actual[j].depth
                << ", not face " << expected[j].face << " depth " << expected[j].depth;
    return testing::AssertionSuccess();
}

TEST(RankedFaceOrder, GivesTheSortsOrderTurnAfterTurn) {
    std::mt19937 random(72);
    for (int round = 0; round < 3000; ++round) {
        const uint16_t turn = static_cast<uint16_t>(random() % 4 == 0 ? random() : 8 * (random() % 128));
        const int values = 1 + static_cast<int>(random() % 40);  // few values: many ties
        Depths depths(NoteFaceCount);
        for (int32_t& d : depths) d = static_cast<int32_t>(random() % values) * 3 - 60;
        ASSERT_TRUE(SameAsSort(depths, turn));
        ASSERT_TRUE(SameAsSort(depths, turn));  // from memory
        // every comparison kept, every value changed: 2v + 7 keeps order and ties
        Depths stretched = depths;
        for (int32_t& d : stretched) d = 2 * d + 7;
        ASSERT_TRUE(SameAsSort(stretched, turn));
        // one depth moved by one unit: a tie breaks or forms, or an order turns
        Depths moved = depths;
        const int f = static_cast<int>(random() % NoteFaceCount);
        moved[f] += random() % 2 ? 1 : -1;
        ASSERT_TRUE(SameAsSort(moved, turn));
        // one depth set equal to another's: a new tie
        Depths tied = depths;
        tied[random() % NoteFaceCount] = tied[random() % NoteFaceCount];
        ASSERT_TRUE(SameAsSort(tied, turn));
        // the ends of the 32-bit range
        Depths extreme = depths;
        extreme[random() % NoteFaceCount] = INT32_MIN;
        extreme[random() % NoteFaceCount] = INT32_MAX;
        ASSERT_TRUE(SameAsSort(extreme, turn));
        ASSERT_TRUE(SameAsSort(depths, static_cast<uint16_t>(turn + 1024)));  // another turn, the same place
    }
}

}  // namespace
