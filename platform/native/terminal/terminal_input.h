// What the show reads from a terminal: Esc held or released, Ctrl+C (ends
// the show as Esc does), Ctrl+Z (suspend), and whether the terminal speaks
// the kitty keyboard protocol.
//
// With the protocol, Esc comes as CSI 27 u with its press, repeat and
// release events, so holding and releasing it is real. Without it, a lone
// ESC byte (nothing follows within LoneEscNanoseconds) is a press of Esc;
// an ESC that starts an escape sequence (an arrow key, a function key, Alt
// with a key, a terminal's reply) never counts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace terminal {

enum class Input : uint8_t {
    EscPressed,    // with the protocol: Esc went down
    EscReleased,   // with the protocol: Esc came up
    EscTapped,     // without it: a lone ESC byte, held until the show has seen it
    Interrupt,     // Ctrl+C
    Suspend,       // Ctrl+Z
    KittyKeyboard, // the terminal answered the protocol's query
};

constexpr int64_t LoneEscNanoseconds = 30000000;

class InputParser {
public:
    // Bytes that arrived at now (nanoseconds, any monotonic origin).
    void Feed(const char* bytes, size_t count, int64_t now, std::vector<Input>& out);
    // Time passes: a pending ESC with no follow-up for LoneEscNanoseconds
    // becomes EscTapped.
    void Tick(int64_t now, std::vector<Input>& out);
    // When Tick has something to decide, or -1.
    int64_t Deadline() const;

private:
    void Parse(int64_t now, std::vector<Input>& out);
    void ControlSequence(const std::string& body, std::vector<Input>& out);

    std::string pending_;
    int64_t escTime_ = -1;  // arrival of a trailing lone ESC byte
};

}  // namespace terminal
