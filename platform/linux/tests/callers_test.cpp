// The program as a board's caller meets it: --telnet on a socket, --door
// with drop files, and callers who misbehave.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "platform/linux/tests/support/telnet_caller.h"
#include "platform/linux/tests/support/pty_session.h"

namespace {

using caller::Script;
using caller::Session;

// Runs the built program as a board's caller meets it, through the Session harness, and checks
// what reaches that caller. This covers the telnet offers, a picture suited to each announced
// terminal, a redraw on a new size, the farewell on Esc, and a quiet exit on hang-up. BbsFault
// scans captured output for anything a plain BBS terminal could misread, and FarthestCell finds
// the farthest cell a cursor move names. Hostile cases send junk and floods and bound peak memory
// through /proc; door cases write drop files into a temporary folder and hand over a descriptor. A
// last test goes through systemd's socket activator and the system telnet client.
const std::string Farewell = "Now you've seen the notes";
// The farewell's board number, which the caller's Esc is held until.
const std::string FarewellEnd = "0531-748261";

// Everything a BBS terminal could misread in what it was sent: a byte
// above 0x7F that is not one of the five CP437 blocks, a control other
// than CR, LF and ESC, an escape sequence other than cursor moves, erase,
// SGR 0, 1, 30-37 and 40-47, the device attributes question and the
// cursor's ?25 h/l (for CTerm), or a sixel picture (for CTerm). Empty when
// there is none.
std::string BbsFault(const std::string& data, bool sixelAllowed) {
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // High bytes pass only from 0xDB to 0xDF, the five block bytes; 0xDF passes, while 0xB0
        // returns "byte 176 at i".
        if (c >= 0x80) {
            if (c < 0xDB || c > 0xDF) return "byte " + std::to_string(c) + " at " + std::to_string(i);
            continue;
        }
        // Apart from CR, LF and ESC, any byte below 0x20 is a fault; a bell returns "control 7".
        if (c < 0x20 && c != '\r' && c != '\n' && c != 0x1b) return "control " + std::to_string(c);
        if (c != 0x1b) continue;
        // When sixel is allowed, a DCS introducer skips everything up to the next ESC backslash
        // unchecked. i lands on the backslash, so the loop's ++i steps past it.
        if (sixelAllowed && data.compare(i, 2, "\x1bP") == 0) {
            const size_t end = data.find("\x1b\\", i);
            if (end == std::string::npos) return "an unended sixel picture";
            i = end + 1;
            continue;
        }
        // Accepted: CSI with digits and semicolons ending in A, B, C, D, H, J or m, or exactly
        // ?25h, ?25l or c. The ^ anchors hold because rest begins at the ESC, and the regex is
        // static so it compiles once.
        static const std::regex sequence("^\x1b\\[([0-9;]*)([ABCDHJm])|^\x1b\\[(\\?25[hl]|c)");
        std::smatch m;
        // Only the next 24 bytes are searched, keeping each match cheap on a large capture; a
        // sequence longer than that cannot match and is reported.
        const std::string rest = data.substr(i, 24);
        if (!std::regex_search(rest, m, sequence)) return "sequence " + rest.substr(0, 12);
        // SGR parameters are split on semicolons, an empty field counting as 0. "1;37;44" passes,
        // "38;5;208" fails at 38, and a bare ESC[m reads as one 0.
        if (m[2] == "m") {
            size_t at = 0;
            const std::string p = m[1];
            // at may equal the size, so a trailing empty field after the last semicolon is still
            // read as 0.
            while (at <= p.size()) {
                const size_t semi = std::min(p.find(';', at), p.size());
                const int n = semi > at ? std::stoi(p.substr(at, semi - at)) : 0;
                if (!(n == 0 || n == 1 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47)))
                    return "SGR " + std::to_string(n);
                at = semi + 1;
            }
        }
        // Moves to the sequence's last byte; the for loop's ++i then passes it.
        i += static_cast<size_t>(m.length(0)) - 1;
    }
    return "";
}

