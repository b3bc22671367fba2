// The quavers program in a terminal (a tmux pane, with no display): what
// the pane shows, how the show ends (Esc, Ctrl+C, SIGTERM, SIGHUP), that
// other keys do not end it, that the terminal is left exactly as it was,
// and that Ctrl+Z stops it cleanly and resuming draws the show again; that
// the pane's title stays as it was (nothing is asked that tmux reads as a
// title); at 256, 16 and 8 colours, that every note stays visible and the
// banner white.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "tests/support/child_process.h"

namespace {

const std::string FarewellLine = " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261";
const std::string Credit = "Code: Pelwinke/QeLM";
const std::string PaneTitle = "quavers-test-pane";
// The pane shows block elements (U+2580..U+259F): the picture is drawn.
bool Drawn(const std::string& pane) {
    for (size_t i = 0; i + 2 < pane.size(); ++i)
        if (pane[i] == '\xe2' && pane[i + 1] == '\x96' && static_cast<unsigned char>(pane[i + 2]) >= 0x80 &&
            static_cast<unsigned char>(pane[i + 2]) <= 0x9F)
            return true;
    return false;
}

class TmuxTest : public testing::Test {
protected:
    void SetUp() override {
        directory_ = quavers_test::TempDirectory();
        static int count = 0;
        socket_ = "quavers-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    }
    void TearDown() override {
        Tmux({"kill-server"});
        std::filesystem::remove_all(directory_);
    }

    // Starts the program (or another command, such as the frozen show) in a
    // 100 x 40 pane; redirect: its standard output goes to a file instead
    // of the pane.
    void Start(bool redirect, const std::string& term = "tmux-256color", const std::string& terminfo = "",
               const std::string& command = QUAVERS_BINARY) {
        std::ofstream script(directory_ + "/pane.sh");
        // the pane's terminal as tmux describes it with 256 colours
        script << "ulimit -c 0\nexport TERM=" << term << "\n"
               << (terminfo.empty() ? std::string() : "export TERMINFO=" + terminfo + "\n") << "stty -g > "
               << directory_
               << "/before\n"
               // the pane's title, which the program leaves as it is
               << "printf '\\033]2;" << PaneTitle << "\\033\\\\'\n"
               << "sh -c 'echo $$ > " << directory_ << "/pid; exec \"$0\" \"$@\"' " << command
               << (redirect ? " > " + directory_ + "/stdout" : std::string()) << "\n"
               << "echo $? > " << directory_ << "/rc\n"
               << "stty -g > " << directory_ << "/after\n"
               << "exec sleep 600\n";
        script.close();
        int code = 0;
        Tmux({"new-session", "-d", "-x", "100", "-y", "40", "-s", "q", "bash " + directory_ + "/pane.sh"}, &code);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(WaitFor([&] { return Drawn(Pane()); }, 20)) << Pane();
        pid_ = atoi(quavers_test::ReadFile(directory_ + "/pid").c_str());
        ASSERT_GT(pid_, 0);
        EXPECT_EQ(Format("#{alternate_on}"), "1");
        EXPECT_EQ(Format("#{cursor_flag}"), "0");
        EXPECT_EQ(Format("#{pane_title}"), PaneTitle) << "the pane's title was changed";
    }

    std::string Tmux(std::vector<std::string> arguments, int* code = nullptr) {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        quavers_test::SpawnOptions options;
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "COLORTERM"};
        options.set = {"LANG=C.UTF-8"};
        return quavers_test::Run(arguments, 10, code, options);
    }
    std::string Pane() { return Tmux({"capture-pane", "-p", "-t", "q"}); }
    std::string Format(const std::string& format) {
        std::string value = Tmux({"display-message", "-p", "-t", "q", format});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    template <typename Condition>
    bool WaitFor(Condition condition, double seconds) {
        const double end = quavers_test::Now() + seconds;
        while (quavers_test::Now() < end) {
            if (condition()) return true;
            quavers_test::Pause(0.05);
        }
        return condition();
    }
    bool Ended() { return !quavers_test::ReadFile(directory_ + "/rc").empty(); }

    // The program ended with exit code 0 and left the terminal as it was.
    void ExpectRestored(const std::string& code = "0") {
        ASSERT_TRUE(WaitFor([&] { return Ended(); }, 20)) << Pane();
        EXPECT_EQ(quavers_test::ReadFile(directory_ + "/rc"), code + "\n");
        ASSERT_TRUE(WaitFor([&] { return !quavers_test::ReadFile(directory_ + "/after").empty(); }, 10));
        EXPECT_EQ(quavers_test::ReadFile(directory_ + "/after"), quavers_test::ReadFile(directory_ + "/before"));
        EXPECT_EQ(Format("#{alternate_on}"), "0");
        EXPECT_EQ(Format("#{cursor_flag}"), "1");
        EXPECT_EQ(Format("#{pane_title}"), PaneTitle) << "the pane's title was changed";
    }

    std::string directory_;
    std::string socket_;
    pid_t pid_ = 0;
};

TEST_F(TmuxTest, EscapeEndsTheShowAndTheFarewellShowsInTheTerminal) {
    Start(false);
    Tmux({"send-keys", "-t", "q", "Up"});
    Tmux({"send-keys", "-t", "q", "F5"});
    quavers_test::Pause(0.7);
    EXPECT_FALSE(Ended()) << "a key other than Esc ended the show";
    Tmux({"send-keys", "-t", "q", "Escape"});
    ExpectRestored();
    const std::string pane = Pane();
    EXPECT_NE(pane.find(FarewellLine + "\n\n" + Credit), std::string::npos) << pane;
    EXPECT_FALSE(Drawn(pane));
    // the bar: the farewell line's first cell is painted in colour
    const std::string painted = Tmux({"capture-pane", "-p", "-e", "-t", "q"});
    EXPECT_NE(painted.find("\x1b[38;5;231m\x1b[48;5;34m Now"), std::string::npos) << painted;
}

TEST_F(TmuxTest, CtrlCEndsTheShowAsEscapeDoes) {
    Start(false);
    Tmux({"send-keys", "-t", "q", "C-c"});
    ExpectRestored();
    EXPECT_NE(Pane().find(FarewellLine), std::string::npos);
}

TEST_F(TmuxTest, SignalsEndTheShowAndRestoreTheTerminal) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        if (signal != SIGTERM) {
            // a fresh pane and folder for the next signal
            TearDown();
            SetUp();
        }
        // drawn on the terminal even with standard output redirected
        Start(true);
        kill(pid_, signal);
        ExpectRestored();
        EXPECT_EQ(quavers_test::ReadFile(directory_ + "/stdout"), FarewellLine + "\r\n\r\n" + Credit + "\r\n");
    }
}

