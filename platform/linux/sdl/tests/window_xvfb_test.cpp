// The quavers program in a window on a virtual X server: what it shows,
// and its three ways to end (Esc, closing the window, SIGTERM), each with
// exit code 0 and the farewell's exact bytes on standard output.
// gtest first: X11 defines None and Bool as macros
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <stdio.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "platform/headless/headless_host.h"
#include "tests/support/child_process.h"
#include "platform/linux/tests/support/show_reference.h"
#include "platform/linux/tests/support/xvfb_fixture.h"
#include "tests/support/png_read.h"

namespace {

const std::string Farewell =
    " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261\r\n\r\nCode: Pelwinke/QeLM\r\n";

using show_reference::Expected;
using show_reference::Reference;

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(xvfb::StartForTests(server_, 1920, 1440));
        x_ = server_.x;
        display_ = server_.display;
        ASSERT_NE(x_, nullptr) << "Xvfb did not start";
        ASSERT_EQ(DisplayWidth(x_, 0), 1920);
    }
    static void TearDownTestSuite() {
        server_.Stop();
        x_ = nullptr;
    }

    void TearDown() override { xvfb::EndTest(quavers_, directory_); }

    // Starts the program; prepare(folder) may set up the test's folder
    // first and name the environment the program gets besides the display
    // (default: the pictures folder in it). waitForWindow: until it shows.
    // arguments: the program's own.
    void Start(std::function<std::vector<std::string>(const std::string&)> prepare = nullptr, bool waitForWindow = true,
               const std::vector<std::string>& arguments = {}) {
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
        directory_ = quavers_test::TempDirectory();
        std::filesystem::create_directory(directory_ + "/pictures");
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + display_};
        if (prepare) {
            for (const std::string& pair : prepare(directory_)) options.set.push_back(pair);
        } else {
            options.set.push_back("XDG_PICTURES_DIR=" + directory_ + "/pictures");
        }
        options.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME",
                         "SDL_VIDEO_X11_WMCLASS"};
        options.stdoutPath = directory_ + "/stdout";
        options.stderrPath = directory_ + "/stderr";
        options.workingDirectory = directory_;
        std::vector<std::string> argv = {QUAVERS_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        quavers_ = quavers_test::Spawn(argv, options);
        if (!waitForWindow) return;
        window_ = FindWindow(20);
        ASSERT_NE(window_, 0u) << "no quavers window; " << quavers_test::ReadFile(directory_ + "/stderr");
    }

    // Exit code and standard output after the end was asked for.
    void ExpectOrderlyEnd() {
        const int code = quavers_test::Wait(quavers_, 20);
        EXPECT_EQ(code, 0) << quavers_test::ReadFile(directory_ + "/stderr");
        EXPECT_EQ(quavers_test::ReadFile(directory_ + "/stdout"), Farewell);
    }

    // The viewable window named quavers, wherever a window manager put it.
    static Window Search(Window parent, int depth) {
        Window root, up, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(x_, parent, &root, &up, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(x_, children[i], &name) && name) {
                if (strcmp(name, "quavers") == 0 && XGetWindowAttributes(x_, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
            if (!found && depth > 0) found = Search(children[i], depth - 1);
        }
        if (children) XFree(children);
        return found;
    }

    Window FindWindow(double seconds) {
        const double end = quavers_test::Now() + seconds;
        while (quavers_test::Now() < end) {
            if (Window found = Search(DefaultRootWindow(x_), 4)) return found;
            quavers_test::Pause(0.05);
        }
        return 0;
    }

    // Presses key and lets it go hold seconds later (0: in the same batch of
    // events, as xdotool key sends it).
    void Tap(KeySym key, double hold = 0) {
        const KeyCode code = XKeysymToKeycode(x_, key);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        if (hold > 0) {
            XSync(x_, False);
            quavers_test::Pause(hold);
        }
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XSync(x_, False);
    }

    void PressEscape() {
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
        Tap(XK_Escape, 0.2);
    }

    static inline xvfb::Server server_;
    static inline std::string display_;
    static inline Display* x_ = nullptr;
    std::string directory_;
    pid_t quavers_ = -1;
    Window window_ = 0;
};

TEST_F(WindowTest, ShowsTheBannerAtTheWindowsScaleInTheShowsColours) {
    Start();
    const Reference& expected = Expected();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x_, window_, &attributes));
    // 1920 x 1440 desktop: 5 x (320 x 240) is the largest whole multiple
    // within nine tenths of it, so every pixel is a 5 x 6 block
    ASSERT_EQ(attributes.width, 1600);
    ASSERT_EQ(attributes.height, 1200);
    int seenText1 = 0, shots = 0;
    const double end = quavers_test::Now() + 12;
    while (quavers_test::Now() < end && seenText1 < 2) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1600, 1200, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        bool text1 = true, text2 = true, black = true;
        std::string strange;
        for (int row = 0; row < 1200; ++row)
            for (int column = 0; column < 1600; ++column) {
                const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
                const bool white = pixel == 0xFFFFFF;
                const size_t source = static_cast<size_t>(row / 6 * 320 + column / 5);
                if (white != (expected.text1[source] != 0)) text1 = false;
                if (white != (expected.text2[source] != 0)) text2 = false;
                if (pixel != 0) black = false;
                if (strange.empty() && !expected.palette.count(pixel))
                    strange = std::to_string(column) + "," + std::to_string(row) + ": " + std::to_string(pixel);
            }
        XDestroyImage(image);
        ++shots;
        EXPECT_EQ(strange, "") << "a colour that is not on the show's palette";
        // before the first frame the graphics mode is black
        EXPECT_TRUE(text1 || text2 || black) << "the white pixels are neither banner text";
        if (text1) ++seenText1;
        if (!strange.empty() || !(text1 || text2 || black)) break;
        quavers_test::Pause(0.1);
    }
    EXPECT_GE(seenText1, 1) << shots << " screenshots";
    kill(quavers_, SIGTERM);
    ExpectOrderlyEnd();
}