// The largest row and column that a cursor move names.
std::pair<int, int> FarthestCell(const std::string& data) {
    // Only moves naming both row and column count, so ESC[H is ignored. Rows and columns are
    // maximised separately, so the pair need not come from one move; with no moves the result is
    // {0, 0}.
    static const std::regex move("\x1b\\[([0-9]+);([0-9]+)H");
    int row = 0, column = 0;
    for (std::sregex_iterator it(data.begin(), data.end(), move), end; it != end; ++it) {
        row = std::max(row, std::stoi((*it)[1]));
        column = std::max(column, std::stoi((*it)[2]));
    }
    return {row, column};
}

// How the show is expected to draw: BBS block bytes, a sixel picture, or the terminal's own path
// with UTF-8 symbols and the alternate screen.
enum class Picture { Bbs, Sixel, Terminal };

struct CallerCase {
    const char* name;
    Script script;
    Picture picture;
    int rows, columns;  // the largest cell it may draw in
};

class Callers : public testing::TestWithParam<CallerCase> {};

TEST_P(Callers, EachGetsThePictureItsTerminalDrawsThenTheFarewellOnEsc) {
    const CallerCase& c = GetParam();
    Session session;
    // Each case starts the show in telnet mode against its scripted caller.
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, c.script));
    // the picture: a few frames of it
    ASSERT_TRUE(session.Pump(
        [&](const std::string& d) {
            // The picture counts as drawn once a sixel introducer appears, or otherwise once a
            // cursor move passes half the case's rows.
            return c.picture == Picture::Sixel ? d.find("\x1bP") != std::string::npos
                                               : FarthestCell(d).first > c.rows / 2;
        },
        20))
        << c.name;
    // A predicate that is never true just lets more frames arrive for the given time before Esc is
    // sent.
    session.Pump([](const std::string&) { return false; }, 0.5);
    session.Send("\x1b");
    EXPECT_EQ(session.Wait(15), 0) << c.name;
    const std::string data = session.data();
    EXPECT_NE(data.find(Farewell), std::string::npos) << c.name;
    // The farthest cell over the whole capture, farewell included, must lie within the case's
    // bounds.
    const auto [row, column] = FarthestCell(data);
    EXPECT_LE(row, c.rows) << c.name;
    EXPECT_LE(column, c.columns) << c.name;
    // the negotiation: character mode, binary, the size and the type asked
    const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f\xff\xfd\x18";
    // The offers must be the very first bytes on the wire, in this order, before any picture.
    EXPECT_EQ(session.wire().compare(0, offers.size(), offers), 0) << c.name;
    if (c.picture == Picture::Terminal) {
        // the terminal's own path: its alternate screen and UTF-8 symbols
        EXPECT_NE(data.find("\x1b[?1049h"), std::string::npos) << c.name;
        EXPECT_NE(data.find("\xe2\x96"), std::string::npos) << c.name;
    } else {
        // Every other path must pass BbsFault, with sixel allowed only in the Sixel case; a Bbs
        // picture must also contain the 0xDF block byte.
        EXPECT_EQ(BbsFault(data, c.picture == Picture::Sixel), "") << c.name;
        if (c.picture == Picture::Bbs) {
            EXPECT_NE(data.find('\xdf'), std::string::npos) << c.name;
        }
    }
}

// Sets the terminal types, the size, whether the size is reported, and the attributes reply that
// the scripted caller uses.
Script TelnetScript(std::vector<std::string> types, int columns, int rows, bool sendSize, std::string attributes) {
    Script s;
    s.types = std::move(types);
    s.columns = columns;
    s.rows = rows;
    s.sendSize = sendSize;
    s.attributes = std::move(attributes);
    return s;
}

// A caller that takes no part in negotiation, used for the no-negotiation case, the hostile inputs
// and the doors.
Script Silent() {
    Script s;
    s.telnet = false;
    return s;
}

// The attributes reply of the CTerm case, which expects sixel; the old CTerm case replies with one
// differing only in its last number and expects block bytes.
const char Cterm[] = "\x1b[=67;84;101;114;109;1;190c";

