/*
 * Tests door-file reading on text built line by line. The cases cover good files with CRLF or LF
 * endings, trailing extra lines and a missing final line end, then malformed or hostile text that
 * must be refused with a non-empty one-line error. A file on disk is also found whatever the case
 * of its name, or when only its folder is given.
 */
#include "platform/callers/door_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using callers::DoorFile;

std::string Lines(const char* comm, const char* handle, const char* minutes, const char* emulation,
                  const char* end = "\r\n") {
    const char* lines[] = {comm,    handle, "38400", "Quaver Board", "7", "Real Name",
                           "Alias", "50",   minutes, emulation,      "1"};
    std::string text;
    for (const char* line : lines) text += std::string(line) + end;
    return text;
}

TEST(DoorFile, GoodFilesAreRead) {
    struct Case {
        std::string text;
        DoorFile::Comm comm;
        uint64_t handle;
        int minutes, emulation;
    };
    // The third case expects minutes of 999999 to read back as 100000 and ignores the extra
    // twelfth line; the fourth drops the final CRLF.
    const Case cases[] = {
        {Lines("2", "5", "42", "1"), DoorFile::Comm::Telnet, 5, 42, 1},
        {Lines("0", "0", "10", "0", "\n"), DoorFile::Comm::Local, 0, 10, 0},
        {Lines("2", "1234", "999999", "4") + "extra line\r\n", DoorFile::Comm::Telnet, 1234, 100000, 4},
        {Lines("2", "7", "3", "2").substr(0, Lines("2", "7", "3", "2").size() - 2), DoorFile::Comm::Telnet, 7, 3, 2},
    };
    for (const Case& c : cases) {
        DoorFile door;
        std::string error;
        ASSERT_TRUE(callers::ParseDoorFile(c.text, door, error)) << error;
        EXPECT_EQ(door.comm, c.comm);
        EXPECT_EQ(door.handle, c.handle);
        EXPECT_EQ(door.minutesLeft, c.minutes);
        EXPECT_EQ(door.emulation, c.emulation);
    }
}

TEST(DoorFile, BadFilesAreRefusedWithOneLine) {
    const std::string good = Lines("2", "5", "42", "1");
    // The cases are empty text, text cut before the seventh line, comm types 3 and 1, a
    // non-numeric, negative or 64-bit-overflowing handle, empty minutes, emulation 9, over 5000
    // stray bytes, an embedded NUL, and a binary file's opening bytes.
    const std::string cases[] = {
        "",
        good.substr(0, good.find("Alias")),  // missing lines
        Lines("3", "5", "42", "1"),
        Lines("1", "5", "42", "1"),  // serial: not served
        Lines("2", "five", "42", "1"),
        Lines("2", "-5", "42", "1"),
        Lines("2", "5", "", "1"),
        Lines("2", "5", "42", "9"),
        Lines("2", "99999999999999999999", "42", "1"),
        good + std::string(5000, 'x'),
        std::string("2\r\n5\0\r\n", 7) + good,
        "\x7f"
        "ELF\x02\x01\x01",
    };
    for (const std::string& text : cases) {
        DoorFile door;
        std::string error;
        EXPECT_FALSE(callers::ParseDoorFile(text, door, error)) << text.substr(0, 40);
        EXPECT_FALSE(error.empty());
        // The error has no newline, so it prints as a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(DoorFile, NameMatchedInAnyCase) {
    char folder[] = "/tmp/quavers-door-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; the folder is removed at the end.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path dir(folder);
    std::ofstream(dir / "DOOR32.SYS") << Lines("0", "0", "5", "1");
    // The folder itself counts as asked too: the file inside it is expected to be found.
    for (const std::filesystem::path& asked : {dir / "door32.sys", dir / "Door32.Sys", dir}) {
        DoorFile door;
        std::string error;
        EXPECT_TRUE(callers::ReadDoorFile(asked.string(), door, error)) << asked << ": " << error;
        EXPECT_EQ(door.minutesLeft, 5);
    }
    DoorFile door;
    std::string error;
    EXPECT_FALSE(callers::ReadDoorFile((dir / "other.sys").string(), door, error));
    std::filesystem::remove_all(dir);
}

}  // namespace
