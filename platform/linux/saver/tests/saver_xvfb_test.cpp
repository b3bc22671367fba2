// quavers as a screen saver on a virtual X server, in windows the test
// makes: the show's frames at the window's size, letterboxed; nothing
// drawn and no processor used while the window is unmapped or covered; an
// ending signal ends it at once with exit code 0, silently, leaving
// nothing behind; a window that does not exist is a clear error.
// gtest first: X11 defines None and Bool as macros
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/tests/support/show_reference.h"
#include "platform/linux/tests/support/xvfb_fixture.h"
#include "tests/support/child_process.h"

namespace {

// The background of the test's windows: a colour the show never uses, so
// a letterbox left undrawn shows.
constexpr unsigned long Background = 0x123456;

std::string Hex(unsigned long id) {
    char text[32];
    snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The System V shared memory segments that process pid created and that
// still exist.
int SegmentsOf(pid_t pid) {
    std::istringstream table(quavers_test::ReadFile("/proc/sysvipc/shm"));
    std::string line;
    std::getline(table, line);  // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == pid) ++count;
    }
    return count;
}

class SaverTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(xvfb::StartForTests(server_, 2000, 1400));
        x_ = server_.x;
    }
    static void TearDownTestSuite() {
        server_.Stop();
        x_ = nullptr;
    }

    void TearDown() override {
        xvfb::EndTest(quavers_, directory_);
        for (Window w : windows_) XDestroyWindow(x_, w);
        XSync(x_, False);
    }

    // A mapped window of width x height at (x, y) on top of the others,
    // filled with Background.
    Window MakeWindow(int x, int y, int width, int height) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = Background;
        const Window w = XCreateWindow(x_, DefaultRootWindow(x_), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
        windows_.push_back(w);
        XMapRaised(x_, w);
        XSync(x_, False);
        return w;
    }

    // Starts quavers with arguments and the environment's additions
    // (DISPLAY is the test's server; XSCREENSAVER_WINDOW unset unless
    // given).
    void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        if (directory_.empty()) directory_ = quavers_test::TempDirectory();
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + server_.display};
        for (const std::string& pair : environment) options.set.push_back(pair);
        options.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"};
        options.stdoutPath = directory_ + "/stdout";
        options.stderrPath = directory_ + "/stderr";
        std::vector<std::string> argv = {QUAVERS_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        quavers_ = quavers_test::Spawn(argv, options);
        ASSERT_GT(quavers_, 0);
    }

    std::string Output() { return quavers_test::ReadFile(directory_ + "/stdout"); }
    std::string Errors() { return quavers_test::ReadFile(directory_ + "/stderr"); }

    // Waits until the 1600 x 1200 picture at (x0, y0) of drawable shows a
    // frame of the show: every 5 x 6 block one colour of the show's, the
    // white pixels one of the banner's texts. Before the first frame the
    // window shows its background, then the graphics mode's black. False
    // (with a failure naming what the last look found) when no look shows
    // a frame within seconds.
    bool ShowsTheShow(Drawable drawable, int x0, int y0, double seconds = 20,
                      const show_reference::Reference& expected = show_reference::Expected()) {
        const double end = quavers_test::Now() + seconds;
        int looks = 0;
        std::string found;
        while (quavers_test::Now() < end) {
            XImage* image = XGetImage(x_, drawable, x0, y0, 1600, 1200, AllPlanes, ZPixmap);
            if (!image) {
                ADD_FAILURE() << "no picture of the window";
                return false;
            }
            const show_reference::Look look = show_reference::LookAt(image, 0, 0, expected);
            XDestroyImage(image);
            ++looks;
            found = show_reference::Verdict(look);
            if (found.empty()) return true;
            quavers_test::Pause(0.1);
        }
        ADD_FAILURE() << "no frame of the show within " << seconds << " s (" << looks << " looks; the last: " << found
                      << "); " << Errors();
        return false;
    }

    // Every pixel of the rectangle is black.
    bool Black(Drawable drawable, int x, int y, int width, int height) {
        if (width <= 0 || height <= 0) return true;
        XImage* image = XGetImage(x_, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (!image) return false;
        bool black = true;
        for (int row = 0; row < height && black; ++row)
            for (int column = 0; column < width && black; ++column)
                black = (XGetPixel(image, column, row) & 0xFFFFFF) == 0;
        XDestroyImage(image);
        return black;
    }

    // Whether the picture in a part of drawable moves: two looks a fifth of
    // a second apart differ, within seconds.
    bool Moves(Drawable drawable, int x, int y, int width, int height, double seconds = 10) {
        auto look = [&] {
            std::vector<unsigned long> pixels;
            XImage* image = XGetImage(x_, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      AllPlanes, ZPixmap);
            if (!image) return pixels;
            pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row));
            XDestroyImage(image);
            return pixels;
        };
        const double end = quavers_test::Now() + seconds;
        std::vector<unsigned long> before = look();
        while (quavers_test::Now() < end) {
            quavers_test::Pause(0.2);
            std::vector<unsigned long> after = look();
            if (!after.empty() && !before.empty() && after != before) return true;
            before = std::move(after);
        }
        return false;
    }

    // The processor time quavers takes over seconds.
    double CpuOver(double seconds) {
        const double before = quavers_test::CpuSeconds(quavers_);
        quavers_test::Pause(seconds);
        return quavers_test::CpuSeconds(quavers_) - before;
    }

    void ExpectQuietEnd(int signal) {
        const double start = quavers_test::Now();
        kill(quavers_, signal);
        const quavers_test::Ended ended = quavers_test::WaitFor(quavers_, 10);
        const double seconds = quavers_test::Now() - start;
        ASSERT_FALSE(ended.timedOut) << "still running 10 s after the signal";
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_LE(seconds, 1.0) << "the end was not at once";
        EXPECT_EQ(Output(), "") << "a screen-saver run writes no farewell";
        EXPECT_EQ(Errors(), "");
    }

    static inline xvfb::Server server_;
    static inline Display* x_ = nullptr;
    std::vector<Window> windows_;
    std::string directory_;
    pid_t quavers_ = -1;
};

