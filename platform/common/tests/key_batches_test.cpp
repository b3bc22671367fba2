#include "platform/common/key_batches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script of what reaches the host and what the frame cycle does: key
// bytes (hex pairs), 'b' (the batch ends), 's' (the step is taken), 'p'
// (a frame is presented), 'r' (the frame cycle reads the Esc entry, which
// is recorded) and 'f' (the end of a frame as the page sees it, its keys
// arriving while it waits for the refresh: presented, read, next step).
struct BatchCase {
    const char* name;
    const char* script;
    std::vector<int> reads;  // the Esc entry at each read
};

std::vector<int> EscReads(const char* script) {
    uint8_t table[128] = {};
    auto apply = [&](uint8_t b) { table[b & 0x7F] = b < 0x80 ? 1 : 0; };
    host::KeyBatches batches;
    uint64_t presented = 0;
    std::vector<int> reads;
    for (const char* p = script; *p; ++p) {
        switch (*p) {
        case ' ': break;
        case 'b': batches.EndBatch(); break;
        case 's': batches.StepTaken(presented, apply); break;
        case 'p': ++presented; break;
        case 'r': reads.push_back(table[1]); break;
        case 'f':
            ++presented;
            reads.push_back(table[1]);
            batches.StepTaken(presented, apply);
            break;
        default: batches.Byte(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)), presented, apply); ++p;
        }
    }
    return reads;
}

class KeyBatches : public testing::TestWithParam<BatchCase> {};

TEST_P(KeyBatches, ShowEachPressInOneBatchToARead) { EXPECT_EQ(EscReads(GetParam().script), GetParam().reads); }

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyBatches,
    testing::Values(BatchCase{"HeldAcrossReads", "01 b f f 81 b f", {1, 1, 0}},
                    BatchCase{"PressAndReleaseInOneBatch", "01 81 b f f", {1, 0}},
                    // separate batches with no read between: a press shorter than a frame
                    BatchCase{"PressAndReleaseInTwoBatches", "01 b 81 b f", {0}},
                    BatchCase{"RepeatedPressesThenRelease", "01 01 01 81 b f f", {1, 0}},
                    // two taps in one batch: the first is seen, the second after it
                    BatchCase{"TwoTapsInOneBatch", "01 81 01 81 b f f f", {1, 1, 0}},
                    // the waiting bytes keep their order behind the held-back release
                    BatchCase{"ReleaseThenOtherKeys", "01 81 1E 9E b f f", {1, 0}},
                    BatchCase{"WaitingSurvivesBatchesWithoutARead", "01 81 b b f f", {1, 0}},
                    BatchCase{"LaterBatchQueuesBehindTheWait", "01 81 b 01 b f f f", {1, 1, 1}},
                    BatchCase{"LaterReleaseQueuesBehindTheWait", "01 81 b 01 b 81 b f f f", {1, 1, 0}},
                    // a prefix byte clears entry 0x60, never Esc
                    BatchCase{"ExtendedKeysAround", "E0 48 01 E0 C8 81 b f f", {1, 0}},
                    BatchCase{"ReleaseOfAKeyNotPressed", "81 b f", {0}},
                    // the key was pressed in an earlier batch: its release counts at once
                    BatchCase{"ReleaseInALaterBatch", "01 b f 81 b f", {1, 0}},
                    // keys on a thread of their own arrive anywhere in the frame cycle:
                    // only a present after the press is followed by a read that saw it
                    BatchCase{"BatchAfterAReadBeforeTheStep", "s p r 01 81 b s p r s p r", {0, 1, 0}},
                    BatchCase{"BatchBetweenAPresentAndItsRead", "s p 01 81 b r s p r s p r", {1, 1, 0}},
                    BatchCase{"StepsWithoutAPresentKeepWaiting", "01 81 b s s s r p r s r", {1, 1, 0}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST(KeyBatchesFlood, KeepsTheOrderWhenTheWaitingBytesOverflow) {
    uint8_t table[128] = {};
    std::vector<uint8_t> applied;
    auto apply = [&](uint8_t b) {
        applied.push_back(b);
        table[b & 0x7F] = b < 0x80 ? 1 : 0;
    };
    host::KeyBatches batches;
    batches.Byte(0x01, 0, apply);
    batches.Byte(0x81, 0, apply);  // waits
    for (size_t i = 1; i < host::KeyBatches::Capacity; ++i)
        batches.Byte(static_cast<uint8_t>(0x10 + (i & 1)), 0, apply);
    EXPECT_EQ(batches.Waiting(), host::KeyBatches::Capacity);
    EXPECT_EQ(applied.size(), 1u);
    batches.Byte(0x39, 0, apply);  // one more: everything goes through, in order
    EXPECT_EQ(batches.Waiting(), 0u);
    ASSERT_EQ(applied.size(), host::KeyBatches::Capacity + 2);
    EXPECT_EQ(applied[1], 0x81);
    EXPECT_EQ(applied.back(), 0x39);
    EXPECT_EQ(table[1], 0);
}

TEST(KeyBatchesDrop, ForgetsTheWaitingBytesAndTheBatch) {
    uint8_t table[128] = {};
    auto apply = [&](uint8_t b) { table[b & 0x7F] = b < 0x80 ? 1 : 0; };
    host::KeyBatches batches;
    batches.Byte(0x01, 0, apply);
    batches.Byte(0x81, 0, apply);
    batches.Drop();
    EXPECT_EQ(batches.Waiting(), 0u);
    batches.StepTaken(1, apply);
    EXPECT_EQ(table[1], 1);        // the dropped release never comes
    batches.Byte(0x81, 1, apply);  // and the press's batch is over
    EXPECT_EQ(table[1], 0);
}

}  // namespace
