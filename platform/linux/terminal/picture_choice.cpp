/*
 * Turns the user's picture request into a PictureRequest, builds the questions sent to the
 * terminal, reads the replies into Answers and chooses how the picture is drawn. ReadAnswers scans
 * the bytes gathered so far for CSI sequences and APC or DCS strings, passing each complete one to
 * ControlSequence or String, which set the fields they recognise; it stops at an unfinished one,
 * so it can be called again once more bytes arrive. ChoosePicture takes an explicit request as it
 * is, else prefers kitty, then iTerm2, then sixel, then blocks. The caller and environment checks
 * read only names and variable values.
 */
#include "platform/linux/terminal/picture_choice.h"

#include <string.h>

#include <algorithm>

namespace terminal {

bool ParsePictureRequest(const char* text, PictureRequest& request) {
    struct Name {
        const char* name;
        PictureRequest request;
    };
    static const Name names[] = {{"auto", PictureRequest::Auto},
                                 {"kitty", PictureRequest::Kitty},
                                 {"sixel", PictureRequest::Sixel},
                                 {"iterm2", PictureRequest::Iterm2},
                                 {"blocks", PictureRequest::Blocks}};
    // A null text leaves request as it was.
    if (text == nullptr) return false;
    for (const Name& n : names)
        if (strcmp(text, n.name) == 0) {
            request = n.request;
            return true;
        }
    return false;
}

// Blocks, and any value outside the enum, give "blocks".
const char* PictureName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Kitty: return "kitty";
    case PictureKind::Sixel: return "sixel";
    case PictureKind::Iterm2: return "iterm2";
    case PictureKind::Blocks: break;
    }
    return "blocks";
}

// The strings are function statics built on the first call, so the returned reference stays valid.
const std::string& Queries(bool multiplexer) {
    // a multiplexer (tmux, screen) reads an APC string as the pane's or
    // window's title: the kitty graphics question is left out there
    static const std::string kittyGraphics =
        "\x1b_Gi=" + std::to_string(KittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    static const std::string rest = std::string("\x1b[>0q") +         // XTVERSION
        "\x1b[?1;1;0S" +                                              // colour registers
        "\x1b[?2;1;0S" +                                              // sixel's size
        "\x1b[14t" +                                                  // window pixels
        "\x1b[c";                                                     // device attributes
    // Both forms start with the keyboard question and end with the device attributes, whose answer
    // marks the end of the replies.
    static const std::string all = "\x1b[?u" + kittyGraphics + rest;  // the kitty keyboard protocol first
    static const std::string plain = "\x1b[?u" + rest;
    return multiplexer ? plain : all;
}

bool InsideMultiplexer(const char* tmux, const char* term) {
    // An empty TMUX counts as unset; TERM is matched by prefix, so "screen-256color" counts.
    return (tmux && *tmux) || (term && (strncmp(term, "tmux", 4) == 0 || strncmp(term, "screen", 6) == 0));
}

namespace {

// The numbers of a parameter string "1;2;3" (an empty one counts 0).
std::vector<int> Numbers(const std::string& text) {
    // Starts with one 0, so "" gives {0} and ";5" gives {0, 5}; any byte other than a digit or ';'
    // makes the result empty.
    std::vector<int> numbers(1, 0);
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers.back();
            // Digits stop adding once a value reaches 100000000, so the largest value, 999999999,
            // still fits an int.
            if (n < 100000000) n = n * 10 + (c - '0');
        } else {
            return {};
        }
    }
    return numbers;
}

void ControlSequence(const std::string& body, char final, Answers& answers) {
    const char prefix = body.empty() ? '\0' : body[0];
    // Only one leading '?', '>' or '=' is taken as the private prefix and stripped before the
    // numbers are read.
    const bool prefixed = prefix == '?' || prefix == '>' || prefix == '=';
    const std::vector<int> n = Numbers(prefixed ? body.substr(1) : body);
    if (n.empty()) return;
    if (final == 'c' && prefix == '=' && n.size() >= 7 && n[0] == 67 && n[1] == 84 && n[2] == 101 && n[3] == 114 &&
        n[4] == 109) {
        answers.attributesSeen = true;
        // Major and minor are clamped so major x 1000 + minor fits an int; parameters ending 1;189
        // give 1189.
        answers.ctermVersion = (n[5] > 1000000 ? 1000000 : n[5]) * 1000 + (n[6] > 999 ? 999 : n[6]);
    } else if (final == 'c' && prefix == '?') {
        answers.attributesSeen = true;
        // Any '?' answer ending in 'c' counts as the primary attributes; a later one replaces the
        // list.
        answers.attributes = n;
    } else if (final == 'S' && prefix == '?' && n.size() >= 3 && n[1] == 0) {
        if (n[0] == 1) answers.colourRegisters = n[2];
        if (n[0] == 2 && n.size() >= 4) answers.sixelWidth = n[2], answers.sixelHeight = n[3];
    } else if (final == 't' && !prefixed && n.size() >= 3 && n[0] == 4) {
        answers.windowHeight = n[1];
        answers.windowWidth = n[2];
    }
}

