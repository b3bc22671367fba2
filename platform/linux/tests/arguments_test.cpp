// The quavers program's command line, read in-process: what each argument
// vector starts, or the two lines it is refused with.
#include "platform/linux/arguments.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/hostile_values.h"

namespace {

using linuxhost::Parsed;
using Action = Parsed::Action;

// Drives linuxhost::ParseArguments in-process and checks each argument vector's outcome. A vector
// either runs with the expected options, asks for help or version, or is refused with exit code 2
// and a two-line message ending in the pointer to --help. Parse puts a program path in front and
// builds a null-terminated argv, so every case reads as if typed after the program name. Cases
// built by Runs and Refused feed one parameterised test; other tests cover --telnet and --door, a
// second parse in the same process, the settings that fall back to environment variables, and
// hostile values in every complaint that echoes one.
struct ArgumentCase {
    std::vector<std::string> arguments;
    Action action;
    // Run: the options; Refuse: the first line on standard error
    std::string screen;
    bool fullscreen;
    int width, height;
    std::string complaint;
};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing case. Each
// argument is bracketed, so an empty value or one with spaces stays visible: {"--scale", ""}
// prints as "[--scale] [] ".
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    for (const std::string& a : c.arguments) *os << '[' << a << "] ";
}

// The vector is taken by value because argv points into its strings. The program path is inserted
// before any pointer is taken, since an insert afterwards could move short strings held inline and
// leave argv dangling. argc counts the program path but not the closing null, so argv[argc] is
// null as C expects.
Parsed Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/games/quavers");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return linuxhost::ParseArguments(static_cast<int>(arguments.size()), argv.data());
}

// Builds an expected start; the defaults (no screen chosen, windowed, zero size) are what Runs({})
// shows an empty command line leaves.
ArgumentCase Runs(std::vector<std::string> arguments, std::string screen = "", bool fullscreen = false, int width = 0,
                  int height = 0) {
    return {std::move(arguments), Action::Run, std::move(screen), fullscreen, width, height, ""};
}

// Prefixes the program name so table entries give only the complaint; the test appends the second
// line. The option fields are never compared for a refusal.
ArgumentCase Refused(std::vector<std::string> arguments, std::string complaint) {
    return {std::move(arguments), Action::Refuse, "", false, 0, 0, "quavers: " + std::move(complaint)};
}

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

// The action is checked first and a mismatch stops the case, printing the parser's message so an
// unexpected refusal shows its reason. Only Refuse and Run are checked further; Help and Version
// pass on the action alone.
TEST_P(Arguments, StartOrRefusal) {
    const ArgumentCase& c = GetParam();
    const Parsed parsed = Parse(c.arguments);
    // Compared as ints so a mismatch prints plain numbers for the enum.
    ASSERT_EQ(static_cast<int>(parsed.action), static_cast<int>(c.action)) << parsed.message;
    if (c.action == Action::Refuse) {
        EXPECT_EQ(parsed.exitCode, 2);
        // A usage refusal is exactly two newline-ended lines; {"--bogus"} must give "quavers:
        // unrecognized option '--bogus'\nTry 'quavers --help' for more information.\n".
        EXPECT_EQ(parsed.message, c.complaint + "\nTry 'quavers --help' for more information.\n");
    } else if (c.action == Action::Run) {
        EXPECT_EQ(parsed.options.screen, c.screen);
        EXPECT_EQ(parsed.options.fullscreen, c.fullscreen);
        EXPECT_EQ(parsed.options.windowWidth, c.width);
        EXPECT_EQ(parsed.options.windowHeight, c.height);
    }
}