TEST_F(TmuxTest, ACrashSignalRestoresTheTerminalBeforeTheProgramDies) {
    Start(false);
    kill(pid_, SIGSEGV);
    ExpectRestored(std::to_string(128 + SIGSEGV));
}

// The width of the picture: the columns from the first to the last block
// element on any line of the pane.
int PictureColumns(const std::string& pane) {
    int widest = 0;
    size_t start = 0;
    while (start < pane.size()) {
        size_t end = pane.find('\n', start);
        if (end == std::string::npos) end = pane.size();
        const std::string line = pane.substr(start, end - start);
        int column = 0, first = -1, last = -1;
        for (size_t i = 0; i < line.size(); ++column) {
            const unsigned char lead = static_cast<unsigned char>(line[i]);
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (Drawn(line.substr(i, length))) {
                if (first < 0) first = column;
                last = column;
            }
            i += length;
        }
        if (first >= 0 && last - first + 1 > widest) widest = last - first + 1;
        start = end + 1;
    }
    return widest;
}

TEST_F(TmuxTest, TheTerminalGrowingRefitsThePicture) {
    Start(false);
    const int before = PictureColumns(Pane());
    EXPECT_LE(before, 100);
    EXPECT_GT(before, 60);
    Tmux({"resize-window", "-t", "q", "-x", "200", "-y", "60"});
    // 60 rows of cells hold 160 columns of a 4:3 picture
    EXPECT_TRUE(WaitFor([&] { return PictureColumns(Pane()) > 120; }, 10)) << PictureColumns(Pane());
    Tmux({"send-keys", "-t", "q", "Escape"});
    ExpectRestored();
}

TEST_F(TmuxTest, CtrlZStopsWithTheTerminalRestoredAndResumingRedraws) {
    Start(false);
    Tmux({"send-keys", "-t", "q", "C-z"});
    ASSERT_TRUE(WaitFor([&] { return Format("#{alternate_on}") == "0"; }, 10));
    EXPECT_EQ(Format("#{cursor_flag}"), "1");
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string stat = quavers_test::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
            const size_t close = stat.rfind(')');
            return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'T';
        },
        10))
        << "not stopped";
    kill(pid_, SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return Format("#{alternate_on}") == "1" && Drawn(Pane()); }, 10));
    Tmux({"send-keys", "-t", "q", "Escape"});
    ExpectRestored();
}

// A cell of a pane captured with its colours: the character and the
// colours as 0xRRGGBB (the xterm's palette for indices), or -1 for the
// terminal's own.
struct PaneCell {
    uint32_t ch = ' ';
    int64_t fg = -1, bg = -1;
};