// Desktops tie the window to its launcher: its WM_CLASS (name and class)
// is the desktop entry's StartupWMClass, and it carries the 64 x 64 icon
// the build draws, pixel for pixel (_NET_WM_ICON: width, height, then ARGB).
TEST_F(WindowTest, CarriesTheLaunchersClassAndTheIcon) {
    std::string wmClass;
    {
        std::ifstream entry(QUAVERS_DESKTOP_ENTRY);
        std::string line;
        while (std::getline(entry, line))
            if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
    }
    ASSERT_NE(wmClass, "") << "no StartupWMClass in " << QUAVERS_DESKTOP_ENTRY;
    quavers_test::PngFile icon;
    std::string error;
    ASSERT_TRUE(quavers_test::ReadPng(QUAVERS_ICON_64, icon, error)) << error;
    ASSERT_EQ(icon.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    ASSERT_EQ(icon.bitDepth, 8);

    Start();
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(x_, window_, &hint));
    const std::string name = hint.res_name ? hint.res_name : "", kind = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(name, wmClass);
    EXPECT_EQ(kind, wmClass);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(x_, window_, XInternAtom(x_, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                                 &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
    // format 32 comes as longs, whatever their width
    const std::vector<unsigned long> cardinals(reinterpret_cast<unsigned long*>(data),
                                               reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    ASSERT_EQ(format, 32);
    ASSERT_EQ(count, 2u + 64u * 64u) << "one icon, 64 x 64";
    EXPECT_EQ(cardinals[0], 64u);
    EXPECT_EQ(cardinals[1], 64u);
    int wrong = 0;
    for (size_t i = 0; i < 64 * 64; ++i) {
        const uint8_t* p = &icon.pixels[i * 4];
        const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
            static_cast<unsigned long>(p[1]) << 8 | p[2];
        if ((cardinals[2 + i] & 0xFFFFFFFFul) != argb && wrong++ < 5)
            ADD_FAILURE() << "icon pixel " << i % 64 << "," << i / 64 << ": " << std::hex << cardinals[2 + i]
                          << ", expected " << argb;
    }
    EXPECT_EQ(wrong, 0);
    kill(quavers_, SIGTERM);
    ExpectOrderlyEnd();
}

// F12 and PrintScreen each write the picture on screen into the pictures
// folder at 4:3; a held key writes one.
TEST_F(WindowTest, F12AndPrintScreenWriteThePictureOnScreenAsAnIndexedPng) {
    Start();
    const std::string pictures = directory_ + "/pictures";
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(pictures))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto awaitFiles = [&](size_t count) {
        const double end = quavers_test::Now() + 10;
        while (files().size() < count && quavers_test::Now() < end) quavers_test::Pause(0.05);
        quavers_test::Pause(0.5);  // and nothing more comes
        return files();
    };
    quavers_test::Pause(0.5);
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XSync(x_, False);
    // held past the server's repeat delay: one picture, not one per repeat
    Tap(XK_F12, 1.5);
    EXPECT_EQ(awaitFiles(1).size(), 1u) << "one picture per press";
    Tap(XK_Print);
    const std::vector<std::string> names = awaitFiles(2);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(quavers_test::Running(quavers_));

    const Reference& expected = Expected();
    const std::string stderrText = quavers_test::ReadFile(directory_ + "/stderr");
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char today[16];
    strftime(today, sizeof today, "%Y%m%d", &local);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(quavers-\d{8}-\d{6}-\d{3}(-\d+)?\.png)")));
        EXPECT_EQ(name.substr(8, 8), today);
        const std::string path = pictures + "/" + name;
        EXPECT_NE(stderrText.find("quavers: screenshot written to " + path + "\n"), std::string::npos) << stderrText;
        quavers_test::PngFile png;
        std::string error;
        ASSERT_TRUE(quavers_test::ReadPng(path, png, error)) << error;
        ASSERT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(png.bitDepth, 8);
        // 4:3 with square pixels: each of the PC's pixels a 5 x 6 block
        ASSERT_EQ(png.width, 1600);
        ASSERT_EQ(png.height, 1200);
        EXPECT_TRUE(png.hasPhys);
        EXPECT_EQ(png.physX, png.physY);
        EXPECT_EQ(png.physUnit, PNG_RESOLUTION_UNKNOWN);
        ASSERT_EQ(png.palette.size(), 256u);
        for (const png_color& c : png.palette) {
            const uint32_t colour = static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
            EXPECT_EQ(expected.palette.count(colour), 1u) << std::hex << colour;
        }
        EXPECT_TRUE(png.palette[255].red == 255 && png.palette[255].green == 255 && png.palette[255].blue == 255);
        // the banner on screen, pixel for pixel as the headless frame has
        // it, every block of one colour
        std::vector<uint8_t> white;
        bool blocks = true;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t index = png.pixels[static_cast<size_t>(y) * 6 * 1600 + x * 5];
                white.push_back(index == 255 ? 1 : 0);
                for (int k = 0; k < 30; ++k)
                    blocks = blocks && png.pixels[(static_cast<size_t>(y) * 6 + k / 5) * 1600 + x * 5 + k % 5] == index;
            }
        EXPECT_TRUE(blocks) << "a frame pixel is not a 5 x 6 block";
        EXPECT_TRUE(white == expected.text1 || white == expected.text2) << "the white pixels are neither banner text";
    }
    PressEscape();
    ExpectOrderlyEnd();
}