void String(char kind, const std::string& body, Answers& answers) {
    // The reply counts only when one comma-separated key before the ';' is exactly "i=" and the
    // query id, and the text after it is exactly "OK".
    if (kind == '_' && body.size() > 1 && body[0] == 'G') {
        const size_t semicolon = body.find(';');
        const std::string keys = body.substr(1, semicolon == std::string::npos ? std::string::npos : semicolon - 1);
        const std::string id = "i=" + std::to_string(KittyQueryId);
        bool ours = false;
        size_t at = 0;
        // Uses <= so the key after the last comma is checked too.
        while (at <= keys.size()) {
            const size_t comma = std::min(keys.find(',', at), keys.size());
            if (keys.compare(at, comma - at, id) == 0) ours = true;
            at = comma + 1;
        }
        if (ours && semicolon != std::string::npos && body.compare(semicolon + 1, std::string::npos, "OK") == 0)
            answers.kittyGraphics = true;
    } else if (kind == 'P' && body.size() >= 2 && body[0] == '>' && body[1] == '|') {
        // The text after ">|" is kept as XTVERSION's answer.
        answers.version = body.substr(2);
    }
}

}  // namespace

// Parses from the start on every call, so passing all bytes read so far gives every answer up to
// now.
Answers ReadAnswers(const std::string& bytes) {
    Answers answers;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        // Bytes other than ESC, and an ESC as the very last byte, are skipped.
        if (bytes[i] != '\x1b' || i + 1 >= n) {
            ++i;
            continue;
        }
        const char kind = bytes[i + 1];
        if (kind == '[') {
            size_t j = i + 2;
            while (j < n && (bytes[j] >= 0x20 && bytes[j] <= 0x3F)) ++j;
            // Running out of bytes stops the scan: the sequence may be finished by a later read.
            if (j >= n) break;  // not complete yet
            // Only a final byte from 0x40 to 0x7E makes a sequence; anything else drops it.
            if (bytes[j] >= 0x40 && bytes[j] <= 0x7E)
                ControlSequence(bytes.substr(i + 2, j - i - 2), bytes[j], answers);
            // If the stray byte is ESC, scanning resumes on it, so a sequence starting there is
            // not lost.
            i = j + (bytes[j] == '\x1b' ? 0 : 1);
        } else if (kind == '_' || kind == 'P') {
            // up to ST (ESC \) or BEL
            size_t j = i + 2;
            while (j < n && bytes[j] != '\a' && !(bytes[j] == '\x1b' && j + 1 < n && bytes[j + 1] == '\\')) ++j;
            if (j >= n) break;
            String(kind, bytes.substr(i + 2, j - i - 2), answers);
            // Steps past BEL (one byte) or ST (two bytes).
            i = j + (bytes[j] == '\a' ? 1 : 2);
        } else {
            ++i;
        }
    }
    return answers;
}

namespace {

bool NamesInlineImages(const std::string& name) {
    for (const char* known : {"iTerm2", "iTerm.app", "WezTerm"})
        if (name.compare(0, strlen(known), known) == 0) return true;
    return false;
}

}  // namespace

PictureKind ChoosePicture(PictureRequest request, const Answers& answers, const char* termProgram) {
    switch (request) {
    case PictureRequest::Kitty: return PictureKind::Kitty;
    case PictureRequest::Sixel: return PictureKind::Sixel;
    case PictureRequest::Iterm2: return PictureKind::Iterm2;
    case PictureRequest::Blocks: return PictureKind::Blocks;
    case PictureRequest::Auto: break;
    }
    if (answers.kittyGraphics) return PictureKind::Kitty;
    if (NamesInlineImages(answers.version) || (termProgram && NamesInlineImages(termProgram)))
        return PictureKind::Iterm2;
    // the first is the terminal's class (62, 64...), the features follow
    const bool sixel = answers.attributes.size() > 1 &&
        std::find(answers.attributes.begin() + 1, answers.attributes.end(), 4) != answers.attributes.end();
    const bool registers = answers.colourRegisters == 0 || answers.colourRegisters >= 256;
    // A terminal stating 1000 x 1000 passes; one stating 256 x 256 does not.
    const bool size = answers.sixelWidth == 0 || (answers.sixelWidth >= 320 && answers.sixelHeight >= 200);
    if (sixel && registers && size) return PictureKind::Sixel;
    return PictureKind::Blocks;
}

bool AnsiBbsName(const std::string& name) {
    std::string upper;
    // Only ASCII letters are upper-cased; the whole name must then equal one of the list.
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (const char* known : {"ANSI", "ANSI-BBS", "PC-ANSI", "SYNCTERM", "CTERM"})
        if (upper == known) return true;
    return false;
}

CallerFamily ClassifyCaller(const std::vector<std::string>& names, bool (*described)(const std::string& name)) {
    // Any ANSI-BBS name wins wherever it stands: {"xterm", "ansi"} gives AnsiBbs, and described is
    // asked only when there is none.
    for (const std::string& name : names)
        if (AnsiBbsName(name)) return CallerFamily::AnsiBbs;
    for (const std::string& name : names)
        if (described(name)) return CallerFamily::Terminal;
    return CallerFamily::Unknown;
}

bool SixelDrawnWhole(const char* term, const char* mlterm) {
    // An empty MLTERM counts as unset.
    return (mlterm && *mlterm) || (term && strncmp(term, "mlterm", 6) == 0);
}

}  // namespace terminal
