// The show in real terminals on a virtual X server, drawn in their pixels:
// xterm as a VT340 with 256 colour registers (sixel), mlterm (sixel) and
// kitty (kitty graphics, on Mesa's software OpenGL). The show is frozen at a frame; the
// terminal's window is read back, the picture found, and every one of its
// pixels compared with the headless frame of the same steps, scaled to
// nearest pixels (exactly for kitty, within a percent step for sixel).
// Then Esc held: exit code 0, the farewell, the terminal's settings as
// before and the picture gone.
// gtest first: X11 defines None and Bool as macros
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "platform/headless/headless_host.h"
#include "platform/linux/tests/support/xvfb_fixture.h"
#include "tests/support/child_process.h"

namespace {

const std::string Farewell =
    " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261\r\n\r\nCode: Pelwinke/QeLM\r\n";

// The frame the show is frozen at: the notes turned and the banner's first
// text on, as the headless host draws it with the least step each frame.
constexpr uint32_t FrozenFrame = 60;

struct Held {
    std::vector<uint8_t> frame;
    uint32_t colours[256];  // 0xRRGGBB
};

void Capture(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t number, void* user) {
    if (number != FrozenFrame) return;
    Held* held = static_cast<Held*>(user);
    held->frame.assign(frame, frame + FrameBytes);
    for (int i = 0; i < 256; ++i)
        held->colours[i] = static_cast<uint32_t>(vga::Scale6To8(palette[i][0])) << 16 |
            static_cast<uint32_t>(vga::Scale6To8(palette[i][1])) << 8 | vga::Scale6To8(palette[i][2]);
}

const Held& Expected() {
    static Held held = [] {
        Held h;
        headless::Script script;
        script.escFrame = FrozenFrame;  // no ticks listed: the least step each frame
        headless::Hooks hooks;
        hooks.present = Capture;
        hooks.user = &h;
        hooks.logEvents = false;
        headless::Run(script, hooks);
        return h;
    }();
    return held;
}

int Distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        most = std::max(most, abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return most;
}

// The screen as read back.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Shot TakeShot(Display* x) {
    Shot shot;
    shot.width = DisplayWidth(x, 0);
    shot.height = DisplayHeight(x, 0);
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(shot.width),
                              static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
    if (!image) return Shot{};
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int c = 0; c < shot.width; ++c)
            shot.pixels[static_cast<size_t>(y) * shot.width + c] =
                static_cast<uint32_t>(XGetPixel(image, c, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

// Where the frozen frame, scaled to width x height by nearest pixels, shows
// in the shot; the pixels further than tolerance from it there.
struct Found {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
    long wrong = 0;
    int worst = 0;
};

uint32_t Scaled(const Held& held, int width, int height, int x, int y) {
    const int sx = static_cast<int>(static_cast<int64_t>(x) * FrameWidth / width);
    const int sy = static_cast<int>(static_cast<int64_t>(y) * FrameHeight / height);
    return held.colours[held.frame[static_cast<size_t>(sy) * FrameWidth + sx]];
}

Found Find(const Shot& shot, const Held& held, int tolerance) {
    Found best;
    for (int k = 1; k <= 4; ++k) {
        const int width = FrameWidth * k, height = FrameWidth * 3 / 4 * k;
        if (width > shot.width || height > shot.height) break;
        // the anchor: the first pixel that is neither black nor white
        int ax = -1, ay = -1;
        for (int y = 0; y < height && ax < 0; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = Scaled(held, width, height, x, y);
                if (c != 0 && c != 0xFFFFFF) {
                    ax = x, ay = y;
                    break;
                }
            }
        if (ax < 0) continue;
        const uint32_t anchor = Scaled(held, width, height, ax, ay);
        for (int oy = 0; oy + height <= shot.height; ++oy)
            for (int ox = 0; ox + width <= shot.width; ++ox) {
                if (Distance(shot.at(ox + ax, oy + ay), anchor) > tolerance) continue;
                // a quick look at a grid of points, then every pixel
                bool likely = true;
                for (int y = 0; y < height && likely; y += 7)
                    for (int x = 0; x < width && likely; x += 5)
                        if (Distance(shot.at(ox + x, oy + y), Scaled(held, width, height, x, y)) > tolerance)
                            likely = false;
                if (!likely) continue;
                Found found{true, ox, oy, width, height, 0, 0};
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const int d = Distance(shot.at(ox + x, oy + y), Scaled(held, width, height, x, y));
                        found.worst = std::max(found.worst, d);
                        if (d > tolerance) ++found.wrong;
                    }
                if (!best.found || found.width > best.width || found.wrong < best.wrong) best = found;
                if (found.wrong == 0) return found;
            }
    }
    return best;
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> command;  // the terminal, up to the program it runs
    int tolerance;                     // per channel
};
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalPictureTest : public testing::TestWithParam<TerminalCase> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(xvfb::StartForTests(server_, 1280, 1024));
        Expected();
    }
    static void TearDownTestSuite() { server_.Stop(); }

    void TearDown() override { xvfb::EndTest(terminal_, directory_); }

    void HoldEscape() {
        Display* x = server_.x;
        // no window manager: the focus follows the pointer into the window
        XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, 200, 200);
        XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
        const KeyCode code = XKeysymToKeycode(x, XK_Escape);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XSync(x, False);
        quavers_test::Pause(0.3);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);
    }

    // The case's terminal running the shell script in directory_.
    void StartTerminal(const std::string& script) {
        std::vector<std::string> command = GetParam().command;
        command.insert(command.end(), {"sh", "-c", script});
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + server_.display, "LIBGL_ALWAYS_SOFTWARE=1"};
        options.unset = {"WAYLAND_DISPLAY", "TERM_PROGRAM", "QUAVERS_TERMINAL_PICTURE", "COLORTERM"};
        options.stdoutPath = directory_ + "/terminal.log";
        options.stderrPath = directory_ + "/terminal.log";
        options.workingDirectory = directory_;
        terminal_ = quavers_test::Spawn(command, options);
    }

    static inline xvfb::Server server_;
    std::string directory_;
    pid_t terminal_ = -1;
};

