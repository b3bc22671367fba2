// quavers under the real screen-saver daemon (xscreensaver) on Xvfb, with
// a settings file that selects quavers alone: activated, the show's frames
// fill the screen; deactivated, quavers is gone within a second with exit
// code 0, having said nothing, leaving nothing running.
//
// The daemon launches no display programs for root, so when the test runs
// as root the daemon runs as nobody (setpriv), with a home folder of the
// test's own that nobody can write, and quavers is a copy in that folder
// (the build tree may lie where nobody cannot reach, under /root), with the
// window program it becomes beside it. quavers
// runs under a small script that passes the daemon's SIGTERM on and
// records its exit code and output.
// gtest first: X11 defines None and Bool as macros
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/tests/support/show_reference.h"
#include "platform/linux/tests/support/xvfb_fixture.h"
#include "tests/support/child_process.h"

namespace {

// The processes running the program at path.
std::vector<pid_t> ProcessesOf(const std::string& path) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) continue;
        char target[PATH_MAX];
        const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (path == target) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

class DaemonTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb::StartForTests(server_, 1600, 1200));
        directory_ = quavers_test::TempDirectory();
        // the daemon's user writes the records here
        chmod(directory_.c_str(), 0777);
        const std::string home = directory_ + "/home";
        std::filesystem::create_directory(home);
        chmod(home.c_str(), 0777);
        program_ = directory_ + "/quavers";
        std::filesystem::copy_file(QUAVERS_BINARY, program_);
        chmod(program_.c_str(), 0755);
        // and the program it becomes for a display, beside it
        window_ = directory_ + "/quavers-window";
        std::filesystem::copy_file(QUAVERS_WINDOW_BINARY, window_);
        chmod(window_.c_str(), 0755);
        wrapper_ = directory_ + "/quavers-under-test";
        WriteFile(wrapper_,
                  "#!/bin/sh\n"
                  "# quavers as the daemon runs it, its exit code and output recorded\n"
                  "'" +
                      program_ + "' \"$@\" >'" + directory_ + "/stdout' 2>'" + directory_ +
                      "/stderr' &\n"
                      "child=$!\n"
                      "echo $child >'" +
                      directory_ +
                      "/pid'\n"
                      "trap 'kill -TERM $child' TERM INT HUP\n"
                      "wait $child; code=$?\n"
                      "# a trapped signal ends the first wait before the child\n"
                      "if [ $code -gt 128 ]; then wait $child; again=$?; [ $again -ne 127 ] && code=$again; fi\n"
                      "echo $code >'" +
                      directory_ + "/code.new'\n" + "mv '" + directory_ + "/code.new' '" + directory_ + "/code'\n",
                  0755);
        // quavers alone, at once, without fading
        WriteFile(home + "/.xscreensaver",
                  "mode:\t\tone\n"
                  "selected:\t0\n"
                  "timeout:\t1:00:00\n"
                  "lock:\t\tFalse\n"
                  "fade:\t\tFalse\n"
                  "unfade:\t\tFalse\n"
                  "splash:\t\tFalse\n"
                  "dpmsEnabled:\tFalse\n"
                  "programs:\t\t\\\n"
                  "  " +
                      wrapper_ + " --root \\n\\\n\n",
                  0644);
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + server_.display, "HOME=" + home};
        options.unset = {"XSCREENSAVER_WINDOW", "XAUTHORITY"};
        options.stdoutPath = directory_ + "/daemon.log";
        options.stderrPath = directory_ + "/daemon.log";
        std::vector<std::string> argv = {"xscreensaver", "-no-splash", "-verbose"};
        if (geteuid() == 0)
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        daemon_ = quavers_test::Spawn(argv, options);
        ASSERT_GT(daemon_, 0);
    }

    void TearDown() override {
        const std::string pid = quavers_test::ReadFile(directory_ + "/pid");
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            quavers_test::Wait(daemon_, 10);
        }
        if (!pid.empty() && atoi(pid.c_str()) > 0) kill(atoi(pid.c_str()), SIGKILL);
        server_.Stop();
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

    // Runs xscreensaver-command with one command; its exit code.
    int Command(const std::string& command) {
        quavers_test::SpawnOptions options;
        options.set = {"DISPLAY=" + server_.display};
        options.stdoutPath = "/dev/null";
        options.stderrPath = "/dev/null";
        return quavers_test::Wait(quavers_test::Spawn({"xscreensaver-command", command}, options), 20);
    }

    std::string Log() { return quavers_test::ReadFile(directory_ + "/daemon.log"); }

    xvfb::Server server_;
    std::string directory_, program_, window_, wrapper_;
    pid_t daemon_ = -1;
};

TEST_F(DaemonTest, ActivatedItShowsTheShowAndDeactivatedItEndsAtOnceQuietly) {
    // the daemon answers once it is up; activated, it starts quavers
    const std::string pidFile = directory_ + "/pid";
    const double end = quavers_test::Now() + 60;
    while (quavers_test::ReadFile(pidFile).empty() && quavers_test::Now() < end) {
        if (!quavers_test::Running(daemon_)) break;
        Command("-activate");
        for (int i = 0; i < 20 && quavers_test::ReadFile(pidFile).empty(); ++i) quavers_test::Pause(0.1);
    }
    ASSERT_FALSE(quavers_test::ReadFile(pidFile).empty()) << "the daemon did not start quavers; its log:\n" << Log();
    const pid_t quavers = static_cast<pid_t>(atoi(quavers_test::ReadFile(pidFile).c_str()));
    ASSERT_GT(quavers, 0);

    // the whole screen is the daemon's window: 1600 x 1200, every pixel of
    // the PC a 5 x 6 block
    Display* x = server_.x;
    const double until = quavers_test::Now() + 30;
    std::string found = "nothing";
    bool shown = false;
    while (!shown && quavers_test::Now() < until) {
        XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 1600, 1200, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const show_reference::Look look = show_reference::LookAt(image, 0, 0);
        XDestroyImage(image);
        found = show_reference::Verdict(look);
        shown = found.empty();
        if (!shown) quavers_test::Pause(0.1);
    }
    ASSERT_TRUE(shown) << "the screen never showed a frame of the show (the last look: " << found
                       << "); quavers said: " << quavers_test::ReadFile(directory_ + "/stderr")
                       << "; the daemon's log:\n"
                       << Log();
    ASSERT_EQ(ProcessesOf(program_).size() + ProcessesOf(window_).size(), 1u) << "one quavers, the daemon's";

    ASSERT_EQ(Command("-deactivate"), 0);
    const double start = quavers_test::Now();
    const std::string codeFile = directory_ + "/code";
    while (quavers_test::ReadFile(codeFile).empty() && quavers_test::Now() < start + 10) quavers_test::Pause(0.01);
    const double seconds = quavers_test::Now() - start;
    ASSERT_FALSE(quavers_test::ReadFile(codeFile).empty()) << "quavers still running 10 s after; the daemon's log:\n"
                                                           << Log();
    EXPECT_LE(seconds, 1.0) << "quavers took that long to end";
    EXPECT_EQ(quavers_test::ReadFile(codeFile), "0\n");
    EXPECT_EQ(quavers_test::ReadFile(directory_ + "/stdout"), "") << "a screen-saver run writes no farewell";
    EXPECT_EQ(quavers_test::ReadFile(directory_ + "/stderr"), "");
    EXPECT_TRUE(ProcessesOf(program_).empty() && ProcessesOf(window_).empty()) << "a quavers process is left running";
    EXPECT_NE(kill(quavers, 0), 0) << "the process is still there";
}

}  // namespace