// Unique prefixes are accepted (--he is help, --fu is fullscreen), while --s, shared by --scale
// and --size, is ambiguous; a repeated --window is allowed. A scale n gives a window 320n by 240n,
// for n from 1 to 12: 3 gives 960x720 and 12 gives 3840x2880, while 0, 13 and an overflowing
// number are refused. --size takes WxH, with height 16384 accepted and 16385 or 0 refused. Echoed
// values are escaped, a newline as \n and a quote as \'.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        Runs({}), ArgumentCase{{"--help"}, Action::Help, "", false, 0, 0, ""},
        ArgumentCase{{"-h"}, Action::Help, "", false, 0, 0, ""},
        ArgumentCase{{"--he"}, Action::Help, "", false, 0, 0, ""},
        ArgumentCase{{"--version"}, Action::Version, "", false, 0, 0, ""}, Runs({"--window"}, "window"),
        Runs({"--terminal"}, "terminal"), Runs({"--window", "--window"}, "window"), Runs({"--fullscreen"}, "", true),
        Runs({"--scale", "1"}, "", false, 320, 240), Runs({"--scale=3"}, "", false, 960, 720),
        Runs({"--scale", "12"}, "", false, 3840, 2880), Runs({"--size", "1000x700"}, "", false, 1000, 700),
        Runs({"--size=1x16384"}, "", false, 1, 16384),
        Runs({"--window", "--fullscreen", "--size", "640x480"}, "window", true, 640, 480),
        Runs({"--fu", "--window"}, "window", true),
        // getopt_long's complaints, worded as GNU programs word them
        Refused({"--bogus"}, "unrecognized option '--bogus'"),
        Refused({"--bogus=1"}, "unrecognized option '--bogus=1'"), Refused({"-x"}, "invalid option -- 'x'"),
        Refused({"-"}, "extra operand '-'"), Refused({"stray"}, "extra operand 'stray'"),
        Refused({"--window", "stray", "more"}, "extra operand 'stray'"),
        Refused({"--scale"}, "option '--scale' requires an argument"),
        Refused({"--size"}, "option '--size' requires an argument"),
        Refused({"--window=1"}, "option '--window' doesn't allow an argument"),
        Refused({"--fullscreen=yes"}, "option '--fullscreen' doesn't allow an argument"),
        Refused({"--version=2"}, "option '--version' doesn't allow an argument"),
        Refused({"--s", "2"}, "option '--s' is ambiguous; possibilities: '--scale' '--size'"),
        // values
        Refused({"--scale", "x"}, "invalid scale 'x'"), Refused({"--scale", "0"}, "invalid scale '0'"),
        Refused({"--scale", "13"}, "invalid scale '13'"), Refused({"--scale", "-1"}, "invalid scale '-1'"),
        Refused({"--scale", "2x"}, "invalid scale '2x'"), Refused({"--scale", ""}, "invalid scale ''"),
        Refused({"--scale", "99999999999"}, "invalid scale '99999999999'"),
        Refused({"--size", "640"}, "invalid size '640'"), Refused({"--size", "640x"}, "invalid size '640x'"),
        Refused({"--size", "x480"}, "invalid size 'x480'"), Refused({"--size", "0x480"}, "invalid size '0x480'"),
        Refused({"--size", "640x16385"}, "invalid size '640x16385'"),
        Refused({"--size", "640x480x2"}, "invalid size '640x480x2'"),
        Refused({"--size", "640x48\n0"}, "invalid size '640x48\\n0'"),
        Refused({"--size", "a'b"}, "invalid size 'a\\'b'"),
        // choices that exclude each other
        Refused({"--window", "--terminal"}, "give one of --window and --terminal"),
        Refused({"--scale", "2", "--size", "640x480"}, "give one of --scale and --size"),
        Refused({"--terminal", "--fullscreen"}, "--fullscreen, --scale and --size are for the window, not --terminal"),
        Refused({"--terminal-picture"}, "option '--terminal-picture' requires an argument"),
        Refused({"--window-id"}, "option '--window-id' requires an argument"),
        Refused({"--window-id", "0x"}, "--window-id: '0x' is not a window id"),
        Refused({"--window-id=12ab"}, "--window-id: '12ab' is not a window id"),
        Refused({"--root=1"}, "option '--root' doesn't allow an argument"),
        Refused({"--terminal-picture=png"}, "invalid terminal picture 'png' (auto, kitty, sixel, iterm2 or blocks)"),
        Refused({"--terminal-picture", "Kitty"},
                "invalid terminal picture 'Kitty' (auto, kitty, sixel, iterm2 or blocks)"),
        Refused({"--terminal", "--scale", "2"}, "--fullscreen, --scale and --size are for the window, not --terminal"),
        // a screen-saver run beside what it would leave without meaning
        Refused({"--window-id", "0x2a", "--root"}, "give one of --root and --window-id"),
        Refused({"--root", "--window-id=7"}, "give one of --root and --window-id"),
        Refused({"--window-id", "0x2a", "--terminal"}, "--terminal is not for a screen-saver run (--window-id)"),
        Refused({"--window", "--window-id", "0x2a"}, "--window is not for a screen-saver run (--window-id)"),
        Refused({"--window-id", "0x2a", "--scale", "3"}, "--scale is not for a screen-saver run (--window-id)"),
        Refused({"--root", "--fullscreen"}, "--fullscreen is not for a screen-saver run (--root)"),
        Refused({"--root", "--size", "640x480"}, "--size is not for a screen-saver run (--root)"),
        Refused({"--root", "--terminal-picture=kitty"}, "--terminal-picture is not for a screen-saver run (--root)"),
        Refused({"--terminal", "--root"}, "--terminal is not for a screen-saver run (--root)"),
        // a board's caller
        Refused({"--telnet=1"}, "option '--telnet' doesn't allow an argument"),
        Refused({"--door"}, "option '--door' requires an argument"),
        Refused({"--door="}, "--door needs the drop file's name"),
        Refused({"--telnet", "--door", "door32.sys"}, "give one of --telnet and --door"),
        Refused({"--telnet", "--terminal"}, "--telnet shows to a caller, not in a window or terminal"),
        Refused({"--door", "d", "--window-id", "0x10"}, "--door shows to a caller, not in a window or terminal")));