// Resident memory of a process, in KiB (0 when unknown).
long ResidentKib(pid_t pid) {
    const std::string status = quavers_test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

// The pictures folder's setting file is not a file that can be read whole
// (a FIFO no one writes to, a link to an endless device): F12 skips it,
// writes the picture in the current folder, and the window goes on.
TEST_F(WindowTest, F12WithASettingsFileThatNeverEndsKeepsTheWindowGoing) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start([&](const std::string& folder) {
            std::filesystem::create_directory(folder + "/config");
            c.make(folder + "/config/user-dirs.dirs");
            return std::vector<std::string>{"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config"};
        });
        quavers_test::Pause(0.3);
        const long before = ResidentKib(quavers_);
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
        Tap(XK_F12);
        quavers_test::Pause(1.5);
        EXPECT_LE(ResidentKib(quavers_) - before, 50 * 1024) << "the settings file was read without a limit";
        const std::string stderrText = quavers_test::ReadFile(directory_ + "/stderr");
        EXPECT_NE(stderrText.find("quavers: screenshot written to " + directory_ + "/quavers-"), std::string::npos)
            << stderrText;
        PressEscape();
        ExpectOrderlyEnd();
    }
}

TEST_F(WindowTest, EscapeHeldEndsTheShowWithTheFarewell) {
    Start();
    quavers_test::Pause(0.5);
    EXPECT_TRUE(quavers_test::Running(quavers_));
    PressEscape();
    ExpectOrderlyEnd();
}

