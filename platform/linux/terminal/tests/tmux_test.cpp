// The quavers program in a terminal (a tmux pane, with no display): what
// the pane shows, how the show ends (Esc, Ctrl+C, SIGTERM, SIGHUP), that
// other keys do not end it, that the terminal is left exactly as it was,
// and that Ctrl+Z stops it cleanly and resuming draws the show again.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"

namespace {

const std::string FarewellLine = " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261";
const std::string Credit = "Code: Pelwinke/QeLM";
const std::string HalfBlock = "\xe2\x96\x80";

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

    // Starts the program in a 100 x 40 pane; redirect: its standard output
    // goes to a file instead of the pane.
    void Start(bool redirect) {
        std::ofstream script(directory_ + "/pane.sh");
        // the pane's terminal as tmux describes it with 256 colours
        script << "ulimit -c 0\nexport TERM=tmux-256color\n"
               << "stty -g > " << directory_ << "/before\n"
               << "sh -c 'echo $$ > " << directory_ << "/pid; exec \"$0\"' " << QUAVERS_BINARY
               << (redirect ? " > " + directory_ + "/stdout" : std::string()) << "\n"
               << "echo $? > " << directory_ << "/rc\n"
               << "stty -g > " << directory_ << "/after\n"
               << "exec sleep 600\n";
        script.close();
        int code = 0;
        Tmux({"new-session", "-d", "-x", "100", "-y", "40", "-s", "q", "bash " + directory_ + "/pane.sh"}, &code);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(WaitFor([&] { return Pane().find(HalfBlock) != std::string::npos; }, 20)) << Pane();
        pid_ = atoi(quavers_test::ReadFile(directory_ + "/pid").c_str());
        ASSERT_GT(pid_, 0);
        EXPECT_EQ(Format("#{alternate_on}"), "1");
        EXPECT_EQ(Format("#{cursor_flag}"), "0");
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
    EXPECT_EQ(pane.find(HalfBlock), std::string::npos);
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

// The width of the picture: the columns from the first to the last half
// block on any line of the pane.
int PictureColumns(const std::string& pane) {
    int widest = 0;
    size_t start = 0;
    while (start < pane.size()) {
        size_t end = pane.find('\n', start);
        if (end == std::string::npos) end = pane.size();
        const std::string line = pane.substr(start, end - start);
        int column = 0, first = -1, last = -1;
        for (size_t i = 0; i < line.size(); ++column) {
            const bool block = line.compare(i, HalfBlock.size(), HalfBlock) == 0;
            if (block) {
                if (first < 0) first = column;
                last = column;
            }
            i += (static_cast<unsigned char>(line[i]) >= 0xC0) ? (block ? HalfBlock.size() : 2) : 1;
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
    ASSERT_TRUE(
        WaitFor([&] { return Format("#{alternate_on}") == "1" && Pane().find(HalfBlock) != std::string::npos; }, 10));
    Tmux({"send-keys", "-t", "q", "Escape"});
    ExpectRestored();
}

}  // namespace