// A board's caller: --telnet, or --door and its file.
TEST(ArgumentsCaller, TelnetAndDoorAreTaken) {
    // --telnet alone is a complete start and leaves door empty.
    const Parsed telnet = Parse({"--telnet"});
    EXPECT_EQ(static_cast<int>(telnet.action), static_cast<int>(Action::Run));
    EXPECT_TRUE(telnet.options.telnet);
    EXPECT_EQ(telnet.options.door, "");
    // --door keeps its file name verbatim, capitals and full path included, and does not set
    // telnet.
    const Parsed door = Parse({"--door", "/var/bbs/node1/DOOR32.SYS"});
    EXPECT_EQ(static_cast<int>(door.action), static_cast<int>(Action::Run));
    EXPECT_FALSE(door.options.telnet);
    EXPECT_EQ(door.options.door, "/var/bbs/node1/DOOR32.SYS");
}

// Read twice in one process, each reading starts afresh.
TEST(ArgumentsAgain, EachReadingStartsAfresh) {
    // getopt_long, whose complaints the parser reproduces, keeps its scan position in process
    // globals. A refusal that stops part way, followed by a fresh parse, shows whether each
    // reading resets that position.
    EXPECT_EQ(static_cast<int>(Parse({"--bogus"}).action), static_cast<int>(Action::Refuse));
    const Parsed second = Parse({"--fullscreen"});
    EXPECT_EQ(static_cast<int>(second.action), static_cast<int>(Action::Run));
    EXPECT_TRUE(second.options.fullscreen);
}

// The terminal's picture: the option, else the environment variable, else
// the terminal's own answers (auto).
struct PictureCase {
    std::vector<std::string> arguments;
    const char* environment;  // QUAVERS_TERMINAL_PICTURE, null: unset
    // The request the parse must end with, given these arguments and this variable.
    terminal::PictureRequest expected;
};

