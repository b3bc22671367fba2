// A value as a complaint shows it, for both programs (quavers and
// quavers-render): whatever an argument, a variable, a file's name or a
// library's message holds, what reaches the terminal is one line of
// printable text.
//
//   'value'              in single quotes; ' and \ escaped with a backslash
//   \n \r \t, \xHH       C0 controls and DEL (\x1B for Esc, \x07 for BEL)
//   \xC2\x9B, \x9B       C1 controls, as UTF-8 or as bare bytes, and every
//                        byte that is not part of valid UTF-8: a terminal
//                        reads 0x9B as CSI
//   '...'... (N bytes)   a value longer than 64 bytes: its first 64 (cut
//                        between characters), then its whole length; a
//                        file's name is shown up to 4096 bytes (the
//                        longest path the system opens), for the user to
//                        find it
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace command_line {

// The most bytes of a value that a complaint shows, and of a file's name.
constexpr size_t ShownBytes = 64;
constexpr size_t PathBytes = 4096;

// text quoted, escaped and bounded as above (at most shown bytes of it).
std::string Quoted(std::string_view text, size_t shown = ShownBytes);

// A file's name: Quoted up to PathBytes.
inline std::string QuotedPath(std::string_view path) { return Quoted(path, PathBytes); }

// A message (a library's or the system's words) as one line: escaped as
// Quoted escapes, without the quotes or the bound.
std::string OneLine(std::string_view message);

}  // namespace command_line
