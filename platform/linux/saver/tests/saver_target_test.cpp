// Which window a screen-saver run draws into, from --root, --window-id and
// XSCREENSAVER_WINDOW.
#include "platform/linux/saver/saver_target.h"

#include <gtest/gtest.h>

namespace {

// Every row either parses to its id or is refused. The edge rows pin the 32-bit limit (0xffffffff
// and 4294967295 pass, one more fails) and refuse zero, signs, spaces and trailing junk.
TEST(ParseWindowId, ReadsHexadecimalAndDecimalIdsAndNothingElse) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t id;
    };
    const Case cases[] = {
        {"0x1234", true, 0x1234},
        {"0X1a2B", true, 0x1A2B},
        {"0x400008", true, 0x400008},
        {"4194312", true, 4194312},
        {"0xffffffff", true, 0xFFFFFFFFu},
        {"4294967295", true, 4294967295u},
        {"012", true, 12},  // decimal, not octal
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"0x00000000000000000000001", true, 1},  // leading zeros are no overflow
        {"18446744073709551617", false, 0},      // wraps a 64-bit sum to 1
        {"0", false, 0},
        {"0x0", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"x12", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"12ab", false, 0},
        {"0x12g", false, 0},
        {"0x-1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 77 is a sentinel. A refused text must leave it untouched, so ParseWindowId may write id
        // only when it succeeds.
        uint32_t id = 77;
        EXPECT_EQ(saver::ParseWindowId(c.text, id), c.valid);
        EXPECT_EQ(id, c.valid ? c.id : 77u) << "a rejected text leaves the id alone";
    }
    uint32_t id = 0;
    // A null text is refused instead of being read.
    EXPECT_FALSE(saver::ParseWindowId(nullptr, id));
}

TEST(ResolveTarget, WindowIdThenTheVariableThenTheRootWindow) {
    using Kind = saver::Target::Kind;
    struct Case {
        const char* name;
        bool root;
        const char* windowId;
        const char* environment;
        Kind kind;
        uint32_t window;
        const char* source;
    };
    // The precedence is that --window-id beats the variable and --root, and the variable beats
    // --root. An empty variable counts as unset. "4194312" is the decimal form of 0x400008, so
    // both spellings reach the same window.
    const Case cases[] = {
        {"nothing: the ordinary show", false, nullptr, nullptr, Kind::None, 0, ""},
        {"an empty variable counts as unset", false, nullptr, "", Kind::None, 0, ""},
        {"--root alone: the root window", true, nullptr, nullptr, Kind::Root, 0, ""},
        {"--root with an empty variable", true, nullptr, "", Kind::Root, 0, ""},
        {"--root and the daemon's window", true, nullptr, "0x400008", Kind::Window, 0x400008, "XSCREENSAVER_WINDOW"},
        {"the daemon's window alone", false, nullptr, "4194312", Kind::Window, 0x400008, "XSCREENSAVER_WINDOW"},
        {"--window-id", false, "0x51", nullptr, Kind::Window, 0x51, "--window-id"},
        {"--window-id over the variable", false, "0x51", "0x400008", Kind::Window, 0x51, "--window-id"},
        {"--window-id over --root and the variable", true, "81", "0x400008", Kind::Window, 81, "--window-id"},
        {"--window-id over a bad variable", false, "81", "junk", Kind::Window, 81, "--window-id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saver::Target target;
        // The target is filled with other values first, so the test shows ResolveTarget replaces
        // the whole struct; source must come back empty when nothing names a window.
        target.kind = Kind::Window;  // whatever it held is replaced
        target.window = 5;
        target.source = "old";
        std::string error;
        // Every row is a success, including a junk variable that is never parsed because
        // --window-id was given.
        ASSERT_TRUE(saver::ResolveTarget(c.root, c.windowId, c.environment, target, error));
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.window, c.window);
        EXPECT_EQ(target.source, c.source);
        EXPECT_EQ(target.active(), c.kind != Kind::None);
        EXPECT_EQ(error, "");
    }
}

TEST(ResolveTarget, ABadIdIsAnErrorNamingWhereItCameFrom) {
    struct Case {
        bool root;
        const char* windowId;
        const char* environment;
        const char* error;
    };
    // Each message names the source and quotes the text. A bad --window-id fails even beside a
    // valid variable, because the chosen value never falls back to the next one.
    const Case cases[] = {
        {false, "xyz", nullptr, "quavers: --window-id: 'xyz' is not a window id"},
        {true, "0", "0x400008", "quavers: --window-id: '0' is not a window id"},
        {false, nullptr, "window", "quavers: XSCREENSAVER_WINDOW: 'window' is not a window id"},
        {true, nullptr, "0x", "quavers: XSCREENSAVER_WINDOW: '0x' is not a window id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        saver::Target target;
        std::string error;
        // On failure ResolveTarget resets target, so it holds no half-set window.
        EXPECT_FALSE(saver::ResolveTarget(c.root, c.windowId, c.environment, target, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(target.active()) << "no run on a window that was not named";
    }
}

}  // namespace