// ANSI callers may draw one column short of their width (131 of 132, 79 of 80), while xterm and
// CTerm may use the full width. An ANSI caller with no size report, an unknown type, or no
// negotiation at all is held to 25 rows and 79 columns.
INSTANTIATE_TEST_SUITE_P(
    Table, Callers,
    testing::Values(
        CallerCase{"xterm-256color", TelnetScript({"xterm-256color", "xterm"}, 100, 30, true, "\x1b[?62;22c"),
                   Picture::Terminal, 30, 100},
        CallerCase{"ANSI with a size", TelnetScript({"ANSI"}, 132, 50, true, ""), Picture::Bbs, 50, 131},
        CallerCase{"ANSI without a size", TelnetScript({"ANSI"}, 0, 0, false, ""), Picture::Bbs, 25, 79},
        CallerCase{"CTerm", TelnetScript({"SYNCTERM", "ANSI-BBS"}, 80, 25, true, Cterm), Picture::Sixel, 25, 80},
        CallerCase{"an old CTerm", TelnetScript({"ANSI"}, 80, 25, true, "\x1b[=67;84;101;114;109;1;150c"), Picture::Bbs,
                   25, 79},
        CallerCase{"an unknown type", TelnetScript({"QUAVER-TERM-9000"}, 80, 25, true, ""), Picture::Bbs, 25, 79},
        CallerCase{"no negotiation at all", Silent(), Picture::Bbs, 25, 79}),
    [](const testing::TestParamInfo<CallerCase>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes _; "ANSI with a size" becomes ANSI_with_a_size.
        for (const char* p = info.param.name; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The first picture must stay within 25 rows. A size report of 160 columns by 60 rows must then
// bring moves past row 40, with no column beyond 159.
TEST(Callers, ANewWindowSizeRedrawsThePictureAtIt) {
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, TelnetScript({"ANSI"}, 80, 25, true, "")));
    ASSERT_TRUE(session.WaitFor("\xdf", 20));
    session.Pump([](const std::string&) { return false; }, 0.5);
    EXPECT_LE(FarthestCell(session.data()).first, 25);
    session.Send(Session::SizeReport(160, 60));
    EXPECT_TRUE(session.Pump([](const std::string& d) { return FarthestCell(d).first > 40; }, 10));
    session.Send("\x1b");
    EXPECT_EQ(session.Wait(15), 0);
    EXPECT_LE(FarthestCell(session.data()).second, 159);
}

TEST(Callers, AHangUpEndsTheProcessAtOnceAndQuietly) {
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, TelnetScript({"ANSI"}, 80, 25, true, "")));
    ASSERT_TRUE(session.WaitFor("\xdf", 20));
    // The time is taken before HangUp, so the bound covers the whole way from hang-up to exit;
    // nothing may appear on standard error.
    const double hungUp = quavers_test::Now();
    session.HangUp();
    EXPECT_EQ(session.Wait(10), 0);
    EXPECT_LT(session.endedAt() - hungUp, 2.0);
    EXPECT_EQ(session.errors(), "");
}

// ---- hostile callers --------------------------------------------------

// Resident memory at its peak, in KiB (VmHWM), while the process lives.
long PeakKib(pid_t pid) {
    // Reads /proc/<pid>/status, whose VmHWM line gives the peak resident size in kB. stol skips
    // the spaces after the six-character label and stops at " kB". Returns -1 if the process is
    // gone or the line is missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct HostileCase {
    const char* name;
    // A function rather than a string, so each case builds its large input only when it runs.
    std::string (*bytes)();
    bool thenEsc;  // the caller still gets the show and ends it with Esc
};

