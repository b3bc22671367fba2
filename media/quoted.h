// A name or argument as a message shows it: in single quotes, with control
// characters, quotes and backslashes escaped, so that whatever it holds the
// message stays on one line.
#pragma once

#include <stdio.h>

#include <string>

namespace pictures {

// Control characters, and with quotes also single quotes and backslashes,
// as C escapes.
inline std::string Escaped(const std::string& text, bool quotes) {
    std::string escaped;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (quotes && (byte == '\\' || byte == '\'')) {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

inline std::string Quoted(const std::string& text) {
    // appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about the
    // overlap of "'" + ... + "'" that cannot happen
    std::string quoted = "'";
    quoted += Escaped(text, true);
    quoted += '\'';
    return quoted;
}

// A message as one line, whatever the text it quotes from elsewhere holds.
inline std::string OneLine(const std::string& message) { return Escaped(message, false); }

}  // namespace pictures