// The window named each way the program accepts: the frames are the
// show's, enlarged 5 x 6 to fill a 1600 x 1200 window exactly; keys do
// not reach it (the daemon owns them); SIGTERM ends it at once, silently.
TEST_F(SaverTest, DrawsTheShowsFramesIntoTheWindowNamed) {
    struct Case {
        const char* name;
        bool decimal;
        std::vector<std::string> arguments;
        bool environment;
    };
    const Case cases[] = {
        {"--root and XSCREENSAVER_WINDOW (as the daemon runs it)", false, {"--root"}, true},
        {"XSCREENSAVER_WINDOW alone, in decimal", true, {}, true},
        {"--window-id", false, {"--window-id"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = MakeWindow(100, 100, 1600, 1200);
        const std::string id = c.decimal ? std::to_string(window) : Hex(window);
        std::vector<std::string> arguments = c.arguments;
        if (!c.environment) arguments.push_back(id);
        Start(arguments,
              c.environment ? std::vector<std::string>{"XSCREENSAVER_WINDOW=" + id} : std::vector<std::string>{});
        ASSERT_TRUE(ShowsTheShow(window, 0, 0));
        // Esc held on the window: not read
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        const KeyCode escape = XKeysymToKeycode(x_, XK_Escape);
        XTestFakeKeyEvent(x_, escape, True, CurrentTime);
        XSync(x_, False);
        quavers_test::Pause(0.5);
        XTestFakeKeyEvent(x_, escape, False, CurrentTime);
        XSync(x_, False);
        quavers_test::Pause(0.5);
        ASSERT_TRUE(quavers_test::Running(quavers_)) << "a key ended the screen saver";
        ExpectQuietEnd(SIGTERM);
        XDestroyWindow(x_, window);
        windows_.pop_back();
        XSync(x_, False);
    }
}

// The board from the daemon's settings (its two text fields become the
// options): the banner is the board's.
TEST_F(SaverTest, DrawsTheBoardItsSettingsName) {
    const Window window = MakeWindow(100, 100, 1600, 1200);
    Start({"--root", "--board-name", "MY BBS", "--board-number", "555-1234"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    ASSERT_TRUE(ShowsTheShow(window, 0, 0, 20, show_reference::ReferenceFor(MakeBoard("MY BBS", "555-1234"))));
    ExpectQuietEnd(SIGTERM);
}

// --root without a window named: the screen's root window (on a server
// of its own, 1600 x 1200, where the picture fills the screen exactly),
// cleared to its background at the end.
TEST_F(SaverTest, RootWithoutAWindowNamedDrawsOnTheRootWindow) {
    xvfb::Server own;
    ASSERT_TRUE(xvfb::StartForTests(own, 1600, 1200));
    directory_ = quavers_test::TempDirectory();
    quavers_test::SpawnOptions options;
    options.set = {"DISPLAY=" + own.display};
    options.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"};
    options.stdoutPath = directory_ + "/stdout";
    options.stderrPath = directory_ + "/stderr";
    quavers_ = quavers_test::Spawn({QUAVERS_BINARY, "--root"}, options);
    Display* suite = x_;
    x_ = own.x;
    const bool shown = ShowsTheShow(DefaultRootWindow(x_), 0, 0);
    x_ = suite;
    if (shown) ExpectQuietEnd(SIGTERM);
    // the root is its own again: the server's background (a black and
    // white weave), no colour of the show's left
    XImage* image = XGetImage(own.x, DefaultRootWindow(own.x), 0, 0, 1600, 1200, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    long coloured = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
            coloured += p != 0 && p != 0xFFFFFF;
        }
    XDestroyImage(image);
    EXPECT_EQ(coloured, 0) << "the last frame stayed on the root window";
    own.Stop();
}

// The picture follows the window's size: 4:3, as large as fits, centred,
// the rest black.
TEST_F(SaverTest, FollowsTheWindowsSizeLetterboxed) {
    const Window window = MakeWindow(0, 0, 1600, 1200);
    Start({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    struct Size {
        int width, height;
        int x, y;  // where the 1600 x 1200 picture goes
    };
    for (const Size& size : {Size{1600, 1400, 0, 100}, Size{2000, 1200, 200, 0}, Size{1600, 1200, 0, 0}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        XResizeWindow(x_, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XSync(x_, False);
        ASSERT_TRUE(ShowsTheShow(window, size.x, size.y));
        // the bars: black, not the window's background
        const double end = quavers_test::Now() + 10;
        bool bars = false;
        while (!bars && quavers_test::Now() < end) {
            bars = Black(window, 0, 0, size.width, size.y) && Black(window, 0, size.y + 1200, size.width, size.y) &&
                Black(window, 0, 0, size.x, size.height) && Black(window, size.x + 1600, 0, size.x, size.height);
            if (!bars) quavers_test::Pause(0.1);
        }
        EXPECT_TRUE(bars) << "the letterbox is not black";
    }
    ExpectQuietEnd(SIGTERM);
}

// The window grown to X's largest (32767 x 32767) under a limit of 600 MB
// of address space: the picture stays at most 2560 x 1920, centred (the
// rest black), the memory stays small, and the show goes on; shrunk again,
// it fills the window as before.
TEST_F(SaverTest, AHugeWindowGetsACappedPictureUnderAMemoryLimit) {
    const Window window = MakeWindow(0, 0, 1600, 1200);
    if (directory_.empty()) directory_ = quavers_test::TempDirectory();
    quavers_test::SpawnOptions options;
    options.set = {"DISPLAY=" + server_.display, "XSCREENSAVER_WINDOW=" + Hex(window)};
    options.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.stdoutPath = directory_ + "/stdout";
    options.stderrPath = directory_ + "/stderr";
    quavers_ = quavers_test::Spawn({"prlimit", "--as=600000000", "--", QUAVERS_BINARY, "--root"}, options);
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    XResizeWindow(x_, window, 32767, 32767);
    XSync(x_, False);
    // the picture's middle, 2560 x 1920 centred in the window, reaches the
    // screen's top left corner: (32767 - 2560) / 2 = 15103 across
    XMoveWindow(x_, window, -(32767 - 2560) / 2, -(32767 - 1920) / 2);
    XSync(x_, False);
    quavers_test::Pause(3);
    ASSERT_TRUE(quavers_test::Running(quavers_)) << "ended: " << Errors();
    const std::string status = quavers_test::ReadFile("/proc/" + std::to_string(quavers_) + "/status");
    const size_t rss = status.find("VmRSS:");
    ASSERT_NE(rss, std::string::npos);
    EXPECT_LT(atol(status.c_str() + rss + 6), 200000) << "resident kB";
    // the left 1600 x 1200 of the picture, drawn 2560 x 1920 (8 x 9.6)
    const double end = quavers_test::Now() + 20;
    bool lit = false;
    while (!lit && quavers_test::Now() < end) {
        XImage* image = XGetImage(x_, window, (32767 - 2560) / 2, (32767 - 1920) / 2, 1600, 1200, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < 1200 && !lit; y += 4)
            for (int x = 0; x < 1600 && !lit; x += 4) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
        XDestroyImage(image);
        if (!lit) quavers_test::Pause(0.2);
    }
    EXPECT_TRUE(lit) << "nothing drawn in the middle";
    // left of the picture: the letterbox
    XMoveWindow(x_, window, -(32767 - 2560) / 2 + 1600, -(32767 - 1920) / 2);
    XSync(x_, False);
    quavers_test::Pause(0.5);
    EXPECT_TRUE(Black(window, (32767 - 2560) / 2 - 1600, (32767 - 1920) / 2, 1600, 1200)) << "the letterbox";
    XMoveResizeWindow(x_, window, 0, 0, 1600, 1200);
    XSync(x_, False);
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    ExpectQuietEnd(SIGTERM);
}

// Memory that runs out as the picture grows ends the run with one line and
// status 1, never an abort: once the show runs at 1600 x 1200, its address
// space is limited to what it has and 4 MB more, and the window grows to
// the largest picture (2560 x 1920, 12 MB more than the one it has).
TEST_F(SaverTest, APictureThatCannotBeMadeEndsTheRunWithOneLine) {
    const Window window = MakeWindow(0, 0, 1600, 1200);
    Start({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    quavers_test::Pause(1);
    const std::string status = quavers_test::ReadFile("/proc/" + std::to_string(quavers_) + "/status");
    const size_t size = status.find("VmSize:");
    ASSERT_NE(size, std::string::npos);
    const rlim_t bytes = static_cast<rlim_t>(atol(status.c_str() + size + 7)) * 1024 + (4 << 20);
    const rlimit limit{bytes, bytes};
    ASSERT_EQ(prlimit(quavers_, RLIMIT_AS, &limit, nullptr), 0) << strerror(errno);
    XResizeWindow(x_, window, 2560, 1920);
    XSync(x_, False);
    const int code = quavers_test::Wait(quavers_, 10);
    if (code >= 0) quavers_ = -1;  // ended: nothing for the teardown to end
    EXPECT_EQ(code, 1);
    const std::string errors = Errors();
    EXPECT_TRUE(errors == "quavers: out of memory\n" || errors == "quavers: no memory for a 2560 x 1920 picture\n")
        << errors;
}

// Unmapped, or covered by another window, it draws nothing and takes next
// to no processor time; shown again, the show goes on.
TEST_F(SaverTest, UnmappedOrCoveredItRestsAndGoesOnWhenShownAgain) {
    const Window window = MakeWindow(0, 0, 1600, 1200);
    Start({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    // drawing, it takes a share of a core; resting, under half of it (the
    // pixel path draws only the rows that change, so drawing itself costs
    // little: the share is compared, not a fixed figure)
    const double drawing = CpuOver(2);
    EXPECT_TRUE(Moves(window, 0, 0, 1600, 1200)) << "drawing";

    XUnmapWindow(x_, window);
    XSync(x_, False);
    quavers_test::Pause(0.5);
    EXPECT_LE(CpuOver(2), std::min(0.04, drawing / 2)) << "unmapped (drawing took " << drawing << ")";
    XMapRaised(x_, window);
    XSync(x_, False);
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));

    // a window over it all, then over all but a strip: only the first
    // rests
    const Window cover = MakeWindow(0, 0, 1600, 1200);
    quavers_test::Pause(0.5);
    EXPECT_LE(CpuOver(2), std::min(0.04, drawing / 2)) << "covered (drawing took " << drawing << ")";
    // the strip left uncovered holds the notes' tops
    XMoveWindow(x_, cover, 0, 600);
    XSync(x_, False);
    EXPECT_TRUE(Moves(window, 0, 0, 1600, 600)) << "partly covered, it still draws";
    XUnmapWindow(x_, cover);
    XSync(x_, False);
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    EXPECT_TRUE(quavers_test::Running(quavers_));
    ExpectQuietEnd(SIGTERM);
}

// Every ending signal ends it at once with exit code 0 and nothing said,
// and leaves nothing: no shared memory, no window.
TEST_F(SaverTest, AnEndingSignalEndsItAtOnceLeavingNothing) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const Window window = MakeWindow(0, 0, 1600, 1200);
        Window root, parent, *children = nullptr;
        unsigned before = 0, after = 0;
        XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &before);
        if (children) XFree(children);
        Start({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
        ASSERT_TRUE(ShowsTheShow(window, 0, 0));
        const pid_t pid = quavers_;
        EXPECT_EQ(SegmentsOf(pid), 1) << "the picture goes up through one shared segment";
        ExpectQuietEnd(signal);
        const double end = quavers_test::Now() + 5;
        while (SegmentsOf(pid) > 0 && quavers_test::Now() < end) quavers_test::Pause(0.05);
        EXPECT_EQ(SegmentsOf(pid), 0) << "shared memory left behind";
        XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &after);
        if (children) XFree(children);
        EXPECT_EQ(after, before) << "a window left behind";
        XDestroyWindow(x_, window);
        windows_.pop_back();
        XSync(x_, False);
    }
}

// The daemon destroys its window: nowhere left to draw, the show ends
// quietly.
TEST_F(SaverTest, ItsWindowDestroyedTheShowEndsQuietly) {
    const Window window = MakeWindow(0, 0, 1600, 1200);
    Start({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    ASSERT_TRUE(ShowsTheShow(window, 0, 0));
    XDestroyWindow(x_, window);
    windows_.pop_back();
    XSync(x_, False);
    EXPECT_EQ(quavers_test::Wait(quavers_, 10), 0);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Errors(), "");
}

// A window that does not exist, or an id that is not one: one clear line,
// nothing on standard output, exit 1 (2 for a bad argument).
TEST_F(SaverTest, AWindowThatDoesNotExistIsAClearError) {
    // an id that was a window a moment ago
    const Window gone = MakeWindow(0, 0, 10, 10);
    XDestroyWindow(x_, gone);
    windows_.pop_back();
    XSync(x_, False);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int code;
        std::string error;
    };
    const Case cases[] = {
        {{"--root"}, {"XSCREENSAVER_WINDOW=0x1234"}, 1, "quavers: no window 0x1234 (XSCREENSAVER_WINDOW)\n"},
        {{},
         {"XSCREENSAVER_WINDOW=" + std::to_string(gone)},
         1,
         "quavers: no window " + Hex(gone) + " (XSCREENSAVER_WINDOW)\n"},
        {{"--window-id", "0x1234"}, {}, 1, "quavers: no window 0x1234 (--window-id)\n"},
        {{"--window-id=4660"}, {}, 1, "quavers: no window 0x1234 (--window-id)\n"},
        {{"--root"}, {"XSCREENSAVER_WINDOW=screen"}, 1, "quavers: XSCREENSAVER_WINDOW: 'screen' is not a window id\n"},
        {{"--window-id", "0x"},
         {},
         2,
         "quavers: --window-id: '0x' is not a window id\nTry 'quavers --help' for more information.\n"},
        {{"--window-id"},
         {},
         2,
         "quavers: option '--window-id' requires an argument\nTry 'quavers --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Start(c.arguments, c.environment);
        EXPECT_EQ(quavers_test::Wait(quavers_, 20), c.code);
        EXPECT_EQ(Errors(), c.error);
        EXPECT_EQ(Output(), "");
    }
}

}  // namespace
