// Reading Esc, Ctrl+C and Ctrl+Z from a terminal's bytes, with and without
// the kitty keyboard protocol, with their arrival times: a table of byte
// streams, each also fed split at every byte boundary of every read.
#include "platform/linux/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::Input;

// Bytes that arrive together in one read, with the time they arrive.
struct Chunk {
    std::string bytes;
    int64_t ms;  // arrival time
};

// One byte stream, the time of the parser's last tick, and the inputs it must report, in order; an
// empty list means the stream reports nothing at all.
struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    int64_t endMs;  // the parser is ticked at this time last
    std::vector<Input> inputs;
};

// Nanoseconds in a millisecond. The table gives times in milliseconds, while the parser takes
// nanoseconds, so a chunk at 5 ms is fed at 5,000,000.
constexpr int64_t Ms = 1000000;

// Ticks before each read, so a pending ESC whose window ran out before the next bytes arrived is
// decided first. For example, with ESC at 0 ms and "[A" at 40 ms, the tick at 40 ms reports
// EscTapped before "[A" is fed, so no arrow key is formed.
std::vector<Input> Parse(const std::vector<Chunk>& chunks, int64_t endMs) {
    terminal::InputParser parser;
    std::vector<Input> inputs;
    for (const Chunk& chunk : chunks) {
        parser.Tick(chunk.ms * Ms, inputs);
        // Every byte of one chunk shares that chunk's arrival time.
        parser.Feed(chunk.bytes.data(), chunk.bytes.size(), chunk.ms * Ms, inputs);
    }
    // The last tick settles whatever is still pending at endMs. A lone ESC is reported at 31 ms
    // but not yet at 29 ms.
    parser.Tick(endMs * Ms, inputs);
    return inputs;
}

// A one-byte string, so that cases can join it with other bytes using +.
const std::string Esc = "\x1b";
// One mebibyte of the digit '1', enough to overflow any bounded buffer in the parser. The cases
// that use it expect a later Esc still to be reported.
const std::string Big(1 << 20, '1');

