// What the show reads from a terminal: Esc held or released, Ctrl+C (ends
// the show as Esc does), Ctrl+Z (suspend), and whether the terminal speaks
// the kitty keyboard protocol.
//
// With the protocol, Esc comes as CSI 27 u with its press, repeat and
// release events, so holding and releasing it is real. Without it, a lone
// ESC byte is a press of Esc: one that nothing follows within
// LoneEscNanoseconds, or that another ESC follows. An ESC that starts an
// escape sequence (an arrow key, a function key, Alt with a key, a
// terminal's reply) never counts.
//
// The bytes are read one at a time, each once, through the grammar of
// ECMA-48: a byte that does not belong to the sequence under way (an ESC, a
// control, a byte above 0x7E) ends that sequence and is read afresh, and a
// sequence with no new byte for LoneEscNanoseconds is dropped. Only a
// control sequence's parameters are kept, at most MaxParameterBytes of
// them; a longer one is read to its end and ignored.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace terminal {

enum class Input : uint8_t {
    EscPressed,     // with the protocol: Esc went down
    EscReleased,    // with the protocol: Esc came up
    EscTapped,      // without it: a lone ESC byte, held until the show has seen it
    Interrupt,      // Ctrl+C
    Suspend,        // Ctrl+Z
    KittyKeyboard,  // the terminal answered the protocol's query
};

constexpr int64_t LoneEscNanoseconds = 30000000;

class InputParser {
public:
    static constexpr size_t MaxParameterBytes = 32;

    // Bytes that arrived at now (nanoseconds, any monotonic origin).
    void Feed(const char* bytes, size_t count, int64_t now, std::vector<Input>& out);
    // Time passes: an ESC with no follow-up for LoneEscNanoseconds becomes
    // EscTapped; any other unfinished sequence is dropped.
    void Tick(int64_t now, std::vector<Input>& out);
    // When Tick has something to decide, or -1.
    int64_t Deadline() const;

private:
    enum class State : uint8_t {
        Ground,
        Escape,        // after ESC
        Control,       // CSI: ESC [ parameters intermediates final
        Shift3,        // SS3: ESC O parameters final
        String,        // OSC, DCS, SOS, PM, APC: up to BEL or ST
        StringEscape,  // an ESC inside a string: ST, or the start of something new
    };

    void Byte(unsigned char c, std::vector<Input>& out);
    void ControlSequence(unsigned char final, std::vector<Input>& out) const;

    State state_ = State::Ground;
    int64_t last_ = -1;  // arrival of the latest byte of an unfinished sequence
    char parameters_[MaxParameterBytes] = {};
    size_t length_ = 0;
    bool overflow_ = false;      // more parameter bytes than kept
    bool intermediate_ = false;  // an intermediate byte came
};

}  // namespace terminal
