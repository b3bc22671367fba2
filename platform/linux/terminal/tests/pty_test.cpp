// The quavers program on a pseudo-terminal of its own (no display): how
// each signal ends it and that the terminal is left as it was; keys typed
// the hostile way; what it writes for each kind of terminal (TERM and
// COLORTERM); and a DISPLAY that names no server.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "platform/linux/tests/support/pty_session.h"

namespace {

const std::string Farewell = "QUENTOBRIX - 0531-748261";
const std::string Credit = "Code: Pelwinke/QeLM";
const std::string HalfBlock = "\xe2\x96\x80";
const std::string AlternateOn = "\x1b[?1049h", AlternateOff = "\x1b[?1049l";
const std::string CursorHidden = "\x1b[?25l", CursorShown = "\x1b[?25h";
const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM", "TERM"};

// Starts the program on a terminal of the given kind and waits for its
// first picture.
void StartShow(pty::Session& session, std::vector<std::string> set = {"TERM=xterm-256color"}) {
    set.push_back("LANG=C.UTF-8");
    ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, set));
    ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
}

// The terminal as it was: settings, main screen, cursor shown.
void ExpectRestored(const pty::Session& session) {
    EXPECT_EQ(session.settingsNow(), session.settingsBefore());
    EXPECT_TRUE(pty::LeftMode(session.output(), AlternateOn, AlternateOff)) << "still on the alternate screen";
    EXPECT_TRUE(pty::LeftMode(session.output(), CursorHidden, CursorShown)) << "cursor still hidden";
}

TEST(TerminalSignals, EachSignalEndsTheShowAsItShouldAndRestoresTheTerminal) {
    struct Case {
        int signal;
        int code;       // the exit code, 128 + n for death by signal n
        bool farewell;  // the show ended as with Esc
    };
    const Case cases[] = {
        // the ones docs/hosts.md lists end the show as Esc does
        {SIGINT, 0, true},
        {SIGTERM, 0, true},
        {SIGHUP, 0, true},
        // every other signal whose default ends the process still does,
        // after the terminal is put back
        {SIGUSR1, 128 + SIGUSR1, false},
        {SIGUSR2, 128 + SIGUSR2, false},
        {SIGALRM, 128 + SIGALRM, false},
        {SIGXCPU, 128 + SIGXCPU, false},
        {SIGXFSZ, 128 + SIGXFSZ, false},
        {SIGVTALRM, 128 + SIGVTALRM, false},
        {SIGPROF, 128 + SIGPROF, false},
        {SIGPOLL, 128 + SIGPOLL, false},
        {SIGPWR, 128 + SIGPWR, false},
        {SIGSTKFLT, 128 + SIGSTKFLT, false},
        {SIGRTMIN + 2, 128 + SIGRTMIN + 2, false},
        {SIGRTMAX, 128 + SIGRTMAX, false},
        {SIGQUIT, 128 + SIGQUIT, false},
        {SIGSEGV, 128 + SIGSEGV, false},
        {SIGABRT, 128 + SIGABRT, false},
        // the pipe signal is ignored, the window signal redraws: the show
        // goes on until Esc
        {SIGPIPE, 0, true},
        {SIGWINCH, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        pty::Session session;
        StartShow(session);
        session.Signal(c.signal);
        if (c.signal == SIGPIPE || c.signal == SIGWINCH) {
            session.ReadUntil([](const std::string&) { return false; }, 0.5);
            EXPECT_TRUE(session.Running()) << "ended by a signal that must not end it";
            session.Type("\x1b");
        }
        EXPECT_EQ(session.Wait(10), c.code);
        ExpectRestored(session);
        EXPECT_EQ(session.output().find(Farewell) != std::string::npos, c.farewell);
    }
}

// Bursts of signal characters typed at the terminal (^C, ^Z and ^\ among
// them) and of signals sent at once: however they mix, the terminal ends
// as it was, and the bytes that put it back reach it (none discarded by
// the terminal's flush on a signal character). Each burst is tried a few
// times: a fault here shows in some runs, not all.
TEST(TerminalSignals, BurstsOfSignalsAlwaysLeaveTheTerminalAsItWas) {
    std::string everyByte;
    for (int i = 0; i < 20; ++i)
        for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    std::string interruptQuit;
    for (int i = 0; i < 20; ++i) interruptQuit += "\x03\x1c";
    std::string mixed;
    for (int i = 0; i < 20; ++i) mixed += "\x1a\x03\x1c";
    struct Case {
        const char* name;
        bool early;             // typed as the answer to the start-up questions
        std::string typed;      // bytes typed at once
        std::vector<int> sent;  // signals sent at once, after the bytes
    };
    const Case cases[] = {
        {"every byte x20 as the start-up answer", true, everyByte, {}},
        {"every byte x20 during the show", false, everyByte, {}},
        {"^C ^\\ x20", false, interruptQuit, {}},
        {"^Z ^C ^\\ x20", false, mixed, {}},
        {"SIGQUIT and SIGUSR1 at once", false, "", {SIGQUIT, SIGUSR1}},
        {"SIGINT, SIGQUIT and SIGTERM at once", false, "", {SIGINT, SIGQUIT, SIGTERM}},
        {"SIGUSR1 x5 and ^\\ x20", false, std::string(20, '\x1c'), {SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1}},
    };
    constexpr int Runs = 4;
    for (const Case& c : cases) {
        for (int run = 0; run < Runs; ++run) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run + 1));
            pty::Session session;
            if (c.early) {
                ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, {"TERM=xterm-256color", "LANG=C.UTF-8"}));
                ASSERT_TRUE(session.WaitForText("\x1b[c", 20)) << "no start-up question";
            } else {
                StartShow(session);
            }
            session.Type(c.typed);
            for (int s : c.sent) session.Signal(s);
            // a ^Z stops the program: continued as a shell's fg would,
            // and ended with Esc if the burst left it running
            int code = -1;
            for (int tries = 0; tries < 40 && code < 0; ++tries) {
                code = session.Wait(0.5, false);
                if (code >= 0) break;
                session.Signal(SIGCONT);
                session.Type("\x1b");
            }
            if (code < 0) code = session.Wait(0);
            EXPECT_GE(code, 0) << "the program did not end";
            // a ^S of the burst that the terminal reads once its own
            // settings are back (IXON) stops its output, as on any
            // terminal: ^Q, as the user would type, lets the rest through
            session.Type("\x11");
            session.ReadUntil([](const std::string&) { return false; }, 0.3);
            ExpectRestored(session);
        }
    }
}

