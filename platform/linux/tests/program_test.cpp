// The quavers program with nowhere to show the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

TEST(Program, WithNowhereToShowItSaysSoInOneLineAndNamesTheRenderCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {"no display variables", {}},
        // SDL would fall back to a driver that draws where nobody sees
        {"a DISPLAY that names no server", {"DISPLAY=:317"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = quavers_test::TempDirectory();
        quavers_test::SpawnOptions options;
        // Spawn leaves the child without a controlling terminal
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.set = c.set;
        options.stdoutPath = directory + "/stdout";
        options.stderrPath = directory + "/stderr";
        const int code = quavers_test::Wait(quavers_test::Spawn({QUAVERS_BINARY}, options), 20);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(quavers_test::ReadFile(directory + "/stdout"), "");
        const std::string error = quavers_test::ReadFile(directory + "/stderr");
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_NE(error.find("no display and no terminal"), std::string::npos) << error;
        EXPECT_NE(error.find("quavers-render"), std::string::npos) << error;
        std::filesystem::remove_all(directory);
    }
}

}  // namespace