// Esc pressed and released in one batch of events (as xdotool key sends it,
// or a held key over a slow link): the press still counts for a frame.
TEST_F(WindowTest, EscapePressedAndReleasedTogetherEndsTheShow) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Start();
        quavers_test::Pause(0.3);
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
        Tap(XK_Escape);
        ExpectOrderlyEnd();
    }
}

TEST_F(WindowTest, ClosingTheWindowCountsAsEscape) {
    Start();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window_, False, NoEventMask, &event);
    XSync(x_, False);
    ExpectOrderlyEnd();
}

TEST_F(WindowTest, SigtermAndSigintCountAsEscape) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Start();
        kill(quavers_, signal);
        ExpectOrderlyEnd();
    }
}

TEST_F(WindowTest, AClosedStandardOutputChangesNothing) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);  // writes get EPIPE
    quavers_test::SpawnOptions options;
    options.set = {"DISPLAY=" + display_};
    options.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.stdoutFd = pipeFds[1];
    quavers_ = quavers_test::Spawn({QUAVERS_BINARY}, options);
    close(pipeFds[1]);
    window_ = FindWindow(20);
    ASSERT_NE(window_, 0u);
    kill(quavers_, SIGTERM);
    EXPECT_EQ(quavers_test::Wait(quavers_, 20), 0);
}

TEST_F(WindowTest, OtherKeysDoNotEndTheShow) {
    Start();
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    for (KeySym key : {XK_a, XK_Up, XK_space, XK_Return, XK_F11, XK_F11}) {
        Tap(key);
        quavers_test::Pause(0.1);
    }
    quavers_test::Pause(0.5);
    EXPECT_TRUE(quavers_test::Running(quavers_));
    PressEscape();
    ExpectOrderlyEnd();
}

// With a window manager (openbox), as on a desktop: fullscreen and back,
// and a minimised window that keeps its clock without using the processor.
class ManagedWindowTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + display_};
        options.stdoutPath = "/dev/null";
        options.stderrPath = "/dev/null";
        manager_ = quavers_test::Spawn({"openbox", "--sm-disable"}, options);
        // the manager is up when it owns the screen's manager selection
        const Atom selection = XInternAtom(x_, "WM_S0", False);
        const double end = quavers_test::Now() + 20;
        while (XGetSelectionOwner(x_, selection) == None && quavers_test::Now() < end) quavers_test::Pause(0.05);
        ASSERT_NE(XGetSelectionOwner(x_, selection), static_cast<Window>(None)) << "openbox did not start";
    }
    static void TearDownTestSuite() {
        if (manager_ > 0) {
            kill(manager_, SIGTERM);
            quavers_test::Wait(manager_, 10);
        }
        WindowTest::TearDownTestSuite();
    }

    void Key(std::vector<KeySym> chord) {
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        for (KeySym key : chord) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, key), True, CurrentTime);
        for (auto key = chord.rbegin(); key != chord.rend(); ++key)
            XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, *key), False, CurrentTime);
        XSync(x_, False);
    }

    bool SizeBecomes(int width, int height) {
        const double end = quavers_test::Now() + 10;
        XWindowAttributes attributes{};
        while (quavers_test::Now() < end) {
            if (XGetWindowAttributes(x_, window_, &attributes) && attributes.width == width &&
                attributes.height == height)
                return true;
            quavers_test::Pause(0.05);
        }
        return false;
    }

    static inline pid_t manager_ = -1;
};