int64_t XtermColour(int n) {
    static const uint32_t ansi[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
                                      0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
    if (n < 16) return ansi[n];
    if (n >= 232) return (8 + 10 * (n - 232)) * 0x010101;
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    n -= 16;
    return levels[n / 36] << 16 | levels[n / 6 % 6] << 8 | levels[n % 6];
}

std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
    std::vector<std::vector<PaneCell>> rows(1);
    int64_t fg = -1, bg = -1;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> n(1, 0);
            for (; j < text.size() && text[j] != 'm'; ++j)
                if (text[j] == ';')
                    n.push_back(0);
                else
                    n.back() = n.back() * 10 + (text[j] - '0');
            for (size_t k = 0; k < n.size(); ++k) {
                const int v = n[k];
                int64_t* target = v == 38 || (v >= 30 && v <= 39) || (v >= 90 && v <= 97) ? &fg : &bg;
                if (v == 0) {
                    fg = bg = -1;
                } else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                    *target = XtermColour(n[k + 2]);
                    k += 2;
                } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                    *target = n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4];
                    k += 4;
                } else if (v == 39 || v == 49) {
                    *target = -1;
                } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) {
                    *target = XtermColour(v % 10);
                } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
                    *target = XtermColour(v % 10 + 8);
                }
            }
            i = j + 1;
        } else {
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            uint32_t ch = length == 1 ? c : c & (0x3Fu >> (length - 1));
            for (size_t k = 1; k < length && i + k < text.size(); ++k)
                ch = ch << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            rows.back().push_back(PaneCell{ch, fg, bg});
            i += length;
        }
    }
    return rows;
}

// The colours a cell shows: the background, and the foreground where its
// character inks part of the cell.
std::vector<int64_t> CellColours(const PaneCell& cell) {
    if (cell.ch == ' ') return {cell.bg};
    if (cell.ch == 0x2588) return {cell.fg};
    return {cell.fg, cell.bg};
}
bool Black(int64_t c) { return c == 0; }
bool White(int64_t c) { return c >= 0 && (c >> 16) >= 0xe5 && (c >> 8 & 255) >= 0xe5 && (c & 255) >= 0xe5; }
bool Hued(int64_t c) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>(c >> 8 & 255), b = static_cast<int>(c & 255);
    return c >= 0 && std::max({r, g, b}) - std::min({r, g, b}) > 40;
}

// The frame the colour test holds the show at.
constexpr uint32_t FrozenFrame = 60;

// What the show's frame has under each cell of a picture of w x h cells.
struct CellSummary {
    std::vector<uint8_t> lit;     // the share of pixels not black, in 255ths
    std::vector<uint8_t> white;   // every pixel white
    std::vector<uint8_t> banner;  // white pixels on black, nothing else
};
std::vector<CellSummary>* summaries = nullptr;
int summaryWidth = 0, summaryHeight = 0;

void Summarise(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t, void*) {
    CellSummary summary;
    const int w = summaryWidth, h = summaryHeight;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            int count = 0, lit = 0, white = 0;
            for (int y = row * 200 / h; y < (row + 1) * 200 / h; ++y)
                for (int x = column * 320 / w; x < (column + 1) * 320 / w; ++x) {
                    const uint8_t* c = palette[frame[y * 320 + x]];
                    ++count;
                    lit += c[0] + c[1] + c[2] > 0;
                    white += c[0] == 63 && c[1] == 63 && c[2] == 63;
                }
            summary.lit.push_back(static_cast<uint8_t>(count ? lit * 255 / count : 0));
            summary.white.push_back(count > 0 && white == count);
            summary.banner.push_back(white > 0 && white == lit);
        }
    summaries->push_back(std::move(summary));
}

