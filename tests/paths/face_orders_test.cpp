// The face orders that remember (driver/face_order_remembered.cpp, the
// hosted builds'; driver/face_order_ranked.cpp, the DOS build's) against
// the sort itself, turn after turn: depths with many ties, the same depths again, depths that
// keep every comparison but change their values (the remembered order must
// serve them), depths where one tie breaks or one new tie forms (it must
// not), and turns that share a place.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "engine/engine.h"
#include "scene/note_mesh.h"
#include "tests/support/engine_fixture.h"

namespace {

using Depths = std::vector<int32_t>;

struct FaceOrder {
    const char* name;
    void (*order)(DepthRecord* records, uint16_t turn);
};
std::string OrderName(const testing::TestParamInfo<FaceOrder>& info) { return info.param.name; }

// With the show's angle tables (a full turn of 1024 units), whose mask
// the hosted builds' face order takes its places by.
class FaceOrders : public quavers_test::EngineTables, public testing::WithParamInterface<FaceOrder> {};

testing::AssertionResult SameAsSort(const FaceOrder& variant, const Depths& depths, uint16_t turn) {
    DepthRecord actual[NoteFaceCount], expected[NoteFaceCount];
    for (int f = 0; f < NoteFaceCount; ++f)
        actual[f] = expected[f] = DepthRecord{static_cast<uint16_t>(f + 1), depths[f]};
    variant.order(actual, turn);
    SortDepthRecords(expected[0], NoteFaceCount);
    for (int j = 0; j < NoteFaceCount; ++j)
        if (actual[j].face != expected[j].face || actual[j].depth != expected[j].depth)
            return testing::AssertionFailure()
                << variant.name << ", turn " << turn << ", place " << j << ": face " << actual[j].face << " depth "
                << actual[j].depth << ", not face " << expected[j].face << " depth " << expected[j].depth;
    return testing::AssertionSuccess();
}

TEST_P(FaceOrders, GiveTheSortsOrderTurnAfterTurn) {
    const FaceOrder& variant = GetParam();
    std::mt19937 random(72);
    for (int round = 0; round < 3000; ++round) {
        const uint16_t turn = static_cast<uint16_t>(random() % 4 == 0 ? random() : 8 * (random() % 128));
        const int values = 1 + static_cast<int>(random() % 40);  // few values: many ties
        Depths depths(NoteFaceCount);
        for (int32_t& d : depths) d = static_cast<int32_t>(random() % values) * 3 - 60;
        ASSERT_TRUE(SameAsSort(variant, depths, turn));
        ASSERT_TRUE(SameAsSort(variant, depths, turn));  // from memory
        // every comparison kept, every value changed: 2v + 7 keeps order and ties
        Depths stretched = depths;
        for (int32_t& d : stretched) d = 2 * d + 7;
        ASSERT_TRUE(SameAsSort(variant, stretched, turn));
        // one depth moved by one unit: a tie breaks or forms, or an order turns
        Depths moved = depths;
        const int f = static_cast<int>(random() % NoteFaceCount);
        moved[f] += random() % 2 ? 1 : -1;
        ASSERT_TRUE(SameAsSort(variant, moved, turn));
        // one depth set equal to another's: a new tie
        Depths tied = depths;
        tied[random() % NoteFaceCount] = tied[random() % NoteFaceCount];
        ASSERT_TRUE(SameAsSort(variant, tied, turn));
        // the ends of the 32-bit range
        Depths extreme = depths;
        extreme[random() % NoteFaceCount] = INT32_MIN;
        extreme[random() % NoteFaceCount] = INT32_MAX;
        ASSERT_TRUE(SameAsSort(variant, extreme, turn));
        ASSERT_TRUE(SameAsSort(variant, depths, static_cast<uint16_t>(turn + 1024)));  // another turn, the same place
    }
}

INSTANTIATE_TEST_SUITE_P(Remembered, FaceOrders,
                         testing::Values(FaceOrder{"remember", FaceOrderRemember},
                                         FaceOrder{"remember_ranked", FaceOrderRememberRanked}),
                         OrderName);

}  // namespace
