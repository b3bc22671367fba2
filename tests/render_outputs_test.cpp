// What quavers-render does to the paths it is given when things go wrong:
// it only ever removes a file that the run created, a file of the output's
// name stays as it was until the new one is complete, two outputs never
// share a file, and a stop signal leaves nothing unfinished.
//
// Each test works in a private folder: the targets there are regular files
// (existing or not), links to them, FIFOs, and device nodes made there with
// mknod (a "full" node that refuses every write, a "null" node that takes
// them), never the machine's own. A full disk is a small tmpfs mounted in
// a mount namespace of the test's own. Cases that need root skip without it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

using quavers_test::ReadWholeFile;

// One path as it stands: its kind, inode, link text and contents.
struct PathState {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    std::string link, contents;
    bool operator==(const PathState& o) const {
        return exists == o.exists && mode == o.mode && inode == o.inode && rdev == o.rdev && link == o.link &&
            contents == o.contents;
    }
};

PathState StateOf(const std::string& path) {
    PathState s;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return s;
    s.exists = true;
    s.mode = info.st_mode;
    s.inode = info.st_ino;
    s.rdev = info.st_rdev;
    if (S_ISLNK(info.st_mode)) s.link = std::filesystem::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) s.contents = ReadWholeFile(path);
    return s;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Every frame a PNG folder holds is whole: frames 1 to count, each from the
// signature to the IEND chunk, and nothing else.
void ExpectWholeFrames(const std::string& folder, unsigned count) {
    std::set<std::string> expected;
    for (unsigned n = 1; n <= count; ++n) {
        char name[32];
        snprintf(name, sizeof name, "frame_%06u.png", n);
        expected.insert(name);
        const std::string bytes = ReadWholeFile(folder + "/" + name);
        ASSERT_GT(bytes.size(), 20u) << name;
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << name << " is cut short";
    }
    EXPECT_EQ(NamesIn(folder), expected);
}

class RenderOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::filesystem::current_path().string() + "/render_outputs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top = pattern;
        dir = top + "/files";
        capture = top + "/capture";
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        ASSERT_EQ(mkdir(capture.c_str(), 0777), 0);
    }
    void TearDown() override {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (!HasFailure() && !top.empty()) std::filesystem::remove_all(top);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // A device node made here (root only): "full" refuses every write for
    // want of space, "null" takes them all.
    bool MakeDevice(const std::string& name, unsigned minor) {
        if (mknod(Path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
        // a folder mounted nodev makes the node useless
        const int fd = open(Path(name).c_str(), O_WRONLY);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    void WriteFile(const std::string& name, const std::string& contents) {
        std::ofstream(Path(name), std::ios::binary) << contents;
    }

    // Remembers every path in the folder as it is now.
    void Remember() {
        before.clear();
        for (const std::string& name : NamesIn(dir)) before[name] = StateOf(Path(name));
    }

    // Every remembered path is as it was and no other name is there, but
    // for those allowed (a run's complete outputs).
    void ExpectUnchanged(const std::set<std::string>& allowed = {}) {
        for (const auto& [name, state] : before) EXPECT_TRUE(StateOf(Path(name)) == state) << name << " changed";
        for (const std::string& name : NamesIn(dir))
            EXPECT_TRUE(before.count(name) || allowed.count(name)) << name << " left behind";
    }

    quavers_test::ChildResult Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {QUAVERS_RENDER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        quavers_test::ChildOptions options;
        options.captureDirectory = capture;
        options.workingDirectory = dir;
        return quavers_test::RunChild(argv, options);
    }

    // A private mount namespace with a tmpfs of size bytes on the folder.
    bool MountSmallDisk(const std::string& size) {
        if (unshare(CLONE_NEWNS) != 0) return false;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
        mounted = true;
        return true;
    }

    std::string top, dir, capture;
    std::map<std::string, PathState> before;
    bool mounted = false;
};

// A second output that fails (a full device) while the first goes to each
// kind of target: the run stops, exit 1, one line naming the full one, and
// no target, link or node is touched.
struct TargetCase {
    const char* name;
    const char* kind;  // how the target is made
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class RenderTargets : public RenderOutputs, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(RenderTargets, SurviveAFailingSecondOutput) {
    if (!MakeDevice("full", 7) || !MakeDevice("null", 3)) {
        GTEST_SKIP() << "cannot make device nodes (not root?)";
    }
    const std::string kind = GetParam().kind;
    const std::string old(70000, 'k');
    if (kind == "file" || kind == "link-to-file") WriteFile("target", old);
    if (kind == "link-to-file") {
        ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
    }
    if (kind == "link-to-device") {
        ASSERT_EQ(symlink("null", Path("link").c_str()), 0);
    }
    if (kind == "link-to-full") {
        ASSERT_EQ(symlink("full", Path("link").c_str()), 0);
    }
    const std::string target = kind == "new" || kind == "file" ? "target" : kind == "device" ? "null" : "link";
    Remember();
    for (const char* option : {"--raw", "--gif", "--video"}) {
        SCOPED_TRACE(option);
        const std::string name = std::string(option) == "--video" ? target + ".mkv" : target;
        if (std::string(option) == "--video" && kind != "new") {
            // the video needs its extension: the same target under that name
            if (kind == "file") {
                ASSERT_EQ(rename(Path("target").c_str(), Path("target.mkv").c_str()), 0);
            }
            if (kind.rfind("link", 0) == 0) {
                ASSERT_EQ(rename(Path("link").c_str(), Path("link.mkv").c_str()), 0);
            }
            if (kind == "device") {
                ASSERT_EQ(symlink("null", Path("null.mkv").c_str()), 0);
            }
            Remember();
        }
        const std::string failing = std::string(option) == "--raw" ? "--gif" : "--raw";
        const auto r = Run({"--ticks", "0*3000", option, name, failing, kind == "link-to-full" ? "null" : "full"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        if (kind == "link-to-full") {
            // the link to the full device is the failing one: it stays
            EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write 'link[.mkv]*': [^\n]+\n")))
                << r.err;
        } else {
            EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write 'full': [^\n]+\n"))) << r.err;
        }
        ExpectUnchanged();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RenderTargets,
                         ::testing::Values(TargetCase{"NewFile", "new"}, TargetCase{"ExistingFile", "file"},
                                           TargetCase{"LinkToFile", "link-to-file"}, TargetCase{"DeviceNode", "device"},
                                           TargetCase{"LinkToDevice", "link-to-device"},
                                           TargetCase{"LinkToFullDevice", "link-to-full"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that renders nothing (a later output cannot be opened) leaves the
// files of the earlier outputs' names as they were.
TEST_F(RenderOutputs, ARunThatCannotStartKeepsEveryFile) {
    WriteFile("keep.gif", "the user's picture");
    WriteFile("keep.raw", "the user's frames");
    Remember();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--gif", "keep.gif", "--raw", "/nonexistent/x"},
          std::vector<std::string>{"--raw", "keep.raw", "--gif", "keep.gif", "--png", "keep.raw/pictures"}}) {
        std::vector<std::string> all = {"--ticks", "0*3"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const auto r = Run(all);
        EXPECT_EQ(r.exitCode, 1) << arguments.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        ExpectUnchanged();
    }
}

// A complete render replaces a file through a link and keeps the link; the
// replaced file keeps its permissions.
TEST_F(RenderOutputs, ReplacesThroughALinkAndKeepsTheMode) {
    WriteFile("old.raw", "old");
    ASSERT_EQ(chmod(Path("old.raw").c_str(), 0600), 0);
    ASSERT_EQ(symlink("old.raw", Path("link.raw").c_str()), 0);
    const auto r = Run({"--ticks", "0*2", "--raw", "link.raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::filesystem::read_symlink(Path("link.raw")).string(), "old.raw");
    EXPECT_EQ(ReadWholeFile(Path("old.raw")).size(), 2u * 64000u);
    struct stat info;
    ASSERT_EQ(stat(Path("old.raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"link.raw", "old.raw"}));
}

// A FIFO whose reader leaves: exit 1 naming it, and the FIFO stays.
TEST_F(RenderOutputs, AFifoWhoseReaderLeavesStays) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    Remember();
    const pid_t reader = fork();
    if (reader == 0) {
        // takes a frame and a half, then goes
        const int fd = open((dir + "/fifo").c_str(), O_RDONLY);
        char buffer[4096];
        for (size_t got = 0; got < 96000;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        _exit(0);
    }
    const auto r = Run({"--ticks", "0*100", "--raw", "fifo"});
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write 'fifo': [^\n]+\n"))) << r.err;
    ExpectUnchanged();
}

// Two outputs on one file, and an output option given twice, are refused
// before anything is written.
struct SharedCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class RenderSharedFile : public RenderOutputs, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(RenderSharedFile, RefusedBeforeAnythingIsWritten) {
    WriteFile("old.gif", "the user's picture");
    ASSERT_EQ(link(Path("old.gif").c_str(), Path("hard.gif").c_str()), 0);
    ASSERT_EQ(symlink("old.gif", Path("soft.gif").c_str()), 0);
    ASSERT_EQ(mkdir(Path("d").c_str(), 0777), 0);
    Remember();
    std::vector<std::string> arguments = {"--ticks", "0*3"};
    for (std::string a : GetParam().arguments) arguments.push_back(a.rfind("@", 0) == 0 ? dir + a.substr(1) : a);
    const auto r = Run(arguments);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the reason and the pointer to --help: " << r.err;
    ExpectUnchanged();
    EXPECT_TRUE(NamesIn(Path("d")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSharedFile,
    ::testing::Values(SharedCase{"RawAndGif", {"--raw", "same.gif", "--gif", "same.gif"}},
                      SharedCase{"RawAndVideo", {"--raw", "x.mkv", "--video", "x.mkv"}},
                      SharedCase{"ExistingFile", {"--gif", "old.gif", "--raw", "old.gif"}},
                      SharedCase{"HardLink", {"--gif", "old.gif", "--raw", "hard.gif"}},
                      SharedCase{"SymbolicLink", {"--raw", "soft.gif", "--gif", "old.gif"}},
                      SharedCase{"RelativeAndAbsolute", {"--raw", "./new.raw", "--gif", "@/new.raw"}},
                      SharedCase{"FrameOfThePngFolder", {"--png", "d", "--raw", "d/frame_000002.png"}},
                      SharedCase{"ThePngFolderItself", {"--png", "d", "--raw", "./d"}},
                      SharedCase{"RawTwice", {"--raw", "a", "--raw", "b"}},
                      SharedCase{"GifTwice", {"--gif", "a.gif", "--gif", "b.gif"}},
                      SharedCase{"PngTwice", {"--png", "d", "--png", "e"}},
                      SharedCase{"VideoTwice", {"--video", "a.mkv", "--video", "b.mkv"}},
                      SharedCase{"UnknownVideoExtension", {"--video", "x.avi"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk: the output that fills it is given up, every file of the
// outputs' names stays as it was, no unfinished file remains, and the
// message is the tool's one line (libpng says nothing of its own). A PNG
// folder keeps the frames completed, and the line says how many.
struct FullDiskCase {
    const char* name;
    const char* option;
    const char* target;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class RenderFullDisk : public RenderOutputs, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(RenderFullDisk, KeepsTheOldFileAndLeavesNothingUnfinished) {
    if (!MountSmallDisk("400k")) {
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own (not root?)";
    }
    const FullDiskCase& c = GetParam();
    WriteFile("old", std::string(150000, 'o'));
    ASSERT_EQ(symlink("old", Path("old.mkv").c_str()), 0);
    ASSERT_EQ(symlink("old", Path("old.gif").c_str()), 0);
    Remember();
    const auto r = Run({"--ticks", "0*6000", c.option, c.target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    if (std::string(c.option) == "--png") {
        const std::regex line(
            "quavers-render: cannot write '[^']*frame_[0-9]+\\.png': [^\n]+; 'pictures' holds "
            "frames 1 to ([0-9]+) only\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
        ExpectWholeFrames(Path("pictures"), static_cast<unsigned>(std::stoul(m[1])));
        ExpectUnchanged({"pictures"});
    } else {
        EXPECT_TRUE(std::regex_match(
            r.err,
            std::regex(std::string("quavers-render: cannot write '") + c.target + "': [^\n]*(space|Space)[^\n]*\n")))
            << r.err;
        ExpectUnchanged();
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderFullDisk,
                         ::testing::Values(FullDiskCase{"Raw", "--raw", "old"}, FullDiskCase{"NewRaw", "--raw", "new"},
                                           FullDiskCase{"GifThroughALink", "--gif", "old.gif"},
                                           FullDiskCase{"VideoThroughALink", "--video", "old.mkv"},
                                           FullDiskCase{"PngFolder", "--png", "pictures"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame name that leads to a full device: the one-line message alone,
// and the link stays (the folder's frames before it are whole).
TEST_F(RenderOutputs, APngFrameOnAFullDeviceSaysOneLine) {
    if (!MakeDevice("full", 7)) {
        GTEST_SKIP() << "cannot make device nodes (not root?)";
    }
    ASSERT_EQ(mkdir(Path("pictures").c_str(), 0777), 0);
    ASSERT_EQ(symlink("../full", Path("pictures/frame_000003.png").c_str()), 0);
    Remember();
    const PathState link = StateOf(Path("pictures/frame_000003.png"));
    const auto r = Run({"--ticks", "0*5", "--png", "pictures"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "quavers-render: cannot write 'pictures/frame_000003.png': No space left on device; 'pictures' holds "
              "frames 1 to 2 only\n");
    EXPECT_TRUE(StateOf(Path("pictures/frame_000003.png")) == link);
    EXPECT_EQ(NamesIn(Path("pictures")),
              (std::set<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png"}));
    ExpectUnchanged();
}

// SIGINT, SIGTERM and SIGHUP at a random moment of the render: exit 128 +
// the signal's number, one line, the old files as they were, no unfinished
// file, and the PNG folder's frames whole.
class RenderSignals : public RenderOutputs, public ::testing::WithParamInterface<int> {};

TEST_P(RenderSignals, LeaveNothingUnfinished) {
    const int number = GetParam();
    WriteFile("old.raw", "old frames");
    WriteFile("old.gif", "old picture");
    WriteFile("old.mkv", "old video");
    Remember();
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    const double wait = std::uniform_real_distribution<double>(0.3, 1.2)(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", signal after " + std::to_string(wait) + " s");
    // a test run from a shell's background job inherits SIGINT ignored,
    // and the tool rightly keeps it so
    signal(number, SIG_DFL);
    quavers_test::SpawnOptions options;
    options.stdoutPath = capture + "/out";
    options.stderrPath = capture + "/err";
    options.workingDirectory = dir;
    const pid_t pid = quavers_test::Spawn({QUAVERS_RENDER, "--ticks", "0*100000", "--raw", "old.raw", "--gif",
                                           "old.gif", "--video", "old.mkv", "--png", "pictures"},
                                          options);
    ASSERT_GT(pid, 0);
    quavers_test::Pause(wait);
    ASSERT_EQ(kill(pid, number), 0);
    int status = 0;
    const double start = quavers_test::Now();
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && quavers_test::Now() - start < 30) quavers_test::Pause(0.01);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "still running 30 s after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " instead of exiting";
    EXPECT_EQ(WEXITSTATUS(status), 128 + number);
    const std::string err = ReadWholeFile(capture + "/err");
    const std::regex line(
        "quavers-render: stopped by SIG(INT|TERM|HUP) after [0-9]+ frames, unfinished files "
        "removed(; 'pictures' holds frames 1 to ([0-9]+) only)?\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(err, m, line)) << err;
    EXPECT_EQ(ReadWholeFile(capture + "/out"), "") << "the show went on to its end";
    ExpectWholeFrames(Path("pictures"), m[2].matched ? static_cast<unsigned>(std::stoul(m[3])) : 0);
    ExpectUnchanged({"pictures"});
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
    return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
});

// A render waiting on a FIFO that nobody reads (opened, or never opened)
// still ends at SIGTERM, and the FIFO stays.
TEST_F(RenderOutputs, AStopSignalEndsAWaitOnAFifo) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    Remember();
    for (const auto& [opened, option] :
         {std::pair{false, "--raw"}, std::pair{true, "--raw"}, std::pair{true, "--gif"}}) {
        SCOPED_TRACE(std::string(opened ? "a reader that never reads, " : "no reader, ") + option);
        int reader = -1;
        if (opened) reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        quavers_test::SpawnOptions options;
        options.stderrPath = capture + "/err";
        options.stdoutPath = capture + "/out";
        options.workingDirectory = dir;
        const pid_t pid = quavers_test::Spawn({QUAVERS_RENDER, "--ticks", "0*100", option, "fifo"}, options);
        quavers_test::Pause(0.5);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(quavers_test::Wait(pid, 5), 128 + SIGTERM);
        if (reader >= 0) close(reader);
        EXPECT_TRUE(std::regex_match(ReadWholeFile(capture + "/err"),
                                     std::regex("quavers-render: stopped by SIGTERM after [0-9]+ frames, unfinished "
                                                "files removed\n")))
            << ReadWholeFile(capture + "/err");
        ExpectUnchanged();
    }
}

}  // namespace
