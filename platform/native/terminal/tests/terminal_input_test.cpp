// Reading Esc, Ctrl+C and Ctrl+Z from a terminal's bytes, with and without
// the kitty keyboard protocol, with their arrival times.
#include "platform/native/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::Input;

// One read's bytes and the time it arrives, in milliseconds; the loop multiplies by 1000000 to
// give the parser nanoseconds.
struct Chunk {
    std::string bytes;
    int64_t ms;  // arrival time
};

// A named scenario: the chunks are fed in order, the parser gets a last tick at endMs, and the
// inputs must match exactly and in order, with an empty list meaning nothing is recognised.
struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    int64_t endMs;  // the parser is ticked at this time last
    std::vector<Input> inputs;
};

// A byte after ESC within the window makes the ESC part of a sequence, so it reports nothing; a
// window that ends with no byte after it makes the ESC a tap of its own.
TEST(InputParser, EscOnlyCountsAsItselfAndNeverAsPartOfASequence) {
    const std::vector<Case> cases = {
        {"a lone ESC after 30 ms", {{"\x1b", 0}}, 31, {Input::EscTapped}},
        {"a lone ESC still within 30 ms", {{"\x1b", 0}}, 29, {}},
        {"an arrow key in one read", {{"\x1b[A", 0}}, 100, {}},
        {"an arrow key in application mode", {{"\x1bOA", 0}}, 100, {}},
        {"an arrow key split across reads", {{"\x1b", 0}, {"[A", 5}}, 100, {}},
        {"a function key", {{"\x1b[15~", 0}}, 100, {}},
        {"Alt with a letter", {{"\x1b" "a", 0}}, 100, {}},
        {"ESC followed after the window is a key of its own", {{"\x1b", 0}, {"[A", 40}}, 100, {Input::EscTapped}},
        {"two lone ESCs", {{"\x1b", 0}, {"\x1b", 50}}, 100, {Input::EscTapped, Input::EscTapped}},
        {"text typed with an arrow", {{"ab\x1b[Dc", 0}}, 100, {}},
        {"a terminal's device attributes reply", {{"\x1b[?62;22c", 0}}, 100, {}},
        {"an OSC reply ended by ST", {{"\x1b]11;rgb:0/0/0\x1b\\", 0}}, 100, {}},
        {"Ctrl+C", {{"\x03", 0}}, 100, {Input::Interrupt}},
        {"Ctrl+Z", {{"\x1a", 0}}, 100, {Input::Suspend}},
        // the kitty keyboard protocol
        {"kitty: the answer to the query", {{"\x1b[?11u", 0}}, 100, {Input::KittyKeyboard}},
        {"kitty: Esc pressed and released", {{"\x1b[27u", 0}, {"\x1b[27;1:3u", 300}}, 400,
         {Input::EscPressed, Input::EscReleased}},
        {"kitty: Esc repeats are no new presses", {{"\x1b[27;1:1u\x1b[27;1:2u\x1b[27;1:2u", 0}}, 100, {Input::EscPressed}},
        {"kitty: Esc with a lock modifier", {{"\x1b[27;65u", 0}}, 100, {Input::EscPressed}},
        {"kitty: Ctrl+C", {{"\x1b[99;5u", 0}}, 100, {Input::Interrupt}},
        {"kitty: Ctrl+C released is nothing new", {{"\x1b[99;5:3u", 0}}, 100, {}},
        {"kitty: Ctrl+Z", {{"\x1b[122;5u", 0}}, 100, {Input::Suspend}},
        {"kitty: plain c and z", {{"\x1b[99u\x1b[122u", 0}}, 100, {}},
        {"kitty: an arrow with event types", {{"\x1b[1;1:3A", 0}}, 100, {}},
        {"kitty: Enter", {{"\x1b[13u", 0}}, 100, {}},
    };
    // A fresh parser for each case, so no pending ESC or protocol state carries over from the case
    // before.
    for (const Case& c : cases) {
        terminal::InputParser parser;
        std::vector<Input> inputs;
        for (const Chunk& chunk : c.chunks) {
            // Ticking before each Feed decides an ESC whose window ran out before this chunk
            // arrived. In "ESC followed after the window", the ESC from 0 ms is reported at the
            // tick at 40 ms, so "[A" no longer joins it.
            parser.Tick(chunk.ms * 1000000, inputs);
            parser.Feed(chunk.bytes.data(), chunk.bytes.size(), chunk.ms * 1000000, inputs);
        }
        // The last tick decides an ESC still pending: an ESC from 0 ms is reported at a tick at 31
        // ms but not yet at 29 ms.
        parser.Tick(c.endMs * 1000000, inputs);
        EXPECT_EQ(inputs, c.inputs) << c.name;
    }
}

// With nothing pending there is no deadline (-1). An ESC fed at 1000 ns sets the deadline to 1000
// + LoneEscNanoseconds; a following '[' makes it part of a sequence, which clears the deadline and
// reports nothing.
TEST(InputParser, TheDeadlineIsWhenAPendingEscDecides) {
    terminal::InputParser parser;
    std::vector<Input> inputs;
    EXPECT_EQ(parser.Deadline(), -1);
    parser.Feed("\x1b", 1, 1000, inputs);
    EXPECT_EQ(parser.Deadline(), 1000 + terminal::LoneEscNanoseconds);
    parser.Feed("[", 1, 2000, inputs);
    EXPECT_EQ(parser.Deadline(), -1);
    EXPECT_TRUE(inputs.empty());
}

}  // namespace
