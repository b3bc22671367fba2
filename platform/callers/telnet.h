// The telnet protocol between a caller and the show: a filter that takes
// the caller's bytes apart into what was typed and what was negotiated,
// and wraps what the show writes so that no byte of it reads as a command.
//
// As a server (quavers --telnet) it offers, at once: to echo and to
// suppress go-ahead (character mode: every key arrives when it is
// pressed), binary both ways, and asks for the window's size (NAWS, then
// every change of it) and the terminal's type (TTYPE, asked again until a
// name repeats, which walks the client's whole list). Each side of an
// option moves between off and on as RFC 1143 has it: a request that would
// change nothing is never answered, so no two parties loop; answers to one
// option are capped, so a caller who floods requests gets no flood back.
//
// Passive (a door on a stream the board already negotiated) it never
// negotiates or answers: it only skips the commands and reads the size and
// type if the client sends them.
//
// Everything the caller sends is hostile: a subnegotiation longer than
// MaxSubnegotiation is dropped whole, sizes are clamped to MaxSide, names
// keep only letters, digits and - + . _ (MaxNameLength of them), and at
// most MaxNames are asked for. The filter holds a few hundred bytes
// whatever comes. Portable C++: no I/O, the caller's bytes come in and the
// bytes to send go out through strings. It is written here rather than
// taken from a telnet library because the Windows door uses the same
// filter, and no such library is packaged for the Windows build.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace callers {

namespace telnet {
constexpr uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr uint8_t Binary = 0, Echo = 1, Sga = 3, Ttype = 24, Naws = 31;
constexpr uint8_t TtypeIs = 0, TtypeSend = 1;
}  // namespace telnet

class TelnetFilter {
public:
    static constexpr size_t MaxSubnegotiation = 256;
    static constexpr size_t MaxNameLength = 40;
    static constexpr size_t MaxNames = 8;
    static constexpr int MaxSide = 4096;
    // Answers a party gets to one option, over the whole call.
    static constexpr int MaxAnswers = 8;

    enum class Mode : uint8_t { Server, Passive };
    explicit TelnetFilter(Mode mode);

    // Server: the opening offers and questions, appended to wire.
    void Open(std::string& wire);

    // The caller's bytes: what was typed is appended to typed (CR NUL and
    // CR LF as one CR: Enter), the answers that are due to wire.
    void Receive(const char* bytes, size_t count, std::string& typed, std::string& wire);

    // The show's bytes, appended to wire with every 255 doubled; as a
    // server whose offer of binary the client refused, a CR that no LF
    // follows goes as CR NUL, as the network's ASCII has it.
    void Send(const char* bytes, size_t count, std::string& wire) const;
    void Send(const std::string& bytes, std::string& wire) const { Send(bytes.data(), bytes.size(), wire); }

    // What was learned so far.
    int columns() const { return columns_; }  // 0: not said
    int rows() const { return rows_; }
    // Counts every window-size report (so a change is seen).
    uint32_t sizeReports() const { return sizeReports_; }
    // The terminal types in the order the client named them, upper case.
    const std::vector<std::string>& names() const { return names_; }
    // The type list is complete: a name repeated, the client refused or
    // never had TTYPE, or MaxNames came.
    bool namesDone() const { return namesDone_; }
    // The client answered (or refused) the window size question.
    bool sizeDone() const { return sizeDone_; }
    // Any command came from the client: it speaks telnet.
    bool heardTelnet() const { return heard_; }

private:
    enum class State : uint8_t { Data, Cr, Iac, Verb, Sub, SubIac };
    struct Option {
        bool us = false, him = false;            // in force on our side, on the client's
        bool askedUs = false, askedHim = false;  // a change we asked for is unanswered
        int answers = 0;
    };

    void Byte(uint8_t c, std::string& typed, std::string& wire);
    void Verb(uint8_t verb, uint8_t option, std::string& wire);
    void Subnegotiation(std::string& wire);
    void Say(uint8_t verb, uint8_t option, std::string& wire);
    static bool WantUs(uint8_t option);
    static bool WantHim(uint8_t option);
    void AskType(std::string& wire);

    Mode mode_;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::string sub_;  // the subnegotiation under way, undoubled
    bool subOverflow_ = false;
    Option options_[256];
    int columns_ = 0, rows_ = 0;
    uint32_t sizeReports_ = 0;
    std::vector<std::string> names_;
    bool namesDone_ = false, sizeDone_ = false, heard_ = false;
    size_t typeQuestions_ = 0;
};

// A name as the filter keeps it: upper case, only letters, digits and
// - + . _, at most MaxNameLength; empty when nothing is left.
std::string CleanTerminalName(const std::string& raw);

}  // namespace callers