std::string Random() {
    // The fixed seed makes the 200,000 bytes the same on every run.
    std::mt19937 random(7);
    std::string s(200000, '\0');
    for (char& c : s) c = static_cast<char>(random() & 255);
    return s;
}
std::string IacGarbage() {
    // Fixed seed; 100,000 bytes, each drawn from the thirteen values in commands.
    std::mt19937 random(11);
    std::string s;
    const unsigned char commands[] = {255, 254, 253, 252, 251, 250, 240, 241, 246, 24, 31, 1, 0};
    for (int i = 0; i < 100000; ++i) s += static_cast<char>(commands[random() % sizeof commands]);
    // whatever state that left, a subnegotiation's end and a plain byte
    return s + "\xff\xf0\xff\xf0x";
}
// Opens a subnegotiation, then sends 1 MiB of filler with no end; the case hangs up instead of
// pressing Esc.
std::string EndlessSubnegotiation() { return "\xff\xfa\x1f" + std::string(1 << 20, '\x07'); }
// The two size extremes, 0 by 0 and 65535 by 65535, the largest 16-bit value; both cases still end
// with Esc.
std::string SizeZero() { return Session::SizeReport(0, 0); }
std::string SizeHuge() { return Session::SizeReport(65535, 65535); }
// Two terminal-type subnegotiations: the first carries a clear-screen, a bell and a window-title
// sequence holding "owned", the second 100,000 'T's. The test then checks that neither text comes
// back.
std::string HostileTypes() {
    std::string s = "\xff\xfb\x18";
    s += "\xff\xfa\x18";
    s += '\0';
    s += "\x1b[2J\x07\x1b]0;owned\x07";
    s += "\xff\xf0";
    s += "\xff\xfa\x18";
    s += '\0';
    s += std::string(100000, 'T');
    s += "\xff\xf0";
    return s;
}
// 2 << 20 is 2 MiB of keystrokes.
std::string KeyFlood() { return std::string(2 << 20, 'k'); }

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, NoCrashBoundedMemoryAndNothingMisreadable) {
    const HostileCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, Silent()));
    // The whole input goes out at once, and peak memory is sampled both at once and after the
    // pause.
    session.Send(c.bytes());
    long peak = PeakKib(session.pid());
    if (c.thenEsc) {
        session.Pump([](const std::string&) { return false; }, 4);
        peak = std::max(peak, PeakKib(session.pid()));
        session.Send("\x1b");
        EXPECT_EQ(session.Wait(20), 0) << c.name;
        EXPECT_NE(session.data().find(Farewell), std::string::npos) << c.name;
    } else {
        session.Pump([](const std::string&) { return false; }, 3);
        peak = std::max(peak, PeakKib(session.pid()));
        session.HangUp();
        EXPECT_EQ(session.Wait(10), 0) << c.name;
    }
    // the show's own memory is a few MB beside the libraries; a caller
    // adds little to it whatever they send
    EXPECT_GT(peak, 0) << c.name;
    // 64 * 1024 KiB is 64 MiB.
    EXPECT_LT(peak, 64 * 1024) << c.name;
    RecordProperty("peak_kib", std::to_string(peak));
    const std::string data = session.data();
    // The silent caller announces no type, so the output must stay in the plain BBS form with
    // sixel disallowed.
    EXPECT_EQ(BbsFault(data, false), "") << c.name;
    EXPECT_EQ(data.find("owned"), std::string::npos) << c.name;
    // Neither hostile terminal-type text may be echoed back, in whole or as a run of its T's.
    EXPECT_EQ(data.find("TTTTTTTT"), std::string::npos) << c.name;
    const auto [row, column] = FarthestCell(data);
    // Even the 65535-by-65535 report must not lead to moves past cell 4096.
    EXPECT_LE(row, 4096) << c.name;
    EXPECT_LE(column, 4096) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile,
                         testing::Values(HostileCase{"random_bytes", Random, false},
                                         HostileCase{"IAC_garbage", IacGarbage, true},
                                         HostileCase{"endless_subnegotiation", EndlessSubnegotiation, false},
                                         HostileCase{"size_0x0", SizeZero, true},
                                         HostileCase{"size_65535x65535", SizeHuge, true},
                                         HostileCase{"terminal_types_with_escapes_and_no_end", HostileTypes, true},
                                         HostileCase{"key_flood", KeyFlood, true}),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(Hostile, ACallerWhoStopsReadingIsLetGo) {
    Session session;
    // Started with QUAVERS_TEST_CALLER_IDLE_MS=3000 in its environment. Once the caller stops
    // reading, the process must exit 0 on its own within the wait.
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, TelnetScript({"ANSI"}, 80, 25, true, ""),
                              {"QUAVERS_TEST_CALLER_IDLE_MS=3000"}));
    ASSERT_TRUE(session.WaitFor("\xdf", 20));
    session.StopReading();
    EXPECT_EQ(session.Wait(60), 0);
}