TEST_P(TerminalPictureTest, ShowsTheFrozenFrameInItsPixelsAndEscRestoresIt) {
    const TerminalCase& c = GetParam();
    directory_ = quavers_test::TempDirectory();
    const std::string d = directory_;
    // the terminal's settings before and after, the program's code and
    // standard output; then the terminal stays open to be looked at
    const std::string script = "stty -g > '" + d + "/before'; env -u DISPLAY '" + std::string(FROZEN_SHOW_BINARY) +
        "' " + std::to_string(FrozenFrame) + " > '" + d + "/stdout' 2> '" + d + "/stderr'; echo $? > '" + d +
        "/rc.part'; stty -g > '" + d + "/after'; mv '" + d + "/rc.part' '" + d + "/rc'; exec sleep 600";
    StartTerminal(script);

    const Held& held = Expected();
    Found found;
    const double end = quavers_test::Now() + 60;
    while (quavers_test::Now() < end) {
        const Shot shot = TakeShot(server_.x);
        ASSERT_FALSE(shot.pixels.empty());
        found = Find(shot, held, c.tolerance);
        if (found.found && found.wrong == 0) break;
        ASSERT_TRUE(quavers_test::Running(terminal_)) << quavers_test::ReadFile(d + "/terminal.log");
        quavers_test::Pause(0.5);
    }
    ASSERT_TRUE(found.found) << "the frozen frame is not on the screen; " << quavers_test::ReadFile(d + "/stderr")
                             << quavers_test::ReadFile(d + "/terminal.log");
    EXPECT_EQ(found.wrong, 0) << "at " << found.x << "," << found.y << " " << found.width << "x" << found.height
                              << ", worst " << found.worst;
    EXPECT_LE(found.worst, c.tolerance);
    // as large as fits: a larger whole multiple would not
    EXPECT_GE(found.width, 640) << "the terminal's window holds at least 640 x 480";

    HoldEscape();
    const double ended = quavers_test::Now() + 20;
    while (quavers_test::ReadFile(d + "/rc").empty() && quavers_test::Now() < ended) quavers_test::Pause(0.1);
    ASSERT_EQ(quavers_test::ReadFile(d + "/rc"), "0\n") << quavers_test::ReadFile(d + "/stderr");
    EXPECT_EQ(quavers_test::ReadFile(d + "/stdout"), Farewell);
    EXPECT_EQ(quavers_test::ReadFile(d + "/after"), quavers_test::ReadFile(d + "/before"));
    // the picture is gone from the screen
    quavers_test::Pause(0.5);
    const Shot after = TakeShot(server_.x);
    long same = 0, coloured = 0;
    for (int y = 0; y < found.height; ++y)
        for (int x = 0; x < found.width; ++x) {
            const uint32_t expected = Scaled(held, found.width, found.height, x, y);
            if (expected == 0 || expected == 0xFFFFFF) continue;
            ++coloured;
            if (Distance(after.at(found.x + x, found.y + y), expected) <= c.tolerance) ++same;
        }
    EXPECT_LT(same, coloured / 100) << "the picture stayed after the show";
}