TEST_F(TmuxTest, AtEveryColourDepthEveryNoteStaysVisibleAndTheBannerWhite) {
    // a 16-colour terminal description made for the test, in a folder
    // that outlives each case's pane
    const std::string descriptions = quavers_test::TempDirectory();
    std::ofstream source(descriptions + "/16color.src");
    source << "quavers-16color|xterm with 16 colours,\n\tcolors#16, pairs#256, use=xterm,\n";
    source.close();
    int tic = 0;
    quavers_test::Run({"tic", "-x", "-o", descriptions, descriptions + "/16color.src"}, 20, &tic);
    ASSERT_EQ(tic, 0) << "tic could not compile the test's terminal description";
    struct Case {
        std::string term, terminfo;
        std::string sgr;  // the colour form the pane shows
    };
    const Case cases[] = {
        {"tmux-256color", "", "38;5;"},
        {"quavers-16color", descriptions, "\x1b[9"},
        {"xterm", "", "\x1b[3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        if (&c != &cases[0]) {
            // a fresh pane and folder for the next depth
            TearDown();
            SetUp();
        }
        // the show frozen at one frame, whatever the machine's load: the
        // pane then shows that frame and no other (a show read at a moment
        // of the clock showed a different frame on a busy machine, some
        // with notes turned dim enough to dither towards cyan)
        Start(false, c.term, c.terminfo,
              std::string(FROZEN_SHOW_BINARY) + " " + std::to_string(FrozenFrame) + " blocks");
        // held: the same for 1.5 s (the show before it changes every frame)
        std::string pane, before;
        int same = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                before = pane;
                quavers_test::Pause(0.5);
                pane = Tmux({"capture-pane", "-e", "-p", "-N", "-t", "q"});
                same = pane == before ? same + 1 : 0;
                return same >= 3;
            },
            60));
        Tmux({"send-keys", "-t", "q", "Escape"});
        ExpectRestored();
        EXPECT_NE(pane.find(c.sgr), std::string::npos) << "not in this depth's colours";

        // the picture: the cells given a colour of their own
        const std::vector<std::vector<PaneCell>> rows = ParsePane(pane);
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            for (int column = 0; column < static_cast<int>(rows[static_cast<size_t>(row)].size()); ++column)
                if (rows[static_cast<size_t>(row)][static_cast<size_t>(column)].bg >= 0) {
                    left = std::min(left, column), right = std::max(right, column);
                    top = std::min(top, row), bottom = std::max(bottom, row);
                }
        ASSERT_GT(right, left);
        const int w = right - left + 1, h = bottom - top + 1;
        auto cell = [&](int column, int row) -> PaneCell {
            const std::vector<PaneCell>& line = rows[static_cast<size_t>(top + row)];
            const size_t at = static_cast<size_t>(left + column);
            return at < line.size() ? line[at] : PaneCell{};
        };

        // the frozen frame, each frame taking the least step as the held
        // show's do
        std::vector<CellSummary> frames;
        summaries = &frames;
        summaryWidth = w;
        summaryHeight = h;
        headless::Script script;
        script.escFrame = FrozenFrame;
        headless::Hooks hooks;
        hooks.present = Summarise;
        hooks.logEvents = false;
        headless::Run(script, hooks);
        ASSERT_GE(frames.size(), static_cast<size_t>(FrozenFrame));
        size_t best = 0;
        int fewest = w * h + 1;
        for (size_t f = FrozenFrame - 1; f < FrozenFrame; ++f) {
            int differ = 0;
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column) {
                    bool lit = false;
                    for (int64_t colour : CellColours(cell(column, row))) lit |= !Black(colour);
                    // a cell partly lit may show either way
                    const int share = frames[f].lit[static_cast<size_t>(row * w + column)];
                    differ += lit ? share < 26 : share > 153;
                }
            if (differ < fewest) fewest = differ, best = f;
        }
        const CellSummary& shown = frames[best];
        EXPECT_LT(fewest, w * h / 10) << "the pane is like no frame of the show";

        // every note: each fifth of the picture, where one note stands,
        // keeps most of its coloured cells (a dim face dithered with few
        // coloured dots may leave a cell black; grey is no note colour),
        // and they are green as the
        // notes are, with half as much blue: not teal, not grey
        for (int fifth = 0; fifth < 5; ++fifth) {
            int expected = 0, seen = 0;
            int64_t red = 0, green = 0, blue = 0;
            for (int row = 0; row < h; ++row)
                for (int column = fifth * w / 5; column < (fifth + 1) * w / 5; ++column) {
                    if (shown.lit[static_cast<size_t>(row * w + column)] <= 153) continue;
                    ++expected;
                    bool lit = false;
                    for (int64_t colour : CellColours(cell(column, row))) {
                        if (!Hued(colour)) continue;  // black, white or grey
                        lit = true;
                        if (shown.banner[static_cast<size_t>(row * w + column)]) continue;
                        red += colour >> 16, green += colour >> 8 & 255, blue += colour & 255;
                    }
                    seen += lit;
                }
            EXPECT_GT(expected, 0) << "fifth " << fifth;
            EXPECT_GE(green * 10, blue * 14) << "fifth " << fifth << ": " << red << " " << green << " " << blue;
            EXPECT_GE(green, red + 40 * seen) << "fifth " << fifth << ": " << red << " " << green << " " << blue;
            EXPECT_GE(seen * 10, expected * 6) << "fifth " << fifth << ": " << seen << " of " << expected;
        }
        // the banner: white cells white, and no hue where it is white on black
        int whiteCells = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                const size_t at = static_cast<size_t>(row * w + column);
                for (int64_t colour : CellColours(cell(column, row))) {
                    if (shown.white[at]) {
                        EXPECT_TRUE(White(colour)) << column << "," << row << " " << std::hex << colour;
                    }
                    if (shown.banner[at]) {
                        EXPECT_FALSE(Hued(colour)) << column << "," << row << " " << std::hex << colour;
                    }
                }
                whiteCells += shown.white[at];
            }
        EXPECT_GT(whiteCells, 0);
    }
    summaries = nullptr;
    std::filesystem::remove_all(descriptions);
}

}  // namespace