TEST(TerminalKeys, EscEndsTheShowHoweverTheKeysArrive) {
    struct Typed {
        std::string bytes;
        double pauseAfter;  // seconds
    };
    struct Case {
        const char* name;
        bool kitty;  // answer the keyboard protocol's query first
        std::vector<Typed> typed;
    };
    const std::vector<Case> cases = {
        {"a lone Esc", false, {{"\x1b", 0}}},
        {"Alt+[ then Esc", false, {{"\x1b[", 0.2}, {"\x1b", 0}}},
        {"Alt+] then Esc", false, {{"\x1b]", 0.2}, {"\x1b", 0}}},
        {"Alt+Shift+O then Esc", false, {{"\x1bO", 0.2}, {"\x1b", 0}}},
        {"a paste after Alt+[ then Esc", false, {{"\x1b[" + std::string(1 << 20, '1'), 0.2}, {"\x1b", 0}}},
        {"Ctrl+C as a byte", false, {{"\x03", 0}}},
        {"kitty: Esc pressed and released in one read", true, {{"\x1b[27u\x1b[27;1:3u", 0}}},
        {"kitty: Esc pressed, released 0.3 s later", true, {{"\x1b[27u", 0.3}, {"\x1b[27;1:3u", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        StartShow(session);
        if (c.kitty) {
            ASSERT_TRUE(session.WaitForText("\x1b[?u", 5));
            session.Type("\x1b[?0u\x1b[?62;22c");
            ASSERT_TRUE(session.WaitForText("\x1b[>11u", 5)) << "the protocol was not switched on";
        }
        for (const Typed& t : c.typed) {
            session.Type(t.bytes);
            quavers_test::Pause(t.pauseAfter);
        }
        EXPECT_EQ(session.Wait(5), 0);
        ExpectRestored(session);
        EXPECT_NE(session.output().find(Farewell), std::string::npos);
    }
}

// The colour forms in SGR sequences: "38;2" 24-bit, "38;5" 256-colour,
// "30".."37" and "40".."47" 8 colours, "90".."97" and "100".."107" the
// bright 8.
std::set<std::string> ColourForms(const std::string& output) {
    std::set<std::string> forms;
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), sgr); it != std::sregex_iterator(); ++it) {
        std::vector<int> values;
        const std::string parameters = (*it)[1];
        size_t start = 0;
        while (start <= parameters.size()) {
            size_t end = parameters.find(';', start);
            if (end == std::string::npos) end = parameters.size();
            values.push_back(atoi(parameters.substr(start, end - start).c_str()));
            start = end + 1;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            const int v = values[i];
            if ((v == 38 || v == 48) && i + 1 < values.size()) {
                forms.insert(values[i + 1] == 2 ? "24-bit" : "256");
                i += values[i + 1] == 2 ? 4 : 2;
            } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) {
                forms.insert("8");
            } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
                forms.insert("bright");
            }
        }
    }
    return forms;
}

