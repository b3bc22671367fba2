/*
 * Turns terminal bytes into show inputs. Feed appends bytes to a pending buffer and Parse consumes
 * whole items from its front, leaving an unfinished escape sequence for the next Feed. A trailing
 * lone ESC gets an arrival time; Tick, or the next Feed, turns it into EscTapped once
 * LoneEscNanoseconds pass with nothing after it, and Deadline tells the caller when that check is
 * due. Of the sequences, only CSI sequences ending in u produce inputs; all others are consumed
 * and dropped.
 */
#include "platform/native/terminal/terminal_input.h"

#include <stdlib.h>

namespace terminal {

namespace {

// "a:b:c" -> a, b (missing parts 0).
void SplitColon(const std::string& field, int values[2]) {
    // A missing or empty part reads as 0: "27" gives 27, 0 and "5:3" gives 5, 3.
    values[0] = values[1] = 0;
    size_t colon = field.find(':');
    values[0] = atoi(field.substr(0, colon).c_str());
    if (colon != std::string::npos) values[1] = atoi(field.substr(colon + 1).c_str());
}

}  // namespace

void InputParser::ControlSequence(const std::string& body, std::vector<Input>& out) {
    // body: parameters and intermediates, then the final byte
    const char final = body.back();
    // body runs from after the "[" through the final byte, so it is never empty.
    const std::string parameters = body.substr(0, body.size() - 1);
    if (final != 'u' || parameters.empty()) return;
    // A "?" first marks the terminal's reply to the protocol's query.
    if (parameters[0] == '?') {
        out.push_back(Input::KittyKeyboard);
        return;
    }
    // Other private markers are ignored.
    if (parameters[0] < '0' || parameters[0] > '9') return;
    // key[:alternates];modifiers[:event][;text]
    const size_t semicolon = parameters.find(';');
    int key[2], modifiers[2];
    SplitColon(parameters.substr(0, semicolon), key);
    if (semicolon != std::string::npos) {
        const std::string rest = parameters.substr(semicolon + 1);
        SplitColon(rest.substr(0, rest.find(';')), modifiers);
    } else {
        modifiers[0] = modifiers[1] = 0;
    }
    // Modifiers come encoded plus one: "27;5" gives mods 4, the control bit; a missing field means
    // none and a press.
    const int mods = modifiers[0] > 0 ? modifiers[0] - 1 : 0;
    const int event = modifiers[1] > 0 ? modifiers[1] : 1;  // 1 press, 2 repeat, 3 release
    const bool control = (mods & 4) != 0;
    // Key 27 is Esc; a repeat (event 2) adds nothing, since Esc stays held.
    if (key[0] == 27) {
        if (event == 1) out.push_back(Input::EscPressed);
        if (event == 3) out.push_back(Input::EscReleased);
    } else if (control && event == 1 && (key[0] == 'c' || key[0] == 'C')) {
        out.push_back(Input::Interrupt);
    } else if (control && event == 1 && (key[0] == 'z' || key[0] == 'Z')) {
        out.push_back(Input::Suspend);
    }
}

void InputParser::Parse(int64_t now, std::vector<Input>& out) {
    size_t i = 0;
    const size_t n = pending_.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(pending_[i]);
        // Ctrl+C and Ctrl+Z may also come as raw bytes, outside any sequence.
        if (c == 0x03) {
            out.push_back(Input::Interrupt);
            ++i;
            continue;
        }
        if (c == 0x1A) {
            out.push_back(Input::Suspend);
            ++i;
            continue;
        }
        // Every other byte outside a sequence is dropped.
        if (c != 0x1B) {
            ++i;
            continue;
        }
        if (i + 1 == n) {
            // a trailing ESC: a key of its own or the start of a sequence
            if (escTime_ < 0) escTime_ = now;
            break;
        }
        const char kind = pending_[i + 1];
        if (kind == '[') {
            size_t j = i + 2;
            while (j < n && !(pending_[j] >= 0x40 && pending_[j] <= 0x7E)) ++j;
            // No final byte yet: the loop stops here and the sequence stays pending from its ESC.
            if (j == n) break;  // the rest is still to come
            // For "\x1b[27u" at i 0, the final is at j 4 and the body is "27u".
            ControlSequence(pending_.substr(i + 2, j - i - 1), out);
            i = j + 1;
        } else if (kind == 'O') {
            // ESC O and one more byte: three bytes, waited for until all are here.
            if (i + 2 >= n) break;
            i += 3;
        } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
            // a string ended by BEL or ST
            size_t j = i + 2;
            bool ended = false;
            for (; j < n; ++j) {
                if (pending_[j] == '\a') {
                    ended = true;
                    ++j;
                    break;
                }
                if (pending_[j] == 0x1B && j + 1 < n && pending_[j + 1] == '\\') {
                    ended = true;
                    j += 2;
                    break;
                }
            }
            // An unended string waits, whole, for more bytes.
            if (!ended) break;
            i = j;
        } else {
            i += 2;  // Alt with a key
        }
        // An ESC with a follow-up was never a key of its own, so its time is dropped.
        escTime_ = -1;
    }
    // Only consumed bytes leave the buffer.
    pending_.erase(0, i);
    // The ESC's time survives only while exactly one lone ESC remains.
    if (!(pending_.size() == 1 && pending_[0] == 0x1B)) escTime_ = -1;
}

void InputParser::Feed(const char* bytes, size_t count, int64_t now, std::vector<Input>& out) {
    // an ESC left waiting longer than the window was a key of its own
    Tick(now, out);
    pending_.append(bytes, count);
    Parse(now, out);
}

void InputParser::Tick(int64_t now, std::vector<Input>& out) {
    if (escTime_ < 0 || now - escTime_ < LoneEscNanoseconds) return;
    // If more bytes joined the ESC, the timer is simply dropped.
    if (pending_.size() == 1 && pending_[0] == 0x1B) {
        out.push_back(Input::EscTapped);
        pending_.clear();
    }
    escTime_ = -1;
}

// Nanoseconds on the caller's clock, 30 ms after the lone ESC arrived.
int64_t InputParser::Deadline() const { return escTime_ < 0 ? -1 : escTime_ + LoneEscNanoseconds; }

}  // namespace terminal
