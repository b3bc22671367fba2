// The start-up questions on a pseudo-terminal that plays the terminal: one
// that never answers (the show starts with the symbols, a moment later),
// keys typed while the program waits, and each terminal's answers or the
// option leading to the protocol's bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/linux/tests/support/pty_session.h"

namespace {

const std::string Farewell = "QUENTOBRIX - 0531-748261";
const std::string HalfBlock = "\xe2\x96\x80";
const std::string KittyQuery = "\x1b_Gi=31,";
const std::string AttributesQuery = "\x1b[c";
const std::vector<std::string> NoDisplay = {"DISPLAY",   "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                            "COLORTERM", "TERM_PROGRAM",    "QUAVERS_TERMINAL_PICTURE"};

void Start(pty::Session& session, std::vector<std::string> arguments, std::vector<std::string> set = {}) {
    set.push_back("TERM=xterm-256color");
    set.push_back("LANG=C.UTF-8");
    arguments.insert(arguments.begin(), QUAVERS_BINARY);
    ASSERT_TRUE(session.Start(arguments, NoDisplay, set));
}

void EndWithEsc(pty::Session& session) {
    session.Type("\x1b");
    EXPECT_EQ(session.Wait(10), 0);
    EXPECT_NE(session.output().find(Farewell), std::string::npos);
    EXPECT_EQ(session.settingsNow(), session.settingsBefore());
}

TEST(PictureQuestions, ATerminalThatNeverAnswersGetsTheSymbolsAfterAShortWait) {
    pty::Session session;
    Start(session, {});
    ASSERT_TRUE(session.WaitForText(AttributesQuery, 20)) << session.output();
    const double asked = quavers_test::Now();
    ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << "no picture at all";
    // the wait is 0.4 s; the rest is allowance for a loaded machine
    EXPECT_LT(quavers_test::Now() - asked, 2.0) << "the questions held the show up";
    EXPECT_NE(session.output().find(KittyQuery), std::string::npos);
    EndWithEsc(session);
}

// Esc typed while the program waits for the answers is read afterwards:
// it ends the show.
TEST(PictureQuestions, AKeyTypedDuringTheWaitIsKept) {
    pty::Session session;
    Start(session, {});
    ASSERT_TRUE(session.WaitForText(AttributesQuery, 20)) << session.output();
    session.Type("\x1b");
    EXPECT_EQ(session.Wait(10), 0) << "the Esc typed during the wait was lost";
    EXPECT_NE(session.output().find(Farewell), std::string::npos);
}

TEST(PictureQuestions, TheAnswersOrTheChoiceGiveTheProtocol) {
    const std::string window = "\x1b[4;480;800t";  // the text area: 800 x 480 pixels
    struct Case {
        const char* name;
        std::vector<std::string> arguments, set;
        std::string answer;  // nothing: no questions expected
        std::string drawn;   // what starts each picture
    };
    const std::vector<Case> cases = {
        {"kitty", {}, {}, "\x1b_Gi=31;OK\x1b\\" + window + "\x1b[?62;c", "\x1b_Ga=T,"},
        {"xterm as a VT340", {}, {}, "\x1b[?1;0;256S" + window + "\x1b[?63;1;2;4;6;9;15;22c", "\x1bP0;1;0q"},
        {"xterm with 16 registers", {}, {}, "\x1b[?1;0;16S" + window + "\x1b[?63;1;2;4;6;9;15;22c", HalfBlock},
        {"iTerm2 by TERM_PROGRAM", {}, {"TERM_PROGRAM=iTerm.app"}, window + "\x1b[?62;22c", "\x1b]1337;File="},
        {"blocks asked for in kitty", {"--terminal-picture=blocks"}, {}, "", HalfBlock},
        {"blocks asked for in the environment", {}, {"QUAVERS_TERMINAL_PICTURE=blocks"}, "", HalfBlock},
        {"sixel asked for in kitty",
         {"--terminal-picture=sixel"},
         {},
         "\x1b_Gi=31;OK\x1b\\" + window + "\x1b[?62;c",
         "\x1bP0;1;0q"},
        {"the option over the environment",
         {"--terminal-picture=kitty"},
         {"QUAVERS_TERMINAL_PICTURE=sixel"},
         window + "\x1b[?62;c",
         "\x1b_Ga=T,"},
        {"kitty without its pixels: the symbols", {}, {}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", HalfBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        Start(session, c.arguments, c.set);
        if (!c.answer.empty()) {
            ASSERT_TRUE(session.WaitForText(AttributesQuery, 20)) << session.output();
            session.Type(c.answer);
        }
        ASSERT_TRUE(session.WaitForText(c.drawn, 20)) << session.output().substr(0, 400);
        if (c.answer.empty()) {
            EXPECT_EQ(session.output().find(KittyQuery), std::string::npos) << "asked all the same";
        }
        // one picture, one protocol
        for (const std::string& other :
             {std::string("\x1b_Ga=T,"), std::string("\x1bP0;1;0q"), std::string("\x1b]1337;File="), HalfBlock}) {
            if (other == c.drawn) continue;
            EXPECT_EQ(session.output().find(other), std::string::npos) << other.substr(1);
        }
        EndWithEsc(session);
    }
}

// The picture follows the terminal's size in pixels: a new size, the old
// picture taken away and the new one drawn at the new scale.
TEST(PictureQuestions, AResizedTerminalGetsThePictureAtItsNewSize) {
    pty::Session session;
    Start(session, {});
    session.Resize(100, 40, 800, 480);  // 640 x 480 fits
    ASSERT_TRUE(session.WaitForText(AttributesQuery, 20)) << session.output();
    session.Type("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
    ASSERT_TRUE(session.WaitForText(",s=640,v=480,", 20)) << session.output().substr(0, 400);
    const size_t before = session.output().size();
    session.Resize(125, 48, 1000, 768);  // 960 x 720 fits
    ASSERT_TRUE(session.ReadUntil(
        [&](const std::string& out) { return out.find(",s=960,v=720,", before) != std::string::npos; }, 20));
    const std::string after = session.output().substr(before);
    const size_t removed = after.find("\x1b_Ga=d,");
    EXPECT_NE(removed, std::string::npos) << "the old picture stayed";
    EXPECT_LT(removed, after.find(",s=960,v=720,"));
    EndWithEsc(session);
    // and taken away at the end
    EXPECT_GT(session.output().rfind("\x1b_Ga=d,"), session.output().rfind("\x1b_Ga=T,"));
}

// A terminal without terminfo colours (TERM=vt100) draws the show in its
// pixels when it has them (answered, or asked for); only a terminal with
// neither is refused, with a message that says so, and that says there is
// no display only when there is none.
TEST(PictureQuestions, ATerminalWithoutColoursDrawsInPixelsOrSaysItHasNeither) {
    const std::string window = "\x1b[4;480;800t";
    const std::string vt340 = "\x1b[?1;0;256S" + window + "\x1b[?63;1;2;4;6;9;15;22c";
    struct Case {
        const char* name;
        std::vector<std::string> arguments, set;
        std::string answer;  // typed once the questions came; nothing: none expected
        std::string drawn;   // what starts each picture; empty: refused
        std::string said;    // the refusal's words
    };
    const std::vector<Case> cases = {
        {"sixel answered", {}, {}, vt340, "\x1bP0;1;0q", ""},
        {"kitty answered", {}, {}, "\x1b_Gi=31;OK\x1b\\" + window + "\x1b[?62;c", "\x1b_Ga=T,", ""},
        {"sixel asked for, not answered", {"--terminal-picture=sixel"}, {}, window + "\x1b[?62;c", "\x1bP0;1;0q", ""},
        {"no pixels answered",
         {},
         {},
         "\x1b[?62;c",
         "",
         "quavers: no display, and this terminal (TERM='vt100') shows no colours and draws no pixels;"},
        {"blocks asked for", {"--terminal-picture=blocks"}, {}, "", "", "shows no colours and draws no pixels;"},
        {"a display, and --terminal",
         {"--terminal"},
         {"DISPLAY=:99"},
         "\x1b[?62;c",
         "",
         "quavers: this terminal (TERM='vt100') shows no colours and draws no pixels;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), QUAVERS_BINARY);
        std::vector<std::string> set = c.set;
        set.insert(set.end(), {"TERM=vt100", "LANG=C.UTF-8"});
        ASSERT_TRUE(session.Start(arguments, NoDisplay, set));
        if (!c.answer.empty()) {
            ASSERT_TRUE(session.WaitForText(AttributesQuery, 20)) << session.output();
            session.Type(c.answer);
        }
        if (c.drawn.empty()) {
            EXPECT_EQ(session.Wait(10), 1);
            EXPECT_NE(session.output().find(c.said), std::string::npos) << session.output();
            EXPECT_EQ(session.settingsNow(), session.settingsBefore());
            continue;
        }
        ASSERT_TRUE(session.WaitForText(c.drawn, 20)) << session.output().substr(0, 400);
        EndWithEsc(session);
    }
}

TEST(PictureQuestions, AnUnknownValueIsAUsageError) {
    pty::Session environment;
    Start(environment, {}, {"QUAVERS_TERMINAL_PICTURE=png"});
    EXPECT_EQ(environment.Wait(10), 2);
    EXPECT_NE(environment.output().find("QUAVERS_TERMINAL_PICTURE"), std::string::npos) << environment.output();
    pty::Session option;
    Start(option, {"--terminal-picture=png"});
    EXPECT_EQ(option.Wait(10), 2);
    EXPECT_NE(option.output().find("quavers: invalid terminal picture 'png'"), std::string::npos) << option.output();
}

}  // namespace
