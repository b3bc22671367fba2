// A board's own advert through the render tool: each board of the table
// drawn headless, its first frame (text 1) and frame 150 (the first of
// text 2) compared with golden pictures, and its farewell. The board given
// as the defaults must draw the show's own golden frames; the others were
// recorded once (QUAVERS_RECORD=1 writes the missing ones, never the
// show's own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/png_read.h"

namespace {

const std::string GoldenDirectory = QUAVERS_GOLDEN_DIR;

struct BoardCase {
    const char* golden;  // folder under golden/boards; empty: the show's own frames
    std::vector<std::string> options;
    const char* farewell;  // the farewell line after "get them at: "
};

void PrintTo(const BoardCase& c, std::ostream* os) {
    for (const std::string& a : c.options) *os << '[' << a << "] ";
}

bool Recording() {
    const char* value = getenv("QUAVERS_RECORD");
    return value && std::string(value) == "1";
}

class RenderBoard : public ::testing::TestWithParam<BoardCase> {
protected:
    void SetUp() override {
        std::string pattern = std::filesystem::current_path().string() + "/render_board_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(directory);
    }
    std::string directory;
};

TEST_P(RenderBoard, FramesAndFarewell) {
    const BoardCase& c = GetParam();
    std::vector<std::string> argv = {QUAVERS_RENDER, "--ticks", "0*150", "--scale",
                                     "1x1",          "--quiet", "--png", directory + "/frames"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    quavers_test::ChildOptions options;
    options.captureDirectory = directory;
    const quavers_test::ChildResult r = quavers_test::RunChild(argv, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        std::string(" Now you've seen the notes, get them at: ") + c.farewell + "\r\n\r\nCode: Pelwinke/QeLM\r\n");
    const std::string golden = *c.golden ? GoldenDirectory + "/boards/" + c.golden : GoldenDirectory;
    for (const char* frame : {"0001", "0150"}) {
        const std::string made = directory + "/frames/frame_00" + frame + ".png";
        const std::string kept = golden + "/frame_" + frame + ".png";
        if (Recording() && *c.golden && !std::filesystem::exists(kept)) {
            std::filesystem::create_directories(golden);
            std::filesystem::copy_file(made, kept);
            continue;
        }
        quavers_test::PngFile a, b;
        std::string error;
        ASSERT_TRUE(quavers_test::ReadPng(made, a, error)) << error;
        ASSERT_TRUE(quavers_test::ReadPng(kept, b, error)) << error << " (record it with QUAVERS_RECORD=1)";
        ASSERT_EQ(a.width, 320);
        ASSERT_EQ(a.height, 200);
        ASSERT_EQ(b.width, 320);
        ASSERT_EQ(b.height, 200);
        int differing = 0;
        for (size_t p = 0; p < a.pixels.size() && p < b.pixels.size(); ++p) differing += a.pixels[p] != b.pixels[p];
        EXPECT_EQ(differing, 0) << "frame " << frame << " differs from " << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderBoard,
    ::testing::Values(
        // the defaults given: the show's own frames
        BoardCase{"", {"--board-name", "QUENTOBRIX", "--board-number", "0531-748261"}, "QUENTOBRIX - 0531-748261"},
        BoardCase{"short", {"--board-name", "ZX", "--board-number", "555-1234"}, "ZX - 555-1234"},
        // ten characters with spaces, parentheses and the narrow I and 1
        BoardCase{"ten", {"--board-name", "(Dial) In1", "--board-number", "0531-748261"}, "(DIAL) IN1 - 0531-748261"},
        BoardCase{"plus", {"--board-name", "MY BBS", "--board-number", "+49 30 1234"}, "MY BBS - +49 30 1234"},
        // one option alone: the other keeps the default
        BoardCase{"name_only", {"--board-name", "my bbs"}, "MY BBS - 0531-748261"},
        BoardCase{"number_only", {"--board-number", "(0)12 34"}, "QUENTOBRIX - (0)12 34"}));

// Values out of the rule: one line naming the option and what is allowed,
// the pointer to --help, exit 2 and nothing written.
TEST(RenderBoardRefused, OutOfTheRule) {
    const std::string name = "1 to 10 characters of A-Z, 0-9, space, + - ( )";
    const std::string number = "1 to 11 characters of 0-9, space, + - ( )";
    const struct {
        std::vector<std::string> options;
        std::string complaint;
    } cases[] = {
        {{"--board-name", ""}, "invalid --board-name '': " + name},
        {{"--board-name", "ABCDEFGHIJK"}, "invalid --board-name 'ABCDEFGHIJK': " + name},
        {{"--board-name", "B\xC3\x84R"}, "invalid --board-name 'B\xC3\x84R': " + name},
        {{"--board-name", "\x1B]0;x\x07"}, "invalid --board-name '\\x1B]0;x\\x07': " + name},
        {{"--board-number", "555-CALL"}, "invalid --board-number '555-CALL': " + number},
        {{"--board-number", "123456789012"}, "invalid --board-number '123456789012': " + number},
        {{"--board-number", "1\r2"}, "invalid --board-number '1\\r2': " + number},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {QUAVERS_RENDER, "--ticks", "0"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const quavers_test::ChildResult r = quavers_test::RunChild(argv, {});
        EXPECT_EQ(r.exitCode, 2) << c.complaint;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quavers-render: " + c.complaint + "\nTry 'quavers-render --help' for more information.\n");
    }
}

}  // namespace
