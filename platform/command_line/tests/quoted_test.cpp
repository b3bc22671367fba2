// The one quoting of a value in a complaint: every control (C0, DEL, C1 as
// UTF-8 or bare) and every byte that is not UTF-8 escaped, valid UTF-8
// kept, and a long value cut to its first 64 bytes between characters.
#include "platform/command_line/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using command_line::OneLine;
using command_line::Quoted;

TEST(Quoted, EscapesEveryControlAndEveryByteThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string text, quoted;
    };
    const Case cases[] = {
        {"plain", "abc-1.5x2", "'abc-1.5x2'"},
        {"empty", "", "''"},
        {"quotes and backslashes", "a'b\\c", "'a\\'b\\\\c'"},
        {"line ends and tabs", "a\nb\rc\td", "'a\\nb\\rc\\td'"},
        {"a title and a bell", "\x1b]0;pwned\a", "'\\x1B]0;pwned\\x07'"},
        {"DEL and NUL", std::string("a\x7f") + '\0' + "b", "'a\\x7F\\x00b'"},
        {"a bare C1 CSI",
         "\x9b"
         "31m",
         "'\\x9B31m'"},
        {"CSI as UTF-8 (U+009B)",
         "\xc2\x9b"
         "31m",
         "'\\xC2\\x9B31m'"},
        {"U+0080 and U+009F", "\xc2\x80\xc2\x9f", "'\\xC2\\x80\\xC2\\x9F'"},
        {"U+00A0 and beyond pass", "\xc2\xa0\xc3\xa9\xe2\x96\x80\xf0\x9f\x8e\xb5",
         "'\xc2\xa0\xc3\xa9\xe2\x96\x80\xf0\x9f\x8e\xb5'"},
        {"a stray continuation", "a\x80z", "'a\\x80z'"},
        {"an overlong slash", "\xc0\xaf", "'\\xC0\\xAF'"},
        {"a surrogate", "\xed\xa0\x80", "'\\xED\\xA0\\x80'"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},
        {"cut short", "\xe2\x96", "'\\xE2\\x96'"},
        {"64 bytes whole", std::string(64, 'a'), "'" + std::string(64, 'a') + "'"},
        {"65 bytes", std::string(65, 'a'), "'" + std::string(64, 'a') + "'... (65 bytes)"},
        {"100 KB of escapes", std::string(100000, '\x1b'),
         "'" +
             [] {
                 std::string s;
                 for (int i = 0; i < 64; ++i) s += "\\x1B";
                 return s;
             }() +
             "'... (100000 bytes)"},
        {"cut between characters", std::string(63, 'a') + "\xc3\xa9" + "z",
         "'" + std::string(63, 'a') + "'... (66 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Quoted(c.text), c.quoted);
    }
}

// A file's name is shown up to the longest path the system opens.
TEST(Quoted, AFilesNameIsShownUpTo4096Bytes) {
    const std::string path = "/" + std::string(4094, 'd') + "/f.gif";
    EXPECT_EQ(command_line::QuotedPath(path.substr(0, 4096)), "'" + path.substr(0, 4096) + "'");
    EXPECT_EQ(command_line::QuotedPath(path), "'" + path.substr(0, 4096) + "'... (4101 bytes)");
    EXPECT_EQ(command_line::QuotedPath("a\nb"), "'a\\nb'");
}

TEST(Quoted, AMessageBecomesOneLineWithoutQuotesOrBound) {
    EXPECT_EQ(OneLine("can't open\n\x1b[31m" + std::string(100, 'x')),
              "can't open\\n\\x1B[31m" + std::string(100, 'x'));
    EXPECT_EQ(OneLine("\xc2\x9b\x9b"), "\\xC2\\x9B\\x9B");
}

}  // namespace