TEST(Hostile, EscFromACallerWhoStopsReadingStillEndsTheCall) {
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, TelnetScript({"ANSI"}, 80, 25, true, "")));
    ASSERT_TRUE(session.WaitFor("\xdf", 20));
    session.StopReading();
    // The pause lets output back up before Esc, so the farewell meets a caller who does not read.
    quavers_test::Pause(3);
    const double esc = quavers_test::Now();
    session.Send("\x1b");
    EXPECT_EQ(session.Wait(20), 0);
    // the farewell waits a bounded time for a caller who does not read
    EXPECT_LT(session.endedAt() - esc, 8.0);
}

// A caller on a slow line (a modem's small buffer, 7,000 bytes a second)
// who holds Esc, the key repeating until the farewell comes: the caller's
// bytes still arriving at the end must not reset the connection and take
// the farewell with them.
class SlowCallerHoldingEsc : public testing::TestWithParam<const char*> {};

TEST_P(SlowCallerHoldingEsc, GetsTheWholeFarewellBeforeTheEnd) {
    Session session;
    // The session runs over TCP with a 4096 buffer, and ReadAt sets the slow reading rate.
    session.UseTcp(4096);
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"}, TelnetScript({GetParam()}, 80, 25, true, "\x1b[?62;22c")));
    session.ReadAt(7000);
    ASSERT_TRUE(session.Pump([](const std::string& d) { return FarthestCell(d).first > 12; }, 30));
    // held: pressed, then repeated every 50 ms until the farewell or the end
    const double end = quavers_test::Now() + 20;
    // Esc is resent every 0.05 until FarewellEnd appears, the process ends, or the limit passes,
    // so the caller's bytes are still in flight when the show closes.
    while (session.data().find(FarewellEnd) == std::string::npos && !session.ended() && quavers_test::Now() < end) {
        session.Send("\x1b");
        session.Pump([](const std::string&) { return false; }, 0.05);
    }
    EXPECT_EQ(session.Wait(20), 0);
    // Drains whatever remains until the session sees the end of the connection.
    session.Pump([&](const std::string&) { return session.ended(); }, 5);
    EXPECT_TRUE(session.ended());
    // The connection must close in order, not by a reset that could drop the farewell's last
    // bytes.
    EXPECT_FALSE(session.reset());
    const std::string data = session.data();
    EXPECT_NE(data.find(Farewell), std::string::npos) << GetParam();
    // the farewell whole, its last line last
    const std::string last = "\r\nCode: Pelwinke/QeLM\r\n";
    ASSERT_GE(data.size(), last.size());
    EXPECT_EQ(data.substr(data.size() - last.size()), last) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Callers, SlowCallerHoldingEsc, testing::Values("xterm-256color", "ANSI"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // "xterm-256color" becomes "xterm" and "ANSI" becomes "ansi".
                             return std::string(info.param).substr(0, 5) == "xterm" ? "xterm" : "ansi";
                         });

TEST(Hostile, AHangUpMidFrameEndsTheProcess) {
    // Repeated three times; each run hangs up as soon as that sequence appears and must still exit
    // 0.
    for (int frames = 0; frames < 3; ++frames) {
        Session session;
        ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--telnet"},
                                  TelnetScript({"xterm-256color"}, 200, 60, true, "\x1b[?62;22c")));
        ASSERT_TRUE(session.WaitFor("\x1b[?2026h", 20));
        session.HangUp();
        EXPECT_EQ(session.Wait(10), 0);
    }
}

// ---- doors ------------------------------------------------------------

