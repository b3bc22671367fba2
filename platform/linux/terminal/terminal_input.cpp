#include "platform/linux/terminal/terminal_input.h"

namespace terminal {

namespace {

// Controls that end any sequence wherever they come: Ctrl+C, and CAN and
// SUB (Ctrl+Z), which cancel a sequence by ECMA-48's own rule.
bool Cancels(unsigned char c) { return c == 0x03 || c == 0x18 || c == 0x1A; }

}  // namespace

void InputParser::ControlSequence(unsigned char final, std::vector<Input>& out) const {
    if (final != 'u' || length_ == 0 || overflow_ || intermediate_) return;
    if (parameters_[0] == '?') {
        out.push_back(Input::KittyKeyboard);
        return;
    }
    // key[:alternates];modifiers[:event][;text]: the first two parts of the
    // first two fields
    uint32_t values[2][2] = {{0, 0}, {0, 0}};
    size_t field = 0, part = 0;
    for (size_t i = 0; i < length_; ++i) {
        const char c = parameters_[i];
        if (c >= '0' && c <= '9') {
            if (field < 2 && part < 2 && values[field][part] < 100000)
                values[field][part] = values[field][part] * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == ':') {
            ++part;
        } else if (c == ';') {
            ++field;
            part = 0;
        } else {
            return;  // a private marker inside: no key
        }
    }
    if (parameters_[0] < '0' || parameters_[0] > '9') return;
    const uint32_t key = values[0][0];
    const uint32_t mods = values[1][0] > 0 ? values[1][0] - 1 : 0;
    const uint32_t event = values[1][1] > 0 ? values[1][1] : 1;  // 1 press, 2 repeat, 3 release
    const bool control = (mods & 4) != 0;
    if (key == 27) {
        if (event == 1) out.push_back(Input::EscPressed);
        if (event == 3) out.push_back(Input::EscReleased);
    } else if (control && event == 1 && (key == 'c' || key == 'C')) {
        out.push_back(Input::Interrupt);
    } else if (control && event == 1 && (key == 'z' || key == 'Z')) {
        out.push_back(Input::Suspend);
    }
}

void InputParser::Byte(unsigned char c, std::vector<Input>& out) {
    // each case either takes the byte (return) or ends the sequence under
    // way and reads the byte afresh (continue)
    for (;;) {
        switch (state_) {
        case State::Ground:
            if (c == 0x03) out.push_back(Input::Interrupt);
            if (c == 0x1A) out.push_back(Input::Suspend);
            if (c == 0x1B) state_ = State::Escape;
            return;
        case State::Escape:
            if (c == 0x1B) {
                // ESC ESC: the first was a key of its own
                out.push_back(Input::EscTapped);
                return;
            }
            if (c == '[' || c == 'O') {
                state_ = c == '[' ? State::Control : State::Shift3;
                length_ = 0;
                overflow_ = intermediate_ = false;
                return;
            }
            if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                state_ = State::String;
                return;
            }
            state_ = State::Ground;
            if (Cancels(c)) continue;
            return;  // Alt with a key
        case State::Control:
        case State::Shift3:
            if (c >= 0x30 && c <= 0x3F && !intermediate_) {
                if (length_ < MaxParameterBytes)
                    parameters_[length_++] = static_cast<char>(c);
                else
                    overflow_ = true;
                return;
            }
            if (c >= 0x20 && c <= 0x2F && state_ == State::Control) {
                intermediate_ = true;
                return;
            }
            if (c >= 0x40 && c <= 0x7E) {
                if (state_ == State::Control) ControlSequence(c, out);
                state_ = State::Ground;
                return;
            }
            state_ = State::Ground;
            continue;
        case State::String:
            if (c == 0x07)
                state_ = State::Ground;
            else if (c == 0x1B)
                state_ = State::StringEscape;
            else if (Cancels(c)) {
                state_ = State::Ground;
                continue;
            }
            return;
        case State::StringEscape:
            if (c == '\\') {
                state_ = State::Ground;
                return;
            }
            // not ST: the ESC ended the string and begins what follows
            state_ = State::Escape;
            continue;
        }
    }
}

void InputParser::Feed(const char* bytes, size_t count, int64_t now, std::vector<Input>& out) {
    // a sequence left waiting longer than the window has ended
    Tick(now, out);
    for (size_t i = 0; i < count; ++i) Byte(static_cast<unsigned char>(bytes[i]), out);
    last_ = state_ == State::Ground ? -1 : now;
}

void InputParser::Tick(int64_t now, std::vector<Input>& out) {
    if (state_ == State::Ground || now - last_ < LoneEscNanoseconds) return;
    // an ESC that nothing followed, also one inside a string, was a key
    if (state_ == State::Escape || state_ == State::StringEscape) out.push_back(Input::EscTapped);
    state_ = State::Ground;
    last_ = -1;
}

int64_t InputParser::Deadline() const { return state_ == State::Ground ? -1 : last_ + LoneEscNanoseconds; }

}  // namespace terminal
