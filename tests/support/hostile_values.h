// Values a hostile user gives where a program's complaint shows them: raw
// controls (a title, a bell, CSI as a C1 byte and as UTF-8, line ends),
// and 100 KB of them. What the complaint says must be bounded, hold no
// control a terminal would act on and take the lines it should.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quavers_test {

inline std::vector<std::string> HostileValues() {
    const std::string raw =
        "\x1b]0;pwned\a\x9b"
        "31m\xc2\x9b"
        "2J\r\nx";
    return {raw, std::string(100000, 'a') + raw, raw + std::string(100000, '\x9b')};
}

// arguments with the first '@' of each replaced by value.
inline std::vector<std::string> WithValue(std::vector<std::string> arguments, const std::string& value) {
    for (std::string& a : arguments) {
        const size_t at = a.find('@');
        if (at != std::string::npos) a.replace(at, 1, value);
    }
    return arguments;
}

// said: at most most bytes, no control, lines line ends.
inline void ExpectSafeComplaint(const std::string& said, size_t most, long lines) {
    EXPECT_LE(said.size(), most) << said.substr(0, 400);
    for (const char* control : {"\x1b", "\a", "\r", "\x9b", "\xc2\x9b"})
        EXPECT_EQ(said.find(control), std::string::npos) << "a control reached standard error: " << said.substr(0, 200);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), lines) << said.substr(0, 200);
}

}  // namespace quavers_test
