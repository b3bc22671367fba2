// quavers-render's memory does not grow with the length of the show: the
// peak resident set of a child run of 2,000,000 frames (about 7.9 hours of
// show) against one of 2,000. What may grow is the tick list itself, 4
// bytes a frame (8 MB here, twice that while the list is being built).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"

namespace {

long PeakKilobytes(const std::string& frames, std::string& directory) {
    quavers_test::ChildOptions options;
    options.captureDirectory = directory;
    options.timeoutSeconds = 850;
    const quavers_test::ChildResult r =
        quavers_test::RunChild({QUAVERS_RENDER, "--ticks", "0*" + frames, "--quiet"}, options);
    EXPECT_EQ(r.exitCode, 0) << frames << " frames: " << r.err;
    EXPECT_FALSE(r.timedOut);
    return r.peakKilobytes;
}

TEST(RenderMemory, FlatOverTwoMillionFrames) {
    std::string directory = std::filesystem::current_path().string() + "/render_memory_XXXXXX";
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    const long shortRun = PeakKilobytes("2000", directory);
    const long longRun = PeakKilobytes("2000000", directory);
    std::filesystem::remove_all(directory);
    ASSERT_GT(shortRun, 0);
    // the tick list (at most 16 MB while built) and 8 MB to spare; an event
    // log kept for every frame would add well over 100 MB
    EXPECT_LT(longRun - shortRun, 24 * 1024) << shortRun << " KB for 2,000 frames, " << longRun << " KB for 2,000,000";
    RecordProperty("peak_kb_2000", std::to_string(shortRun));
    RecordProperty("peak_kb_2000000", std::to_string(longRun));
}

}  // namespace
