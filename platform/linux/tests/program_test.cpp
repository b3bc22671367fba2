// The quavers program with nowhere to show the show, and its command line
// as a user meets it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

TEST(Program, WithNowhereToShowItSaysSoInOneLineAndNamesTheRenderCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {"no display variables", {}},
        // SDL would fall back to a driver that draws where nobody sees
        {"a DISPLAY that names no server", {"DISPLAY=:317"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = quavers_test::TempDirectory();
        quavers_test::SpawnOptions options;
        // Spawn leaves the child without a controlling terminal
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.set = c.set;
        options.stdoutPath = directory + "/stdout";
        options.stderrPath = directory + "/stderr";
        const int code = quavers_test::Wait(quavers_test::Spawn({QUAVERS_BINARY}, options), 20);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(quavers_test::ReadFile(directory + "/stdout"), "");
        const std::string error = quavers_test::ReadFile(directory + "/stderr");
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_NE(error.find("no display and no terminal"), std::string::npos) << error;
        EXPECT_NE(error.find("quavers-render"), std::string::npos) << error;
        std::filesystem::remove_all(directory);
    }
}

struct Outcome {
    int code;
    std::string out, err;
};

Outcome RunQuavers(const std::vector<std::string>& arguments, const std::vector<std::string>& unset) {
    const std::string directory = quavers_test::TempDirectory();
    quavers_test::SpawnOptions options;
    options.unset = unset;
    options.stdoutPath = directory + "/stdout";
    options.stderrPath = directory + "/stderr";
    std::vector<std::string> argv = {QUAVERS_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Outcome o;
    o.code = quavers_test::Wait(quavers_test::Spawn(argv, options), 20);
    o.out = quavers_test::ReadFile(directory + "/stdout");
    o.err = quavers_test::ReadFile(directory + "/stderr");
    std::filesystem::remove_all(directory);
    return o;
}

// The answers that end the program before any screen: the first line said,
// on standard output for --help and --version, else on standard error
// followed by the pointer to --help.
TEST(Program, ArgumentsAnsweredAsGnuProgramsAnswer) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* first;  // a regular expression
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: quavers \\[--window \\| --terminal\\] .*"},
        {{"-h"}, 0, "Usage: quavers .*"},
        {{"--version"}, 0, "quavers [0-9]+\\.[0-9]+\\.[0-9]+"},
        {{"--bogus"}, 2, "quavers: unrecognized option '--bogus'"},
        {{"-x"}, 2, "quavers: invalid option -- 'x'"},
        {{"--scale"}, 2, "quavers: option '--scale' requires an argument"},
        {{"--scale", "x"}, 2, "quavers: invalid scale 'x'"},
        {{"--size", "12"}, 2, "quavers: invalid size '12'"},
        {{"--terminal=1"}, 2, "quavers: option '--terminal' doesn't allow an argument"},
        {{"extra"}, 2, "quavers: extra operand 'extra'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Outcome o = RunQuavers(c.arguments, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        EXPECT_EQ(o.code, c.code);
        const std::string& said = c.code == 0 ? o.out : o.err;
        EXPECT_EQ(c.code == 0 ? o.err : o.out, "");
        EXPECT_TRUE(std::regex_match(said.substr(0, said.find('\n')), std::regex(c.first))) << said;
        if (c.code == 2) {
            EXPECT_EQ(said.substr(said.find('\n') + 1), "Try 'quavers --help' for more information.\n") << said;
        }
    }
}

// A screen asked for by name and not there: one line that says which, exit 1.
TEST(Program, AForcedScreenThatIsNotThereIsAnError) {
    const Outcome window = RunQuavers({"--window"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(window.code, 1);
    EXPECT_EQ(window.out, "");
    EXPECT_EQ(window.err,
              "quavers: --window: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
    // the child has no terminal (a session of its own, input from /dev/null)
    const Outcome terminal = RunQuavers({"--terminal"}, {});
    EXPECT_EQ(terminal.code, 1);
    EXPECT_EQ(terminal.out, "");
    EXPECT_EQ(std::count(terminal.err.begin(), terminal.err.end(), '\n'), 1) << terminal.err;
    EXPECT_EQ(terminal.err.rfind("quavers: ", 0), 0u) << terminal.err;
}

// A screen-saver daemon may send SIGTERM as soon as it has started the
// program: the signals it takes itself are blocked before any library's
// initialiser runs, and it ends with status 0, not 143.
TEST(Program, ItsSignalsAreBlockedBeforeAnyLibraryStarts) {
    const std::string directory = quavers_test::TempDirectory();
    quavers_test::SpawnOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"};
    // an AddressSanitizer build wants its runtime first among the libraries:
    // the probe goes before it, which its check would refuse
    const char* asan = getenv("ASAN_OPTIONS");
    options.set = {
        std::string("LD_PRELOAD=") + SIGNAL_MASK_PROBE, "QUAVERS_MASK_PROBE=" + directory + "/mask",
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
    options.stdoutPath = "/dev/null";
    options.stderrPath = "/dev/null";
    // --root with no display: ends at once, refused
    EXPECT_EQ(quavers_test::Wait(quavers_test::Spawn({QUAVERS_BINARY, "--root"}, options), 20), 1);
    EXPECT_EQ(quavers_test::ReadFile(directory + "/mask"), "blocked\n");
    std::filesystem::remove_all(directory);
}

// A run that needs a display becomes the window program; where it is not
// installed beside the program, a window or screen saver asked for says so
// in one line and exits 1.
TEST(Program, WithoutTheWindowProgramADisplaysRunIsRefusedInOneLine) {
    const std::string alone = quavers_test::TempDirectory();
    std::filesystem::copy_file(QUAVERS_BINARY, alone + "/quavers");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {{"--window"}, {"DISPLAY=:317"}},
        {{"--window"}, {}},
        {{"--root"}, {"DISPLAY=:317"}},
        {{"--window-id", "0x1234"}, {"DISPLAY=:317"}},
        {{}, {"DISPLAY=:317", "XSCREENSAVER_WINDOW=0x1234"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {alone + "/quavers"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(argv) + " " + testing::PrintToString(c.set));
        quavers_test::SpawnOptions options;
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"};
        options.set = c.set;
        options.stdoutPath = alone + "/stdout";
        options.stderrPath = alone + "/stderr";
        EXPECT_EQ(quavers_test::Wait(quavers_test::Spawn(argv, options), 20), 1);
        EXPECT_EQ(quavers_test::ReadFile(alone + "/stdout"), "");
        EXPECT_EQ(quavers_test::ReadFile(alone + "/stderr"),
                  "quavers: no window program (quavers-window) is installed with this one\n");
    }
    std::filesystem::remove_all(alone);
}

}  // namespace
