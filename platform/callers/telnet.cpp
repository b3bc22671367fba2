/*
 * Splits a caller's byte stream into typed text and telnet commands with a byte-at-a-time state
 * machine, and writes any replies to a separate outgoing string. Receive hands each byte to Byte,
 * whose state survives between calls, so a command split across reads is still recognized. Verbs
 * go to Verb, which keeps each option's state for both sides and replies only through Say, where
 * replies are counted and capped. Finished subnegotiations go to Subnegotiation, which records the
 * window size and terminal names and may ask for the next type through AskType. In server mode
 * Open sets the pending flags that keep the client's agreement to its offers from being answered,
 * so it goes before the first Receive.
 */
#include "platform/callers/telnet.h"

namespace callers {

using namespace telnet;

// The length check comes before each byte, so the cap counts kept characters, not input bytes; for
// example "an\x1b[2Jsi-bbs" becomes "AN2JSI-BBS", because Esc and '[' are dropped.
std::string CleanTerminalName(const std::string& raw) {
    std::string name;
    for (char c : raw) {
        if (name.size() >= TelnetFilter::MaxNameLength) break;
        // Only ASCII letters are upper-cased; bytes of 0x80 and above fail every range test below
        // and are dropped.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == '_';
        if (kept) name += c;
    }
    return name;
}

// Passive mode never asks, so both lists count as complete from the start; a NAWS report the
// client volunteers is still read by Subnegotiation.
TelnetFilter::TelnetFilter(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Passive) {
        namesDone_ = true;
        sizeDone_ = true;
    }
}

// Options this side agrees to perform when the client sends DO; any other option gets WONT.
bool TelnetFilter::WantUs(uint8_t option) { return option == Echo || option == Sga || option == Binary; }

// Options accepted from the client on WILL; any other option gets DONT.
bool TelnetFilter::WantHim(uint8_t option) {
    return option == Naws || option == Ttype || option == Binary || option == Sga;
}

// Every negotiation reply passes through here, so MaxAnswers caps the replies for one option over
// the whole call, across both verbs and both sides; past the cap the reply is dropped, but the
// state change the caller already made stands. For example, 1000 WILL 99 produce only 8 DONT 99
// replies, 24 bytes.
void TelnetFilter::Say(uint8_t verb, uint8_t option, std::string& wire) {
    Option& o = options_[option];
    if (o.answers >= MaxAnswers) return;
    ++o.answers;
    wire += static_cast<char>(Iac);
    wire += static_cast<char>(verb);
    wire += static_cast<char>(option);
}

// The pending flags are set before Say, so the client's matching DO or WILL is later taken as
// agreement and is not answered again.
void TelnetFilter::Open(std::string& wire) {
    if (mode_ != Mode::Server) return;
    for (uint8_t option : {Echo, Sga, Binary}) {
        options_[option].askedUs = true;
        Say(Will, option, wire);
    }
    for (uint8_t option : {Binary, Naws, Ttype}) {
        options_[option].askedHim = true;
        Say(Do, option, wire);
    }
}

void TelnetFilter::AskType(std::string& wire) {
    // a client that turns TTYPE off and on again is asked no more often
    if (namesDone_ || typeQuestions_ > MaxNames) return;
    // The check above uses >, so at most MaxNames + 1 SEND questions are written over the whole
    // call.
    ++typeQuestions_;
    const uint8_t ask[] = {Iac, Sb, Ttype, TtypeSend, Iac, Se};
    wire.append(reinterpret_cast<const char*>(ask), sizeof ask);
}

// us and him hold the state in force; askedUs and askedHim mark a request of ours that is still
// unanswered. A verb that would not change the state only clears the pending flag and sends
// nothing, which keeps the two sides from answering each other forever.
void TelnetFilter::Verb(uint8_t verb, uint8_t option, std::string& wire) {
    heard_ = true;
    if (mode_ == Mode::Passive) return;
    Option& o = options_[option];
    switch (verb) {
    case Will:
        if (o.him) {
            o.askedHim = false;
            return;
        }
        if (WantHim(option)) {
            o.him = true;
            // No DO when this WILL answers our own DO from Open; the first type question goes out
            // at once either way.
            if (!o.askedHim) Say(Do, option, wire);
            o.askedHim = false;
            if (option == Ttype) AskType(wire);
        } else {
            Say(Dont, option, wire);
        }
        return;
    case Wont:
        if (o.him) {
            o.him = false;
            if (!o.askedHim) Say(Dont, option, wire);
        }
        o.askedHim = false;
        // WONT ends the type or size list even when the option was never on, so a refusal of
        // Open's questions finishes them without any reply.
        if (option == Ttype) namesDone_ = true;
        if (option == Naws) sizeDone_ = true;
        return;
    case Do:
        if (o.us) {
            o.askedUs = false;
            return;
        }
        if (WantUs(option)) {
            o.us = true;
            if (!o.askedUs) Say(Will, option, wire);
            o.askedUs = false;
        } else {
            Say(Wont, option, wire);
        }
        return;
    case Dont:
        if (o.us) {
            o.us = false;
            if (!o.askedUs) Say(Wont, option, wire);
        }
        o.askedUs = false;
        return;
    default: return;
    }
}

