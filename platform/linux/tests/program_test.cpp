// The quavers program with nowhere to show the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/tests/support/subprocess.h"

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
        const std::string directory = subprocess::TempDirectory();
        subprocess::Options options;
        // Spawn leaves the child without a controlling terminal
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.set = c.set;
        options.stdoutPath = directory + "/stdout";
        options.stderrPath = directory + "/stderr";
        const int code = subprocess::Wait(subprocess::Spawn({QUAVERS_BINARY}, options), 20);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(subprocess::ReadFile(directory + "/stdout"), "");
        const std::string error = subprocess::ReadFile(directory + "/stderr");
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_NE(error.find("no display and no terminal"), std::string::npos) << error;
        EXPECT_NE(error.find("quavers-render"), std::string::npos) << error;
        std::filesystem::remove_all(directory);
    }
}

}  // namespace