// An explicit option wins even over an invalid variable (kitty beside "bogus"), and an empty
// variable counts as unset, giving Auto.
TEST(ArgumentsPicture, OptionThenEnvironmentThenAuto) {
    using terminal::PictureRequest;
    const PictureCase cases[] = {
        {{}, nullptr, PictureRequest::Auto},
        {{}, "", PictureRequest::Auto},
        {{"--terminal-picture=kitty"}, nullptr, PictureRequest::Kitty},
        {{"--terminal-picture", "sixel"}, nullptr, PictureRequest::Sixel},
        {{"--terminal-picture=iterm2"}, nullptr, PictureRequest::Iterm2},
        {{"--terminal", "--terminal-picture=blocks"}, nullptr, PictureRequest::Blocks},
        {{}, "sixel", PictureRequest::Sixel},
        {{"--terminal-picture=auto"}, "blocks", PictureRequest::Auto},
        {{"--terminal-picture=kitty"}, "bogus", PictureRequest::Kitty},
    };
    // Each case sets or clears the variable itself, so no value carries over from the case before.
    for (const PictureCase& c : cases) {
        if (c.environment)
            setenv(terminal::PictureEnvironment, c.environment, 1);
        else
            unsetenv(terminal::PictureEnvironment);
        const Parsed parsed = Parse(c.arguments);
        // ASSERT inside the loop ends the test at the first case that does not run, printing the
        // parser's message.
        ASSERT_EQ(static_cast<int>(parsed.action), static_cast<int>(Action::Run)) << parsed.message;
        // The cases have no names, so the variable's value is printed to tell a failing one apart.
        EXPECT_EQ(parsed.options.terminalPicture, c.expected) << (c.environment ? c.environment : "(unset)");
    }
    // An invalid variable with no option is refused like a bad option value, with the --help line.
    // It is cleared straight after the parse so it does not reach later tests.
    setenv(terminal::PictureEnvironment, "png", 1);
    const Parsed refused = Parse({});
    unsetenv(terminal::PictureEnvironment);
    EXPECT_EQ(refused.message,
              "quavers: invalid QUAVERS_TERMINAL_PICTURE 'png' (auto, kitty, sixel, iterm2 or blocks)\n"
              "Try 'quavers --help' for more information.\n");
}

// A screen-saver run: --window-id first, then XSCREENSAVER_WINDOW (unless
// an option of the ordinary show is given), then the root window for
// --root; a variable that is not a window id is no usage error (exit 1, no
// pointer to --help).
struct SaverCase {
    std::vector<std::string> arguments;
    const char* environment;  // XSCREENSAVER_WINDOW, null: unset
    saver::Target::Kind kind;
    // The expected window id; zero whenever kind is not Window.
    uint32_t window;
};