void TelnetFilter::Subnegotiation(std::string& wire) {
    heard_ = true;
    // sub_ holds the option byte and then the payload, with IAC IAC already reduced to one 255.
    if (sub_.empty()) return;
    const uint8_t option = static_cast<uint8_t>(sub_[0]);
    // NAWS needs exactly five bytes: width and height, high byte first, each clamped to MaxSide.
    // For example 31 0 80 0 25 gives 80 by 25, and 255 255 gives 65535, clamped to 4096.
    if (option == Naws && sub_.size() == 5) {
        const auto byte = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(sub_[i])); };
        const int width = byte(1) << 8 | byte(2), height = byte(3) << 8 | byte(4);
        columns_ = width > MaxSide ? MaxSide : width;
        rows_ = height > MaxSide ? MaxSide : height;
        ++sizeReports_;
        sizeDone_ = true;
    } else if (option == Ttype && sub_.size() >= 2 && sub_[1] == static_cast<char>(TtypeIs) && !namesDone_) {
        const std::string name = CleanTerminalName(sub_.substr(2));
        // A name that cleans to empty counts as a repeat, so it ends the list.
        bool repeated = name.empty();
        for (const std::string& known : names_) repeated = repeated || known == name;
        if (!repeated) names_.push_back(name);
        // The walk stops on a repeated name or once MaxNames names are kept; otherwise the next
        // name is asked for.
        if (repeated || names_.size() >= MaxNames || mode_ == Mode::Passive)
            namesDone_ = true;
        else
            AskType(wire);
    }
}

void TelnetFilter::Byte(uint8_t c, std::string& typed, std::string& wire) {
    switch (state_) {
    case State::Cr:
        state_ = State::Data;
        // Any other byte after a CR is handled as ordinary data by the case below.
        if (c == 0 || c == '\n') return;  // CR NUL and CR LF: the CR was Enter
        [[fallthrough]];
    case State::Data:
        if (c == Iac) {
            state_ = State::Iac;
        } else {
            typed += static_cast<char>(c);
            if (c == '\r') state_ = State::Cr;
        }
        return;
    case State::Iac:
        if (c == Iac) {
            typed += static_cast<char>(c);
            state_ = State::Data;
        } else if (c == Will || c == Wont || c == Do || c == Dont) {
            verb_ = c;
            state_ = State::Verb;
        } else if (c == Sb) {
            sub_.clear();
            subOverflow_ = false;
            state_ = State::Sub;
        } else {
            // a command of its own (NOP, AYT, BRK, a stray SE...): skipped
            heard_ = true;
            state_ = State::Data;
        }
        return;
    case State::Verb:
        // In this state the byte is the option that the stored verb applies to.
        Verb(verb_, c, wire);
        state_ = State::Data;
        return;
    case State::Sub:
        if (c == Iac) {
            state_ = State::SubIac;
        } else if (sub_.size() < MaxSubnegotiation) {
            sub_ += static_cast<char>(c);
        } else {
            // Bytes past MaxSubnegotiation are discarded, so sub_ stays bounded whatever length
            // the client sends.
            subOverflow_ = true;
        }
        return;
    case State::SubIac:
        if (c == Iac) {
            if (sub_.size() < MaxSubnegotiation)
                sub_ += static_cast<char>(c);
            else
                subOverflow_ = true;
            state_ = State::Sub;
        } else if (c == Se) {
            // An overflowed subnegotiation is dropped whole, even when its kept prefix would have
            // parsed.
            if (!subOverflow_) Subnegotiation(wire);
            sub_.clear();
            state_ = State::Data;
        } else {
            // IAC and anything but SE or IAC inside a subnegotiation: it
            // was cut short; the command that follows is read afresh
            sub_.clear();
            state_ = State::Iac;
            // The recursion goes one level deep: in the Iac state Byte never calls itself. For
            // example, IAC SB 99 1 IAC WILL 77 handles WILL 77 as a verb.
            Byte(c, typed, wire);
        }
        return;
    }
}

void TelnetFilter::Receive(const char* bytes, size_t count, std::string& typed, std::string& wire) {
    for (size_t i = 0; i < count; ++i) Byte(static_cast<uint8_t>(bytes[i]), typed, wire);
}

void TelnetFilter::Send(const char* bytes, size_t count, std::string& wire) const {
    // Passive mode never adds NUL; a server adds it only until the client's DO BINARY has turned
    // us on.
    const bool ascii = mode_ == Mode::Server && !options_[Binary].us;
    for (size_t i = 0; i < count; ++i) {
        wire += bytes[i];
        if (static_cast<uint8_t>(bytes[i]) == Iac) wire += bytes[i];
        if (ascii && bytes[i] == '\r' && (i + 1 == count || bytes[i + 1] != '\n')) wire += '\0';
    }
}

}  // namespace callers
