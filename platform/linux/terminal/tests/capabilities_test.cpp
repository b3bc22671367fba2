// The colour depth a terminal offers, from its terminfo entry and
// COLORTERM: Debian's own entries, and entries made for the test that
// announce 24-bit colour in each of the ways terminfo and tmux know.
#include "platform/linux/terminal/capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Compiles the test's entries into a directory of its own; empty on failure.
std::string CompileEntries() {
    char pattern[] = "/tmp/quavers-capabilities-XXXXXX";
    if (!mkdtemp(pattern)) return std::string();
    const std::string directory = pattern;
    std::ofstream source(directory + "/entries.src");
    source << "quavers-rgb|RGB as a flag,\n\tRGB, use=xterm-256color,\n"
              "quavers-rgb-bits|RGB as bits a channel,\n\tRGB#8, use=xterm-256color,\n"
              "quavers-rgb-string|RGB as bits of each channel,\n\tRGB=8/8/8, use=xterm-256color,\n"
              "quavers-tc|tmux's Tc,\n\tTc, use=xterm-256color,\n"
              "quavers-direct|24-bit colour numbers,\n\tcolors#0x1000000, use=xterm-256color,\n"
              "quavers-16color|16 colours,\n\tcolors#16, pairs#256, use=xterm,\n"
              "quavers-rgb-mono|RGB without colours,\n\tRGB, use=vt100,\n";
    source.close();
    const std::string command = "tic -x -o " + directory + " " + directory + "/entries.src 2>/dev/null";
    if (system(command.c_str()) != 0) {
        std::filesystem::remove_all(directory);
        return std::string();
    }
    return directory;
}

TEST(Capabilities, TheColourDepthComesFromTheEntryItsFlagsAndColorterm) {
    const std::string entries = CompileEntries();
    ASSERT_FALSE(entries.empty()) << "tic could not compile the test's entries";
    // the test's entries first, then the system's
    setenv("TERMINFO_DIRS", (entries + ":").c_str(), 1);
    struct Case {
        const char* term;
        const char* colorterm;
        parts::ColourDepth depth;
    };
    using D = parts::ColourDepth;
    const Case cases[] = {
        {"xterm-256color", nullptr, D::Xterm256},
        {"tmux-256color", nullptr, D::Xterm256},
        {"screen-256color", nullptr, D::Xterm256},
        {"screen", nullptr, D::Ansi8},
        {"xterm", nullptr, D::Ansi8},
        {"linux", nullptr, D::Ansi8},
        {"rxvt-unicode", nullptr, D::Ansi16},  // 88 colours: the 16 ANSI ones are used
        {"quavers-16color", nullptr, D::Ansi16},
        {"quavers-rgb", nullptr, D::Truecolor},
        {"quavers-rgb-bits", nullptr, D::Truecolor},
        {"quavers-rgb-string", nullptr, D::Truecolor},
        {"quavers-tc", nullptr, D::Truecolor},
        {"quavers-direct", nullptr, D::Truecolor},
        {"xterm-256color", "truecolor", D::Truecolor},
        {"tmux-256color", "24bit", D::Truecolor},
        {"xterm", "truecolor", D::Truecolor},
        {"xterm-256color", "yes", D::Xterm256},
        {"xterm-256color", "", D::Xterm256},
        // no colours: no flag and no COLORTERM gives any
        {"quavers-rgb-mono", nullptr, D::None},
        {"vt100", "truecolor", D::None},
        {"dumb", nullptr, D::None},
        {"no-such-terminal", "truecolor", D::None},
        {"", nullptr, D::None},
        {nullptr, "truecolor", D::None},
    };
    for (const Case& c : cases) {
        const terminal::Capabilities capabilities = terminal::ReadCapabilities(c.term, c.colorterm);
        EXPECT_EQ(capabilities.colours, c.depth)
            << (c.term ? c.term : "(unset)") << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)");
    }
    unsetenv("TERMINFO_DIRS");
    std::filesystem::remove_all(entries);
}

// The sequences come without terminfo's padding, which a terminal would
// show as text: vt100's clear is \E[H\E[J$<50>.
TEST(Capabilities, SequencesComeWithoutPadding) {
    const terminal::Capabilities vt100 = terminal::ReadCapabilities("vt100", nullptr);
    ASSERT_TRUE(vt100.described);
    EXPECT_EQ(vt100.clearScreen, "\x1b[H\x1b[J");
    const terminal::Capabilities xterm = terminal::ReadCapabilities("xterm", nullptr);
    EXPECT_EQ(xterm.clearScreen, "\x1b[H\x1b[2J");
}

}  // namespace