// Traced: "4660" is decimal for 0x1234, so the variable takes decimal as well as 0x hex.
// --window-id=77 beats a variable of 0x99. --root beside a valid variable gives the variable's
// window rather than Root. Beside an ordinary-show option the variable is ignored outright, even
// when it is not a window id.
TEST(ArgumentsSaver, WindowIdThenEnvironmentThenRoot) {
    using Kind = saver::Target::Kind;
    const SaverCase cases[] = {
        {{}, nullptr, Kind::None, 0},
        {{}, "", Kind::None, 0},
        {{"--root"}, nullptr, Kind::Root, 0},
        {{"--root"}, "0x2a00007", Kind::Window, 0x2a00007},
        {{}, "4660", Kind::Window, 0x1234},
        {{"--window-id", "0x1234"}, nullptr, Kind::Window, 0x1234},
        {{"--window-id=77"}, "0x99", Kind::Window, 77},
        // an option of the ordinary show wins over the variable
        {{"--terminal"}, "0x2a00007", Kind::None, 0},
        {{"--window"}, "0x2a00007", Kind::None, 0},
        {{"--fullscreen"}, "0x2a00007", Kind::None, 0},
        {{"--terminal-picture=sixel"}, "0x2a00007", Kind::None, 0},
        {{"--terminal"}, "not a window", Kind::None, 0},
    };
    // Each case sets or clears XSCREENSAVER_WINDOW before its parse, so nothing lingers from the
    // case before.
    for (const SaverCase& c : cases) {
        if (c.environment)
            setenv("XSCREENSAVER_WINDOW", c.environment, 1);
        else
            unsetenv("XSCREENSAVER_WINDOW");
        const Parsed parsed = Parse(c.arguments);
        ASSERT_EQ(static_cast<int>(parsed.action), static_cast<int>(Action::Run)) << parsed.message;
        EXPECT_EQ(static_cast<int>(parsed.options.saver.kind), static_cast<int>(c.kind));
        EXPECT_EQ(parsed.options.saver.window, c.window);
    }
    // With --root and an unusable variable the run is refused with exit 1 and a single line that
    // has no --help pointer.
    setenv("XSCREENSAVER_WINDOW", "screen", 1);
    const Parsed refused = Parse({"--root"});
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.message, "quavers: XSCREENSAVER_WINDOW: 'screen' is not a window id\n");
}

// Raw and huge values in every place whose complaint shows one: what
// reaches standard error is bounded and holds no control (C0, C1 as a byte
// or as UTF-8) that a terminal would act on.
TEST(ArgumentsHostile, EveryValueShownIsEscapedAndBounded) {
    struct Place {
        // Shown only in the trace, to say which place failed.
        const char* name;
        std::vector<std::string> arguments;  // "@" becomes the value
        const char* variable;                // set to the value instead, null: none
    };
    // Covers every refusal that quotes supplied text: four option values, an operand, an unknown
    // option name made by prefixing --, and the two environment variables read with no arguments
    // at all.
    const Place places[] = {
        {"--window-id", {"--window-id", "@"}, nullptr},
        {"--terminal-picture", {"--terminal-picture=@"}, nullptr},
        {"--scale", {"--scale", "@"}, nullptr},
        {"--size", {"--size", "@"}, nullptr},
        {"an extra operand", {"@"}, nullptr},
        {"an unknown option", {"--@"}, nullptr},
        {"XSCREENSAVER_WINDOW", {}, "XSCREENSAVER_WINDOW"},
        {"QUAVERS_TERMINAL_PICTURE", {}, "QUAVERS_TERMINAL_PICTURE"},
    };
    // Every hostile value is tried at every place. The trace names the place and the value's
    // length, not the value itself, which could hold terminal controls.
    for (const Place& place : places)
        for (const std::string& value : quavers_test::HostileValues()) {
            SCOPED_TRACE(std::string(place.name) + ", " + std::to_string(value.size()) + " bytes");
            // Set before the parse and cleared right after it, before any ASSERT can return early
            // and leave it set for the next value.
            if (place.variable) setenv(place.variable, value.c_str(), 1);
            const Parsed parsed = Parse(quavers_test::WithValue(place.arguments, value));
            if (place.variable) unsetenv(place.variable);
            // Every hostile value must be refused at every place; none may pass as a valid scale,
            // size, id or picture name.
            ASSERT_EQ(static_cast<int>(parsed.action), static_cast<int>(Action::Refuse));
            // one line, and for a usage error the pointer to --help
            quavers_test::ExpectSafeComplaint(parsed.message, 400, parsed.exitCode == 2 ? 2 : 1);
            // A value over 64 bytes must show the "... (" marker, so long input is cut rather than
            // echoed whole; a failure prints only the message's first 200 bytes.
            if (value.size() > 64) {
                EXPECT_NE(parsed.message.find("... ("), std::string::npos) << parsed.message.substr(0, 200);
            }
        }
}

}  // namespace
