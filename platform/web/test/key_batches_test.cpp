#include "platform/web/key_batches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script of what reaches the host: key bytes, 'b' (the batch ends: a
// display refresh) and 'r' (the frame cycle reads the Esc entry, which is
// recorded). Bytes are written as hex pairs.
struct BatchCase {
    const char* name;
    const char* script;
    std::vector<int> reads;  // the Esc entry at each 'r'
};

std::vector<int> EscReads(const char* script) {
    uint8_t table[128] = {};
    auto apply = [&](uint8_t b) { table[b & 0x7F] = b < 0x80 ? 1 : 0; };
    web::KeyBatches batches;
    std::vector<int> reads;
    for (const char* p = script; *p;) {
        if (*p == ' ') {
            ++p;
        } else if (*p == 'b') {
            batches.EndBatch();
            ++p;
        } else if (*p == 'r') {
            reads.push_back(table[1]);
            batches.TableRead(apply);
            ++p;
        } else {
            batches.Byte(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)), apply);
            p += 2;
        }
    }
    return reads;
}

class WebKeyBatches : public testing::TestWithParam<BatchCase> {};

TEST_P(WebKeyBatches, ShowEachPressInOneBatchToARead) { EXPECT_EQ(EscReads(GetParam().script), GetParam().reads); }

INSTANTIATE_TEST_SUITE_P(
    Scripts, WebKeyBatches,
    testing::Values(
        BatchCase{"HeldAcrossReads", "01 b r r 81 b r", {1, 1, 0}},
        BatchCase{"PressAndReleaseInOneBatch", "01 81 b r r", {1, 0}},
        // separate batches with no read between: a press shorter than a frame
        BatchCase{"PressAndReleaseInTwoBatches", "01 b 81 b r", {0}},
        BatchCase{"RepeatedPressesThenRelease", "01 01 01 81 b r r", {1, 0}},
        // two taps in one batch: the first is seen, the second after it
        BatchCase{"TwoTapsInOneBatch", "01 81 01 81 b r r r", {1, 1, 0}},
        // the waiting bytes keep their order behind the held-back release
        BatchCase{"ReleaseThenOtherKeys", "01 81 1E 9E b r r", {1, 0}},
        BatchCase{"WaitingSurvivesBatchesWithoutARead", "01 81 b b r r", {1, 0}},
        BatchCase{"LaterBatchQueuesBehindTheWait", "01 81 b 01 b r r r", {1, 1, 1}},
        BatchCase{"LaterReleaseQueuesBehindTheWait", "01 81 b 01 b 81 b r r r", {1, 1, 0}},
        // a prefix byte clears entry 0x60, never Esc
        BatchCase{"ExtendedKeysAround", "E0 48 01 E0 C8 81 b r r", {1, 0}},
        BatchCase{"ReleaseOfAKeyNotPressed", "81 b r", {0}},
        // the key was pressed in an earlier batch: its release counts at once
        BatchCase{"ReleaseInALaterBatch", "01 b r 81 b r", {1, 0}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST(WebKeyBatchesFlood, KeepsTheOrderWhenTheWaitingBytesOverflow) {
    uint8_t table[128] = {};
    std::vector<uint8_t> applied;
    auto apply = [&](uint8_t b) {
        applied.push_back(b);
        table[b & 0x7F] = b < 0x80 ? 1 : 0;
    };
    web::KeyBatches batches;
    batches.Byte(0x01, apply);
    batches.Byte(0x81, apply);  // waits
    for (size_t i = 1; i < web::KeyBatches::Capacity; ++i) batches.Byte(static_cast<uint8_t>(0x10 + (i & 1)), apply);
    EXPECT_EQ(batches.Waiting(), web::KeyBatches::Capacity);
    EXPECT_EQ(applied.size(), 1u);
    batches.Byte(0x39, apply);  // one more: everything goes through, in order
    EXPECT_EQ(batches.Waiting(), 0u);
    ASSERT_EQ(applied.size(), web::KeyBatches::Capacity + 2);
    EXPECT_EQ(applied[1], 0x81);
    EXPECT_EQ(applied.back(), 0x39);
    EXPECT_EQ(table[1], 0);
}

}  // namespace