class DoorFolder {
public:
    // mkdtemp fills in the XXXXXX inside name; an empty path marks a failure and makes the
    // destructor skip removal.
    DoorFolder() {
        char name[] = "/tmp/quavers-door-test-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~DoorFolder() {
        // remove_all deletes the folder together with every drop file written into it.
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    // Opened in binary, so line endings stay exactly as given (CR LF or LF); returns the file's
    // full path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Eleven lines. The tests vary the first (comm: 0 local, 2 socket, 1 refused as a serial line),
// the second (the handle), the ninth (minutes) and the tenth (emulation: 0 gets a one-line notice,
// 9 is refused); the rest are fixed.
std::string DropFile(int comm, const std::string& handle, int minutes, int emulation, const char* end = "\r\n") {
    const std::string lines[] = {std::to_string(comm),
                                 handle,
                                 "115200",
                                 "Quaver Board",
                                 "12",
                                 "Real Caller",
                                 "caller",
                                 "30",
                                 std::to_string(minutes),
                                 std::to_string(emulation),
                                 "1"};
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The descriptor the session hands the board's socket on, also written into drop files as the
// handle.
constexpr int DoorFd = 7;

TEST(Door, OnTheBoardsSocketTheShowNeverNegotiatesAndLeavesTheSocketOpen) {
    DoorFolder folder;
    // The file is written as DOOR32.SYS but named door32.sys on the command line, so the show is
    // expected to find the drop file whatever its case.
    const std::string file = folder.Write("DOOR32.SYS", DropFile(2, std::to_string(DoorFd), 30, 1));
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", folder.path() + "/door32.sys"}, Silent(), {}, DoorFd));
    ASSERT_TRUE(session.WaitFor("\xdf", 20)) << session.errors();
    // a window-size report on the stream is read, not answered
    session.Send(Session::SizeReport(100, 40));
    session.Pump([](const std::string&) { return false; }, 1);
    session.Send("\x1b");
    EXPECT_EQ(session.Wait(15), 0);
    const std::string wire = session.wire();
    // The wire must hold neither of the two-byte offer starts that the telnet runs begin with.
    EXPECT_EQ(wire.find("\xff\xfb"), std::string::npos);
    EXPECT_EQ(wire.find("\xff\xfd"), std::string::npos);
    EXPECT_NE(session.data().find(Farewell), std::string::npos);
    EXPECT_EQ(BbsFault(session.data(), false), "");
    // All output goes to the board's socket; standard output stays empty.
    EXPECT_EQ(session.stdoutOf(), "");
    // the board's socket still carries the board's bytes both ways
    ASSERT_EQ(send(session.board(), "board", 5, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(session.WaitFor("board", 5));
    session.Send("menu");
    char got[8] = {};
    quavers_test::Pause(0.1);
    EXPECT_EQ(recv(session.board(), got, sizeof got, MSG_DONTWAIT), 4);
}

TEST(Door, ALocalDoorTalksOnStandardInputAndOutput) {
    DoorFolder folder;
    // A comm type of 0 with LF-only line ends must still be read.
    const std::string file = folder.Write("door32.sys", DropFile(0, "0", 30, 1, "\n"));
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", file}, Silent()));
    ASSERT_TRUE(session.WaitFor("\xdf", 20)) << session.errors();
    session.Send("\x1b");
    EXPECT_EQ(session.Wait(15), 0);
    EXPECT_NE(session.data().find(Farewell), std::string::npos);
    // Not a single 0xFF byte on the wire, so no negotiation happens.
    EXPECT_EQ(session.wire().find('\xff'), std::string::npos);
}

TEST(Door, TheShowEndsBeforeTheCallersMinutesRunOut) {
    DoorFolder folder;
    // One minute left, and no Esc is ever sent.
    const std::string file = folder.Write("door32.sys", DropFile(2, std::to_string(DoorFd), 1, 1));
    Session session;
    const double start = quavers_test::Now();
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", file}, Silent(), {}, DoorFd));
    EXPECT_EQ(session.Wait(90), 0);
    // the farewell, then the end, all within the caller's one minute
    EXPECT_NE(session.data().find(Farewell), std::string::npos);
    EXPECT_LT(session.endedAt() - start, 60.0);
    // The show must end by itself, after more than 30 and less than 60 from the start.
    EXPECT_GT(session.endedAt() - start, 30.0);
}

TEST(Door, ACallerWithNoMinutesLeftGetsNothing) {
    DoorFolder folder;
    const std::string file = folder.Write("door32.sys", DropFile(2, std::to_string(DoorFd), 0, 1));
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", file}, Silent(), {}, DoorFd));
    EXPECT_EQ(session.Wait(15), 0);
    // With no minutes left the show exits 0 having sent nothing at all.
    EXPECT_EQ(session.wire(), "");
}

TEST(Door, ACallerWithoutAnsiGetsOneLine) {
    DoorFolder folder;
    const std::string file = folder.Write("door32.sys", DropFile(2, std::to_string(DoorFd), 30, 0));
    Session session;
    ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", file}, Silent(), {}, DoorFd));
    EXPECT_EQ(session.Wait(15), 0);
    const std::string data = session.data();
    EXPECT_NE(data.find("ANSI"), std::string::npos);
    // Exactly one line mentioning ANSI, with no escape sequences.
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 1);
    EXPECT_EQ(data.find('\x1b'), std::string::npos);
}

TEST(Door, MalformedDropFilesGetOneLineOnStandardErrorAndNothingToTheCaller) {
    DoorFolder folder;
    const std::string good = DropFile(2, std::to_string(DoorFd), 30, 1);
    struct Case {
        const char* name;
        std::string text;  // empty: no file at all
    };
    const Case cases[] = {
        {"missing", ""},
        {"missing lines", good.substr(0, good.find("caller"))},
        {"not a socket", DropFile(2, "0", 30, 1)},
        {"a closed handle", DropFile(2, "999", 30, 1)},
        {"a handle out of range", DropFile(2, "99999999999", 30, 1)},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             good},
        {"huge", good + std::string(1 << 20, 'x')},
        {"an emulation past 4", DropFile(2, std::to_string(DoorFd), 30, 9)},
        {"a serial line", DropFile(1, "1", 30, 1)},
    };
    for (const Case& c : cases) {
        // An empty text names absent.sys, which is never written.
        const std::string file = c.text.empty() ? folder.path() + "/absent.sys" : folder.Write("bad.sys", c.text);
        Session session;
        ASSERT_TRUE(session.Start({QUAVERS_BINARY, "--door", file}, Silent(), {}, DoorFd));
        // Each bad drop file ends with exit 2, nothing on the wire or standard output, and one
        // standard-error line with the --door prefix.
        EXPECT_EQ(session.Wait(15), 2) << c.name;
        EXPECT_EQ(session.wire(), "") << c.name;
        EXPECT_EQ(session.stdoutOf(), "") << c.name;
        const std::string errors = session.errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": " << errors;
        EXPECT_EQ(errors.rfind("quavers: --door: ", 0), 0u) << c.name << ": " << errors;
    }
}

// ---- Debian's telnet client ------------------------------------------

TEST(TelnetClient, ShowsTheShowAndEndsOnEsc) {
    // the program behind the socket activator, as a service would run it
    const int port = 20000 + getpid() % 20000;
    // The port is 20000 + pid % 20000, in 20000..39999; pid 12345 gives 32345.
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // systemd-socket-activate listens on the address and, with --accept and --inetd, starts the
    // show once per connection with the socket as its standard input and output.
    const pid_t server = quavers_test::Spawn(
        {"systemd-socket-activate", "-l", address, "--accept", "--inetd", QUAVERS_BINARY, "--telnet"});
    ASSERT_GT(server, 0);
    // Gives the listener time to start before the client connects.
    quavers_test::Pause(1.0);
    pty::Session client;
    // The client runs in a 100-by-30 pty with TERM=xterm-256color, which it passes on.
    ASSERT_TRUE(client.Start({"telnet", "127.0.0.1", std::to_string(port)}, {}, {"TERM=xterm-256color"}, 100, 30));
    // the telnet client sends its TERM, so the show takes the terminal's
    // own path: the alternate screen and the symbols in 256 colours
    EXPECT_TRUE(client.WaitForText("\x1b[?1049h", 20)) << client.output().substr(0, 400);
    // ESC[38;5; is the 256-colour foreground SGR.
    EXPECT_TRUE(client.WaitForText("\x1b[38;5;", 20));
    client.Type("\x1b");
    EXPECT_TRUE(client.WaitForText(Farewell, 20));
    // The telnet client prints this line once the server closes the connection.
    EXPECT_TRUE(client.WaitForText("Connection closed by foreign host", 20));
    EXPECT_EQ(client.Wait(10), 0);
    // Stops the activator and reaps it, so it does not outlive the test.
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
}

}  // namespace
