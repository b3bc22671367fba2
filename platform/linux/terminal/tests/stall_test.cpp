// The program on a pseudo-terminal that stalls: read slowly, as over a
// modem or a hanging ssh link, or not at all; stopped and continued over
// and over; told a TERM full of escapes. Whatever the terminal does, Esc
// and the ending signals end the show in bounded time and the terminal is
// put back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/linux/tests/support/pty_session.h"

namespace {

const std::string Farewell = "QUENTOBRIX - 0531-748261";
const std::string HalfBlock = "\xe2\x96\x80";
const std::string AlternateOn = "\x1b[?1049h", AlternateOff = "\x1b[?1049l";
const std::string CursorHidden = "\x1b[?25l", CursorShown = "\x1b[?25h";
const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM", "TERM"};
const std::vector<std::string> Terminal = {"TERM=xterm-256color", "LANG=C.UTF-8"};

void ExpectRestored(const pty::Session& session) {
    EXPECT_EQ(session.settingsNow(), session.settingsBefore());
    EXPECT_TRUE(pty::LeftMode(session.output(), AlternateOn, AlternateOff)) << "still on the alternate screen";
    EXPECT_TRUE(pty::LeftMode(session.output(), CursorHidden, CursorShown)) << "cursor still hidden";
}

// Seconds until the program has ended, reading at the session's rate; -1
// when it is still running after limit seconds (then killed). code gets
// the exit code.
double SecondsToEnd(pty::Session& session, double limit, int& code) {
    const double start = quavers_test::Now();
    code = session.Wait(limit);
    return code < 0 ? -1 : session.endedAt() - start;
}

TEST(TerminalStalls, EscAndSigtermEndTheShowHoweverSlowlyTheTerminalReads) {
    struct Case {
        const char* name;
        double rate;     // bytes a second the terminal reads; 0: none
        int signal;      // 0: Esc typed
        double seconds;  // the show has ended within
    };
    const Case cases[] = {
        {"Esc, 7,000 bytes/s", 7000, 0, 1.0},           {"Esc, 100 KB/s", 100000, 0, 0.3},
        {"SIGTERM, 7,000 bytes/s", 7000, SIGTERM, 1.0}, {"SIGTERM, never read again", 0, SIGTERM, 1.0},
        {"SIGINT, never read again", 0, SIGINT, 1.0},   {"Esc, never read again", 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        // a large terminal: a frame is tens of KB
        ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, Terminal, 160, 50));
        ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
        session.SetReadRate(c.rate);
        // the link fills up
        session.ReadUntil([](const std::string&) { return false; }, 2);
        if (c.signal)
            session.Signal(c.signal);
        else
            session.Type("\x1b");
        int code = 0;
        const double seconds = SecondsToEnd(session, 10, code);
        ASSERT_GE(seconds, 0) << "still running 10 s later";
        EXPECT_LE(seconds, c.seconds);
        EXPECT_EQ(code, 0);
        ExpectRestored(session);
        EXPECT_NE(session.output().find(Farewell), std::string::npos);
    }
}

// ^Z typed, then SIGCONT a moment later (as a shell's fg sends it), over and
// over: the show goes on, and Esc still ends it.
TEST(TerminalStalls, StoppedAndContinuedOverAndOverTheShowStillEnds) {
    struct Case {
        int cycles;
        double delay;  // seconds between ^Z and SIGCONT
    };
    const Case cases[] = {{60, 0}, {60, 0.003}, {30, 0.01}, {20, 0.03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycles) + " cycles, " + std::to_string(c.delay) + " s");
        pty::Session session;
        ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, Terminal, 160, 50));
        ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
        for (int i = 0; i < c.cycles; ++i) {
            session.Type("\x1a");
            if (c.delay > 0) session.ReadUntil([](const std::string&) { return false; }, c.delay);
            session.Signal(SIGCONT);
        }
        // a ^Z handled after the last SIGCONT leaves the program stopped,
        // as it would any job: continued as fg does, it goes on
        session.ReadUntil([](const std::string&) { return false; }, 0.3);
        session.Signal(SIGCONT);
        session.ReadUntil([](const std::string&) { return false; }, 0.5);
        session.Type("\x1b");
        EXPECT_EQ(session.Wait(10), 0) << "did not end after Esc";
        ExpectRestored(session);
        EXPECT_NE(session.output().find(Farewell), std::string::npos);
    }
}

// Whether the process is stopped (as a job is after ^Z).
bool Stopped(pid_t pid) {
    const std::string stat = quavers_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'T';
}

size_t Count(const std::string& text, const std::string& part, size_t from) {
    size_t n = 0;
    for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// ^Z, then fg: the show takes the terminal back once, and a key typed as
// soon as its picture is back is read (it is not dropped by the terminal
// being put back and taken again).
TEST(TerminalStalls, AContinuedShowTakesTheTerminalBackOnceAndHearsTheNextKey) {
    pty::Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, Terminal));
    ASSERT_TRUE(session.WaitForText(HalfBlock, 20)) << session.output();
    for (int cycle = 0; cycle < 8; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        session.Type("\x1a");
        ASSERT_TRUE(session.ReadUntil(
            [&](const std::string& out) {
                return pty::LeftMode(out, AlternateOn, AlternateOff) && Stopped(session.pid());
            },
            10))
            << "not stopped with the terminal back";
        const size_t stoppedAt = session.output().size();
        session.Signal(SIGCONT);
        ASSERT_TRUE(session.ReadUntil(
            [&](const std::string& out) { return out.find(HalfBlock, stoppedAt) != std::string::npos; }, 10))
            << "no picture after the continue";
        if (cycle == 7) break;  // the last: Esc at once
        session.ReadUntil([](const std::string&) { return false; }, 0.3);
        EXPECT_EQ(Count(session.output(), AlternateOn, stoppedAt), 1u) << "the terminal was taken more than once";
        EXPECT_EQ(Count(session.output(), AlternateOff, stoppedAt), 0u) << "the terminal was put back while running";
    }
    session.Type("\x1b");
    EXPECT_EQ(session.Wait(10), 0) << "did not end after Esc";
    ExpectRestored(session);
    EXPECT_NE(session.output().find(Farewell), std::string::npos);
}

// The refusal names the terminal's kind as TERM has it: quoted, and its
// start only, so no escape in it reaches the terminal.
TEST(TerminalStalls, TheRefusalQuotesTermAndBoundsIt) {
    struct Case {
        const char* name;
        std::string term;
        std::string shown;  // in the message
    };
    const Case cases[] = {
        {"a title and a colour", "x\x1b]0;pwned\a\x1b[31mRED", "TERM='x\\x1B]0;pwned\\x07\\x1B[31mRED'"},
        {"100 KB", std::string(100000, 'a') + "\x1b[31m", "TERM='" + std::string(64, 'a') + "'... (100005 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty::Session session;
        ASSERT_TRUE(session.Start({QUAVERS_BINARY}, NoDisplay, {"TERM=" + c.term, "LANG=C.UTF-8"}));
        EXPECT_EQ(session.Wait(10), 1);
        const std::string& out = session.output();
        EXPECT_NE(out.find(c.shown), std::string::npos) << out.substr(0, 300);
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape reached the terminal";
        EXPECT_EQ(out.find('\a'), std::string::npos) << "a bell reached the terminal";
        EXPECT_LE(out.size(), 300u);
        EXPECT_EQ(out.find('\n'), out.size() - 1);  // one line (the terminal adds CR)
    }
}

}  // namespace