// A window manager that has stopped answering (kill -STOP): the window is
// never mapped and SDL waits for it, but an ending signal still ends the
// program within a second.
TEST_F(ManagedWindowTest, AStoppedWindowManagerDoesNotKeepAnEndingSignalWaiting) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_EQ(kill(manager_, SIGSTOP), 0);
        Start(nullptr, false);
        quavers_test::Pause(3);
        const bool runningBefore = quavers_test::Running(quavers_);
        const double start = quavers_test::Now();
        kill(quavers_, signal);
        const quavers_test::Ended ended = quavers_test::WaitFor(quavers_, 10);
        const double seconds = quavers_test::Now() - start;
        kill(manager_, SIGCONT);
        ASSERT_TRUE(runningBefore) << quavers_test::ReadFile(directory_ + "/stderr");
        ASSERT_FALSE(ended.timedOut) << "still running 10 s after the signal";
        // allowance for a loaded machine over the 1 s that it takes
        EXPECT_LE(seconds, 1.5);
        // the show ended as with Esc, or the process by the signal
        EXPECT_TRUE(ended.exitCode == 0 || ended.exitCode == 128 + signal) << ended.exitCode;
    }
}

TEST_F(ManagedWindowTest, F11AndAltEnterToggleFullscreenAndLeavingRestoresTheSize) {
    Start();
    ASSERT_TRUE(SizeBecomes(1600, 1200));
    struct Toggle {
        std::vector<KeySym> chord;
    };
    for (const Toggle& toggle : {Toggle{{XK_F11}}, Toggle{{XK_Alt_L, XK_Return}}}) {
        Key(toggle.chord);
        EXPECT_TRUE(SizeBecomes(1920, 1440)) << "no fullscreen";
        Key(toggle.chord);
        EXPECT_TRUE(SizeBecomes(1600, 1200)) << "the window's size did not come back";
    }
    EXPECT_TRUE(quavers_test::Running(quavers_));
    PressEscape();
    ExpectOrderlyEnd();
}

// The window's first size and fullscreen as the options ask; leaving
// fullscreen gives the asked-for size.
TEST_F(ManagedWindowTest, OptionsSetTheWindowsStart) {
    struct Case {
        std::vector<std::string> arguments;
        int width, height;          // as it starts
        int leftWidth, leftHeight;  // after F11
    };
    const Case cases[] = {
        {{"--size", "800x500"}, 800, 500, 1920, 1440},
        {{"--scale", "2"}, 640, 480, 1920, 1440},
        {{"--window", "--fullscreen"}, 1920, 1440, 1600, 1200},
        {{"--fullscreen", "--size", "1000x750"}, 1920, 1440, 1000, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        Start(nullptr, true, c.arguments);
        EXPECT_TRUE(SizeBecomes(c.width, c.height)) << "not the asked-for start";
        quavers_test::Pause(0.3);
        Key({XK_F11});
        XWindowAttributes now{};
        EXPECT_TRUE(SizeBecomes(c.leftWidth, c.leftHeight))
            << "F11 did not toggle: " << (XGetWindowAttributes(x_, window_, &now), now.width) << " x " << now.height;
        PressEscape();
        ExpectOrderlyEnd();
    }
}

TEST_F(ManagedWindowTest, MinimisedItUsesNoProcessorAndGoesOnWhenRestored) {
    Start();
    quavers_test::Pause(0.5);
    XIconifyWindow(x_, window_, DefaultScreen(x_));
    XSync(x_, False);
    XWindowAttributes attributes{};
    const double end = quavers_test::Now() + 10;
    while (XGetWindowAttributes(x_, window_, &attributes) && attributes.map_state == IsViewable &&
           quavers_test::Now() < end)
        quavers_test::Pause(0.05);
    ASSERT_NE(attributes.map_state, IsViewable);
    quavers_test::Pause(0.5);
    const double before = quavers_test::CpuSeconds(quavers_);
    quavers_test::Pause(2);
    // shown, the show takes a tenth of a core here; minimised, next to none
    EXPECT_LE(quavers_test::CpuSeconds(quavers_) - before, 0.04);
    XMapRaised(x_, window_);
    XSync(x_, False);
    window_ = FindWindow(10);
    ASSERT_NE(window_, 0u);
    quavers_test::Pause(0.5);
    EXPECT_TRUE(quavers_test::Running(quavers_));
    PressEscape();
    ExpectOrderlyEnd();
}

}  // namespace