// Whether bytes hold an answer to the primary device attributes.
bool AnswersAttributes(const std::string& bytes) {
    const size_t at = bytes.find("\x1b[?");
    return at != std::string::npos && bytes.find('c', at) != std::string::npos;
}

// The show itself (not held) ended with Esc while it draws: the picture
// cut short at any point is ended so that the terminal leaves it, and the
// terminal still answers a question afterwards (a terminal still inside a
// picture swallows it, and the prompt and every key after it).
TEST_P(TerminalPictureTest, AfterTheShowStillAnswersDeviceAttributes) {
    // where the show ends is chance: a few runs
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TearDown();
        directory_ = quavers_test::TempDirectory();
        const std::string d = directory_;
        const std::string script = "env -u DISPLAY '" + std::string(QUAVERS_BINARY) + "' > '" + d + "/stdout' 2> '" +
            d + "/stderr'; echo $? > '" + d + "/rc.part'; stty raw -echo min 0 time 30; printf '\\033[c'; cat > '" + d +
            "/answer'; stty sane; mv '" + d + "/rc.part' '" + d + "/rc'; exec sleep 600";
        StartTerminal(script);
        // the show is on once the notes' green is on the screen
        bool green = false;
        const double end = quavers_test::Now() + 60;
        while (!green && quavers_test::Now() < end) {
            const Shot shot = TakeShot(server_.x);
            ASSERT_FALSE(shot.pixels.empty());
            for (size_t i = 0; i < shot.pixels.size() && !green; i += 97) {
                const uint32_t p = shot.pixels[i];
                green = ((p >> 8) & 255) > 120 && ((p >> 16) & 255) < 60 && (p & 255) < 140;
            }
            ASSERT_TRUE(quavers_test::Running(terminal_)) << quavers_test::ReadFile(d + "/terminal.log");
            if (!green) quavers_test::Pause(0.5);
        }
        ASSERT_TRUE(green) << "the show never drew; " << quavers_test::ReadFile(d + "/stderr");
        // while it is still drawing
        quavers_test::Pause(1);
        HoldEscape();
        const double ended = quavers_test::Now() + 30;
        while (quavers_test::ReadFile(d + "/rc").empty() && quavers_test::Now() < ended) quavers_test::Pause(0.1);
        ASSERT_EQ(quavers_test::ReadFile(d + "/rc"), "0\n") << quavers_test::ReadFile(d + "/stderr");
        EXPECT_TRUE(AnswersAttributes(quavers_test::ReadFile(d + "/answer")))
            << "no answer to the device attributes after the show: the terminal is stuck in a sequence";
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPictureTest,
                         testing::Values(
                             // 110 x 42 cells of 6 x 13 (the fixed font): 640 x 480 fits above the
                             // last row; a sixel colour is the nearest percent (2.55 steps)
                             TerminalCase{"xterm",
                                          {"xterm", "-ti", "vt340", "-xrm", "XTerm*decGraphicsID: vt340", "-xrm",
                                           "XTerm*numColorRegisters: 256", "-geometry", "110x42+0+0", "-e"},
                                          2},
                             // 1000 x 760 pixels: 960 x 720, exactly
                             TerminalCase{"kitty",
                                          {"kitty", "--config", "NONE", "-o", "initial_window_width=1000", "-o",
                                           "initial_window_height=760", "-o", "remember_window_size=no"},
                                          0},
                             // 110 x 42 cells of 10 x 19: 960 x 720 above the last row; mlterm
                             // sets TERM=mlterm and MLTERM itself
                             TerminalCase{"mlterm", {"mlterm", "-g", "110x42+0+0", "-e"}, 2}),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

}  // namespace