// Built once and shared by both table tests, so that each runs exactly the same streams.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a lone ESC after 30 ms", {{Esc, 0}}, 31, {Input::EscTapped}},
        {"a lone ESC still within 30 ms", {{Esc, 0}}, 29, {}},
        {"an arrow key in one read", {{"\x1b[A", 0}}, 100, {}},
        {"an arrow key in application mode", {{"\x1bOA", 0}}, 100, {}},
        {"an arrow key split across reads", {{Esc, 0}, {"[A", 5}}, 100, {}},
        {"a function key", {{"\x1b[15~", 0}}, 100, {}},
        {"a function key with modifiers in application mode", {{"\x1bO1;5P", 0}}, 100, {}},
        {"Alt with a letter",
         {{"\x1b"
           "a",
           0}},
         100,
         {}},
        {"ESC followed after the window is a key of its own", {{Esc, 0}, {"[A", 40}}, 100, {Input::EscTapped}},
        {"two lone ESCs", {{Esc, 0}, {Esc, 50}}, 100, {Input::EscTapped, Input::EscTapped}},
        {"text typed with an arrow", {{"ab\x1b[Dc", 0}}, 100, {}},
        {"a terminal's device attributes reply", {{"\x1b[?62;22c", 0}}, 100, {}},
        {"an OSC reply ended by ST", {{"\x1b]11;rgb:0/0/0\x1b\\", 0}}, 100, {}},
        {"an OSC reply ended by BEL", {{"\x1b]11;rgb:0/0/0\a", 0}}, 100, {}},
        {"a DCS reply", {{"\x1bP1$r0m\x1b\\", 0}}, 100, {}},
        {"Ctrl+C", {{"\x03", 0}}, 100, {Input::Interrupt}},
        {"Ctrl+Z", {{"\x1a", 0}}, 100, {Input::Suspend}},
        // an unfinished sequence never holds back what follows
        {"two ESCs in one read", {{Esc + Esc, 0}}, 100, {Input::EscTapped, Input::EscTapped}},
        {"Alt+[ then Esc", {{"\x1b[", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+[ and Esc in one read", {{"\x1b[\x1b", 0}}, 100, {Input::EscTapped}},
        {"Alt+] then Esc", {{"\x1b]", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+] and Esc in one read", {{"\x1b]\x1b", 0}}, 100, {Input::EscTapped}},
        {"Alt+Shift+P then Esc", {{"\x1bP", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+_ then Esc", {{"\x1b_", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+^ then Esc", {{"\x1b^", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+Shift+O then Esc", {{"\x1bO", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"Alt+Shift+O and Esc in one read", {{"\x1bO\x1b", 0}}, 100, {Input::EscTapped}},
        {"a cut-off CSI then Esc", {{"\x1b[1;", 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"a cut-off CSI then an arrow", {{"\x1b[1;", 0}, {"\x1b[A", 200}}, 300, {}},
        {"a cut-off CSI never times out as Esc", {{"\x1b[27", 0}}, 300, {}},
        {"Ctrl+C inside a CSI", {{"\x1b[1\x03", 0}}, 100, {Input::Interrupt}},
        {"Ctrl+C inside an OSC", {{"\x1b]11;\x03", 0}}, 100, {Input::Interrupt}},
        {"Alt+Ctrl+C", {{"\x1b\x03", 0}}, 100, {Input::Interrupt}},
        {"an ESC inside an OSC starts a new sequence", {{"\x1b]0;x\x1b[A", 0}}, 100, {}},
        {"a parameter after an intermediate ends the CSI", {{"\x1b[ 1\x1b", 0}}, 100, {Input::EscTapped}},
        {"a byte above 0x7E ends the CSI", {{"\x1b[1\xc3\xa9\x1b", 0}}, 100, {Input::EscTapped}},
        // oversize and unterminated: bounded, and Esc still counts after them
        {"Alt+[ then 1 MiB of digits then Esc", {{"\x1b[" + Big, 0}, {Esc, 5}}, 100, {Input::EscTapped}},
        {"Alt+[ then 1 MiB of digits, u, then Esc", {{"\x1b[" + Big + "u", 0}, {Esc, 50}}, 100, {Input::EscTapped}},
        {"an unterminated OSC of 1 MiB then Esc later", {{"\x1b]" + Big, 0}, {Esc, 200}}, 300, {Input::EscTapped}},
        {"a kitty Esc with an oversize parameter", {{"\x1b[27;" + Big + "u", 0}}, 100, {}},
        // the kitty keyboard protocol
        {"kitty: the answer to the query", {{"\x1b[?11u", 0}}, 100, {Input::KittyKeyboard}},
        {"kitty: Esc pressed and released",
         {{"\x1b[27u", 0}, {"\x1b[27;1:3u", 300}},
         400,
         {Input::EscPressed, Input::EscReleased}},
        {"kitty: Esc pressed and released in one read",
         {{"\x1b[27u\x1b[27;1:3u", 0}},
         100,
         {Input::EscPressed, Input::EscReleased}},
        {"kitty: Esc repeats are no new presses",
         {{"\x1b[27;1:1u\x1b[27;1:2u\x1b[27;1:2u", 0}},
         100,
         {Input::EscPressed}},
        {"kitty: Esc with a lock modifier", {{"\x1b[27;65u", 0}}, 100, {Input::EscPressed}},
        {"kitty: Esc with its text field", {{"\x1b[27;1;27u", 0}}, 100, {Input::EscPressed}},
        {"kitty: Ctrl+C", {{"\x1b[99;5u", 0}}, 100, {Input::Interrupt}},
        {"kitty: Ctrl+C released is nothing new", {{"\x1b[99;5:3u", 0}}, 100, {}},
        {"kitty: Ctrl+Z", {{"\x1b[122;5u", 0}}, 100, {Input::Suspend}},
        {"kitty: plain c and z", {{"\x1b[99u\x1b[122u", 0}}, 100, {}},
        {"kitty: an arrow with event types", {{"\x1b[1;1:3A", 0}}, 100, {}},
        {"kitty: Enter", {{"\x1b[13u", 0}}, 100, {}},
        {"kitty: a key with alternates", {{"\x1b[99:67;5u", 0}}, 100, {Input::Interrupt}},
        {"kitty: Esc key code with an intermediate is not Esc", {{"\x1b[27 u", 0}}, 100, {}},
    };
    return cases;
}

// Runs each case as written, one read per chunk.
TEST(InputParser, EscOnlyCountsAsItselfAndNeverAsPartOfASequence) {
    for (const Case& c : Cases()) EXPECT_EQ(Parse(c.chunks, c.endMs), c.inputs) << c.name;
}

// However a read is cut (1 ms apart, well within the lone-Esc window), the
// keys are the same.
TEST(InputParser, EveryCaseSplitAtEveryByteBoundaryGivesTheSameKeys) {
    // Each chunk of each case is cut in turn, and only one cut is made per run.
    for (const Case& c : Cases())
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            const std::string& bytes = c.chunks[k].bytes;
            // the long ones: cut near their ends and in the middle
            std::vector<size_t> cuts;
            // Short chunks are cut at every inner boundary. A chunk of 64 bytes or more is cut
            // only after bytes 1 to 7, in its last seven places and at its middle, so a 1 MiB
            // chunk takes about fifteen runs rather than a million.
            for (size_t at = 1; at < bytes.size(); ++at)
                if (bytes.size() < 64 || at < 8 || at + 8 > bytes.size() || at == bytes.size() / 2) cuts.push_back(at);
            for (size_t at : cuts) {
                // Replaces chunk k with its head and places the tail right after it. For example,
                // cutting "[A" (arriving at 5 ms) after byte 1 gives ESC at 0 ms, "[" at 5 ms and
                // "A" at 6 ms.
                std::vector<Chunk> chunks = c.chunks;
                chunks[k].bytes = bytes.substr(0, at);
                chunks.insert(chunks.begin() + static_cast<ptrdiff_t>(k) + 1,
                              Chunk{bytes.substr(at), c.chunks[k].ms + 1});
                EXPECT_EQ(Parse(chunks, c.endMs), c.inputs) << c.name << ", cut after byte " << at;
            }
        }
}

// Deadline is -1 when nothing is pending. Otherwise it is LoneEscNanoseconds after the latest byte
// of the unfinished sequence, so every new byte pushes it back: 1000 + window after the ESC, then
// 2000 + window after "[1".
TEST(InputParser, TheDeadlineIsWhenAnUnfinishedSequenceDecides) {
    terminal::InputParser parser;
    std::vector<Input> inputs;
    EXPECT_EQ(parser.Deadline(), -1);
    parser.Feed("\x1b", 1, 1000, inputs);
    EXPECT_EQ(parser.Deadline(), 1000 + terminal::LoneEscNanoseconds);
    // a sequence under way waits as long again from its latest byte
    parser.Feed("[1", 2, 2000, inputs);
    EXPECT_EQ(parser.Deadline(), 2000 + terminal::LoneEscNanoseconds);
    // The final byte completes the CSI, so nothing is pending and the deadline goes back to -1.
    parser.Feed("A", 1, 3000, inputs);
    EXPECT_EQ(parser.Deadline(), -1);
    // A finished arrow key is no input of its own, so nothing is reported.
    EXPECT_TRUE(inputs.empty());
}

}  // namespace
