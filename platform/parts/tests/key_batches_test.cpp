/*
 * Tests the key batches, which apply each key byte (bit 7 set for a release, low seven bits the
 * key) through a callback they are given, or hold it back. Each scripted case drives a
 * BatchesAlone through its bytes, batch ends, steps and presented frames, and compares what its
 * reads see with the case's expected reads. The other two tests check a waiting buffer that fills
 * up and one that is dropped.
 */
#include "platform/parts/key_batches.h"
#include "platform/parts/tests/support/key_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The batches alone, applying to a table of their own.
struct BatchesAlone {
    // One entry per key, by its low seven bits: 1 after a press was applied, 0 after a release.
    uint8_t table[128] = {};
    parts::KeyBatches batches;
    // Count of frames presented, handed to every Byte and StepTaken call.
    uint64_t presented = 0;

    void Apply(uint8_t b) { table[b & 0x7F] = b < 0x80 ? 1 : 0; }
    void Byte(uint8_t b) {
        batches.Byte(b, presented, [this](uint8_t x) { Apply(x); });
    }
    void EndBatch() { batches.EndBatch(); }
    void Step() {
        batches.StepTaken(presented, [this](uint8_t x) { Apply(x); });
    }
    void Present() { ++presented; }
    // Scripts that quit are filtered out by CasesWithoutQuit, so any call here is a failure.
    void Quit() { ADD_FAILURE() << "the batches know no quit"; }
    int Read(uint8_t key) { return table[key]; }
};

std::vector<keyscripts::Case> CasesWithoutQuit() {
    std::vector<keyscripts::Case> cases;
    for (const keyscripts::Case& c : keyscripts::Cases())
        if (!keyscripts::Quits(c)) cases.push_back(c);
    return cases;
}

class KeyBatches : public testing::TestWithParam<keyscripts::Case> {};

// Run plays the case into target and returns the values its Read calls returned.
TEST_P(KeyBatches, ShowEachPressInOneBatchToARead) {
    BatchesAlone target;
    EXPECT_EQ(keyscripts::Run(GetParam(), target), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Scripts, KeyBatches, testing::ValuesIn(CasesWithoutQuit()),
                         [](const testing::TestParamInfo<keyscripts::Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(KeyBatchesFlood, KeepsTheOrderWhenTheWaitingBytesOverflow) {
    uint8_t table[128] = {};
    std::vector<uint8_t> applied;
    auto apply = [&](uint8_t b) {
        applied.push_back(b);
        table[b & 0x7F] = b < 0x80 ? 1 : 0;
    };
    parts::KeyBatches batches;
    batches.Byte(0x01, 0, apply);
    batches.Byte(0x81, 0, apply);  // waits
    // The presses after the waiting release wait behind it, so together with it the buffer holds
    // exactly Capacity bytes.
    for (size_t i = 1; i < parts::KeyBatches::Capacity; ++i)
        batches.Byte(static_cast<uint8_t>(0x10 + (i & 1)), 0, apply);
    EXPECT_EQ(batches.Waiting(), parts::KeyBatches::Capacity);
    EXPECT_EQ(applied.size(), 1u);
    batches.Byte(0x39, 0, apply);  // one more: everything goes through, in order
    EXPECT_EQ(batches.Waiting(), 0u);
    ASSERT_EQ(applied.size(), parts::KeyBatches::Capacity + 2);
    EXPECT_EQ(applied[1], 0x81);
    EXPECT_EQ(applied.back(), 0x39);
    // The release 0x81 was applied after the press 0x01, so key 1 ends up released.
    EXPECT_EQ(table[1], 0);
}

TEST(KeyBatchesDrop, ForgetsTheWaitingBytesAndTheBatch) {
    uint8_t table[128] = {};
    auto apply = [&](uint8_t b) { table[b & 0x7F] = b < 0x80 ? 1 : 0; };
    parts::KeyBatches batches;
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