// A terminal description made for the test: cursor addressing and 256
// colours, but no alternate screen and no way to hide the cursor.
std::string CompileBareTerminal(const std::string& directory) {
    std::ofstream source(directory + "/bare.src");
    source << "quavers-bare|cursor addressing and colours only,\n"
              "\tcolors#256, cols#80, lines#24, pairs#65536,\n"
              "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[0m,\n"
              "\tsetaf=\\E[38;5;%p1%dm, setab=\\E[48;5;%p1%dm,\n";
    source.close();
    int code = 0;
    quavers_test::Run({"tic", "-o", directory, directory + "/bare.src"}, 20, &code);
    return code == 0 ? directory : std::string();
}

TEST(TerminalKinds, WhatIsWrittenFollowsTheTerminalsCapabilities) {
    const std::string terminfo = CompileBareTerminal(quavers_test::TempDirectory());
    ASSERT_FALSE(terminfo.empty()) << "tic could not compile the test's terminal description";
    struct Case {
        std::vector<std::string> set;
        bool shows;                   // false: a one-line refusal, exit 1
        std::set<std::string> forms;  // the colour forms of the picture and farewell
        bool alternate;               // the alternate screen
        bool hidesCursor;
    };
    const std::vector<Case> cases = {
        {{}, false, {}, false, false},
        {{"TERM=dumb"}, false, {}, false, false},
        {{"TERM=no-such-terminal"}, false, {}, false, false},
        // cursor addressing, no colours: asked whether it draws pixels
        // (the test's terminal does not answer), then refused
        {{"TERM=vt100"}, false, {}, false, false},
        {{"TERM=xterm"}, true, {"8"}, true, true},
        {{"TERM=linux"}, true, {"8"}, false, true},                  // the console has no alternate screen
        {{"TERM=rxvt-unicode"}, true, {"8", "bright"}, true, true},  // 88 colours: the 16 are used
        {{"TERM=xterm-256color"}, true, {"256"}, true, true},
        {{"TERM=xterm-256color", "COLORTERM=truecolor"}, true, {"24-bit"}, true, true},
        {{"TERM=xterm", "COLORTERM=24bit"}, true, {"24-bit"}, true, true},
        {{"TERM=quavers-bare", "TERMINFO=" + terminfo}, true, {"256"}, false, false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& s : c.set) name += s + " ";
        SCOPED_TRACE(name.empty() ? "TERM unset" : name);
        pty::Session session;
        std::vector<std::string> set = c.set;
        set.push_back("LANG=C.UTF-8");
        ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, set));
        if (!c.shows) {
            EXPECT_EQ(session.Wait(10), 1);
            // after the questions, if any
            const size_t asked = session.output().rfind("\x1b[c");
            const std::string out = session.output().substr(asked == std::string::npos ? 0 : asked + 3);
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
            EXPECT_NE(out.find("quavers-render"), std::string::npos) << out;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line (the terminal adds CR)
            EXPECT_EQ(session.settingsNow(), session.settingsBefore());
            continue;
        }
        ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
        session.Type("\x1b");
        EXPECT_EQ(session.Wait(10), 0);
        ExpectRestored(session);
        const std::string& out = session.output();
        EXPECT_NE(out.find(Farewell), std::string::npos);
        EXPECT_EQ(ColourForms(out), c.forms);
        EXPECT_EQ(out.find(AlternateOn) != std::string::npos, c.alternate);
        EXPECT_EQ(out.find(CursorHidden) != std::string::npos, c.hidesCursor);
    }
    std::filesystem::remove_all(terminfo);
}

