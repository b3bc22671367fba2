// The key table rule and the frame step.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard_ticks.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

// One scan-code sequence and the key-table entries expected to be 1 after it, listed in ascending
// index order because the test collects held entries by walking indices 0 to 127.
struct KeyCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> held;  // every other entry is 0
};

class KeyTableRule : public PreparedMachine, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableRule, EntriesAfterBytes) {
    const KeyCase& c = GetParam();
    // Seeds four held entries, including both ends of the table, so a case can show a release byte
    // clearing an entry that was set before it began, e.g. 0xE0 clearing 0x60.
    for (int i = 0; i < 128; ++i) KeyTable[i] = (i == 0x60 || i == 0x61 || i == 0x7F || i == 0x00) ? 1 : 0;
    for (uint8_t b : c.bytes) KeyboardByte(b);
    std::vector<uint8_t> held;
    for (int i = 0; i < 128; ++i) {
        // Entries must stay exactly 0 or 1, so a repeated press must not count upward.
        EXPECT_TRUE(KeyTable[i] == 0 || KeyTable[i] == 1) << i;
        if (KeyTable[i]) held.push_back(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(held, c.held) << c.what;
    for (uint8_t i : c.held) EXPECT_EQ(KeyHeld(i), 1) << i;
}

// Before each case entries 0x00, 0x60, 0x61 and 0x7F are held.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTableRule,
    ::testing::Values(KeyCase{"nothing", {}, {0x00, 0x60, 0x61, 0x7F}},
                      KeyCase{"press Esc", {0x01}, {0x00, 0x01, 0x60, 0x61, 0x7F}},
                      KeyCase{"press and release Esc", {0x01, 0x81}, {0x00, 0x60, 0x61, 0x7F}},
                      KeyCase{"repeats keep it held", {0x01, 0x01, 0x01}, {0x00, 0x01, 0x60, 0x61, 0x7F}},
                      KeyCase{"0xE0 clears 0x60, 0xE1 clears 0x61", {0xE0, 0xE1}, {0x00, 0x7F}},
                      KeyCase{"right Ctrl shares 0x1D", {0xE0, 0x1D}, {0x00, 0x1D, 0x61, 0x7F}},
                      KeyCase{"0x80 clears 0, 0xFF clears 0x7F", {0x80, 0xFF}, {0x60, 0x61}},
                      KeyCase{"0x7F sets the last entry", {0xFF, 0x7F}, {0x00, 0x60, 0x61, 0x7F}},
                      KeyCase{"release of a key never pressed", {0x9C}, {0x00, 0x60, 0x61, 0x7F}}));

struct TickCase {
    const char* what;
    uint8_t minimum;
    std::vector<uint32_t> ticks;  // before each TakeTickStep
    std::vector<uint8_t> steps;
};

class TickStep : public PreparedMachine, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickStep, Steps) {
    const TickCase& c = GetParam();
    script.ticks = c.ticks;
    // Resets the step with the case's minimum before any step is taken; the loop then takes one
    // step per script entry.
    ResetTickStep(c.minimum);
    std::vector<uint8_t> steps;
    for (size_t i = 0; i < c.ticks.size(); ++i) steps.push_back(TakeTickStep());
    EXPECT_EQ(steps, c.steps) << c.what;
}

// The expected steps are (minimum + ticks) mod 256, with nothing carried from earlier steps:
// minimum 1 with 255 ticks gives 256, so 0; with 256 ticks gives 257, so 1; minimum 5 with 251
// ticks gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, TickStep,
                         ::testing::Values(TickCase{"no tick gives the minimum, twice", 1, {0, 0}, {1, 1}},
                                           TickCase{
                                               "255 ticks give 0, 256 give 1", 1, {255, 256, 511, 512}, {0, 1, 0, 1}},
                                           TickCase{"each tick counts once", 1, {3, 0, 7}, {4, 1, 8}},
                                           TickCase{"another minimum", 5, {0, 251, 1}, {5, 0, 6}}));

}  // namespace
