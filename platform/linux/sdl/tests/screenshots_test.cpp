// Where a screenshot goes and what it is called.
#include "platform/linux/sdl/screenshots.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary tree (home with .config and Bilder, work, elsewhere/Bilder, and
// a plain file a-file) and runs with work as the current folder, the fallback CreateFile uses.
class ScreenshotFolder : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so pattern then holds the folder it made.
        char pattern[] = "/tmp/quavers-shots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/home/.config");
        fs::create_directories(root_ + "/home/Bilder");
        fs::create_directories(root_ + "/work");
        fs::create_directories(root_ + "/elsewhere/Bilder");
        std::ofstream(root_ + "/a-file") << "not a folder";
        // The old current folder is saved so TearDown can return there before removing the tree.
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(saved_), 0);
        fs::remove_all(root_);
    }

    void WriteUserDirs(const std::string& text) { std::ofstream(root_ + "/home/.config/user-dirs.dirs") << text; }

    // The folder the picture lands in, from the environment given.
    std::string Chosen(const std::map<std::string, std::string>& environment) {
        // The pointers handed out stay valid while environment lives, which spans both calls
        // below.
        const screenshots::Lookup lookup = [&](const char* name) -> const char* {
            auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        std::string error;
        const std::string path =
            screenshots::CreateFile(screenshots::PicturesFolder(lookup), "quavers-20240229-235959-007.png", error);
        EXPECT_NE(path, "") << error;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        return fs::path(path).parent_path().string();
    }

    std::string root_;
    char saved_[4096];
};

TEST_F(ScreenshotFolder, FollowsTheDesktopsPicturesFolderElseTheCurrentOne) {
    const std::string home = root_ + "/home";
    struct Case {
        const char* name;
        const char* userDirs;  // null: no user-dirs.dirs
        std::map<std::string, std::string> environment;
        std::string folder;
    };
    // A comment line, another key and an indented pictures line: only the last may match.
    const std::string userDirs =
        "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    // HOME set to elsewhere in the third case shows $HOME expanded from the environment while the
    // file is found through XDG_CONFIG_HOME; in the fourth the last line wins; a missing folder, a
    // file or /proc/self in XDG_PICTURES_DIR all fall back to work.
    const Case cases[] = {
        {"the environment first",
         userDirs.c_str(),
         {{"HOME", home}, {"XDG_PICTURES_DIR", root_ + "/elsewhere"}},
         root_ + "/elsewhere"},
        {"user-dirs.dirs with $HOME", userDirs.c_str(), {{"HOME", home}}, home + "/Bilder"},
        {"user-dirs.dirs in XDG_CONFIG_HOME",
         userDirs.c_str(),
         {{"HOME", root_ + "/elsewhere"}, {"XDG_CONFIG_HOME", home + "/.config"}},
         root_ + "/elsewhere/Bilder"},
        {"an absolute path in user-dirs.dirs",
         "XDG_PICTURES_DIR=\"/nonexistent/x\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         {{"HOME", home}},
         home + "/Bilder"},
        {"nothing names a folder", nullptr, {{"HOME", home}}, root_ + "/work"},
        {"no HOME either", nullptr, {}, root_ + "/work"},
        {"the named folder is missing",
         userDirs.c_str(),
         {{"HOME", home}, {"XDG_PICTURES_DIR", root_ + "/missing"}},
         root_ + "/work"},
        // a file where the folder should be, and a folder nobody may write
        // in (root included): the current folder
        {"the named folder is a file",
         nullptr,
         {{"HOME", home}, {"XDG_PICTURES_DIR", root_ + "/a-file"}},
         root_ + "/work"},
        {"the named folder is unwritable",
         nullptr,
         {{"HOME", home}, {"XDG_PICTURES_DIR", "/proc/self"}},
         root_ + "/work"},
    };
    for (const Case& c : cases) {
        // Removed each time so a null userDirs really means no file.
        fs::remove(home + "/.config/user-dirs.dirs");
        if (c.userDirs) WriteUserDirs(c.userDirs);
        EXPECT_EQ(Chosen(c.environment), c.folder) << c.name;
    }
}

TEST_F(ScreenshotFolder, ATakenNameGetsASuffixAndNothingIsOverwritten) {
    const std::string folder = root_ + "/elsewhere";
    std::ofstream(folder + "/quavers-20240229-235959-007.png") << "older";
    std::string error;
    const std::string second = screenshots::CreateFile(folder, "quavers-20240229-235959-007.png", error);
    const std::string third = screenshots::CreateFile(folder, "quavers-20240229-235959-007.png", error);
    // The third call gets -3 because the second has just created -2.
    EXPECT_EQ(second, folder + "/quavers-20240229-235959-007-2.png");
    EXPECT_EQ(third, folder + "/quavers-20240229-235959-007-3.png");
    std::ifstream older(folder + "/quavers-20240229-235959-007.png");
    std::string text;
    // The first word of the older file is unchanged.
    older >> text;
    EXPECT_EQ(text, "older");
}

TEST_F(ScreenshotFolder, NowhereToWriteIsAReasonNotAFile) {
    // a folder nobody may write in, root included, as both choices
    ASSERT_EQ(chdir("/proc/self"), 0);
    std::string error;
    EXPECT_EQ(screenshots::CreateFile("/proc/self", "quavers-20240229-235959-007.png", error), "");
    // both tries, in one line
    EXPECT_EQ(error.rfind("/proc/self/quavers-20240229-235959-007.png: ", 0), 0u) << error;
    // getcwd reports the folder behind the /proc/self link, so only the /proc/ prefix of the
    // second reason is checked.
    EXPECT_NE(error.find("; /proc/"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(ScreenshotName, IsTheLocalTimeToTheMillisecond) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        const char* name;
    };
    const Case cases[] = {
        {2024, 2, 9, 7, 5, 3, 42, "quavers-20240209-070503-042.png"},
        {2024, 12, 31, 23, 59, 59, 999, "quavers-20241231-235959-999.png"},
    };
    for (const Case& c : cases) {
        struct tm local {};
        // tm_year counts from 1900 and tm_mon from 0, which FileName adds back.
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(screenshots::FileName(local, c.millisecond), c.name);
    }
}

}  // namespace