// The farewell on a terminal while the show is in a window (SDL's dummy
// driver, named): painted only where the terminal shows colours.
TEST(TerminalKinds, TheFarewellIsPaintedOnlyOnAColourTerminal) {
    struct Case {
        const char* term;
        std::set<std::string> forms;
    };
    const Case cases[] = {{"TERM=dumb", {}}, {"TERM=xterm", {"8"}}, {"TERM=xterm-256color", {"256"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        pty::Session session;
        ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, {"SDL_VIDEODRIVER=dummy", c.term, "LANG=C.UTF-8"}));
        session.ReadUntil([](const std::string&) { return false; }, 1);
        session.Signal(SIGTERM);
        EXPECT_EQ(session.Wait(10), 0);
        const std::string& out = session.output();
        EXPECT_NE(out.find(Farewell), std::string::npos) << out;
        EXPECT_EQ(ColourForms(out), c.forms) << out;
        if (c.forms.empty()) {
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        }
    }
}

// A DISPLAY left over from a session that has ended: the show goes to the
// terminal instead of an invisible window.
TEST(StaleDisplay, TheShowFallsBackToTheTerminal) {
    pty::Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, {"DISPLAY=:317", "TERM=xterm-256color", "LANG=C.UTF-8"}));
    ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
    session.Type("\x1b");
    EXPECT_EQ(session.Wait(10), 0);
    ExpectRestored(session);
    EXPECT_NE(session.output().find(Farewell), std::string::npos);
}

// The board a service's settings file names, passed in the environment:
// the show in the terminal says it in its farewell.
TEST(TerminalBoard, TheSettingsBoardIsTheFarewells) {
    pty::Session session;
    ASSERT_TRUE(session.Start(
        {QUAVERS_BINARY}, NoDisplay,
        {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAVERS_BOARD_NAME=my bbs", "QUAVERS_BOARD_NUMBER=555-1234"}));
    ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
    session.Type("\x1b");
    EXPECT_EQ(session.Wait(10), 0);
    EXPECT_NE(session.output().find("get them at: MY BBS - 555-1234"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find(Farewell), std::string::npos);
}

// A run in the terminal loads none of the window's libraries, even with a
// display named: --terminal asked for, or the window program not there
// (the show then goes to the terminal, as when no window opens).
TEST(TerminalProgram, ATerminalRunLoadsNoWindowLibrary) {
    const std::string alone = quavers_test::TempDirectory();
    std::filesystem::copy_file(QUAVERS_BINARY, alone + "/quavers");
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"--terminal, a display named", {QUAVERS_BINARY, "--terminal"}},
        {"no window program beside it, a display named", {alone + "/quavers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        ASSERT_TRUE(session.Start(c.argv, NoDisplay, {"TERM=xterm-256color", "LANG=C.UTF-8", "DISPLAY=:317"}));
        ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
        const std::string maps = quavers_test::ReadFile("/proc/" + std::to_string(session.pid()) + "/maps");
        ASSERT_NE(maps.find("libc.so"), std::string::npos) << "no map of the process";
        for (const char* library : {"libSDL2", "libX11", "libXext"})
            EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
        session.Type("\x1b");
        EXPECT_EQ(session.Wait(10), 0);
        ExpectRestored(session);
    }
    std::filesystem::remove_all(alone);
}

}  // namespace
