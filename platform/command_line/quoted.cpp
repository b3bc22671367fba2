#include "platform/command_line/quoted.h"

namespace command_line {

namespace {

// The length of the valid UTF-8 character at text[at] (1 to 4), or 0 when
// the bytes there are not one (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF, or cut short).
size_t CharacterLength(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

void AppendHex(unsigned char byte, std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// Appends text[0, end) escaped; quotes: ' and \ too.
void AppendEscaped(std::string_view text, bool quotes, std::string& out) {
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = CharacterLength(text, at);
        if (length == 0) {
            AppendHex(c, out);  // not UTF-8
            ++at;
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            AppendHex(c, out);  // a C1 control, U+0080 to U+009F
            AppendHex(static_cast<unsigned char>(text[at + 1]), out);
            at += 2;
        } else if (length > 1) {
            out.append(text, at, length);
            at += length;
        } else if (c == '\n') {
            out += "\\n", ++at;
        } else if (c == '\r') {
            out += "\\r", ++at;
        } else if (c == '\t') {
            out += "\\t", ++at;
        } else if (quotes && (c == '\'' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            AppendHex(c, out), ++at;
        } else {
            out += static_cast<char>(c), ++at;
        }
    }
}

}  // namespace

std::string Quoted(std::string_view text, size_t most) {
    size_t shown = text.size();
    if (shown > most) {
        // cut between characters: a character that starts within the
        // first most bytes and ends after them is left out
        shown = 0;
        while (shown < most) {
            const size_t length = CharacterLength(text, shown);
            const size_t step = length == 0 ? 1 : length;
            if (shown + step > most) break;
            shown += step;
        }
    }
    std::string quoted = "'";
    AppendEscaped(text.substr(0, shown), true, quoted);
    quoted += '\'';
    if (shown < text.size()) quoted += "... (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}

std::string OneLine(std::string_view message) {
    std::string line;
    AppendEscaped(message, false, line);
    return line;
}

}  // namespace command_line
