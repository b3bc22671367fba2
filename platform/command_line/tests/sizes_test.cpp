// "WxH" as both programs read it.
#include "platform/command_line/sizes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sizes, WxHIsTwoWholeNumbersUpToTheMost) {
    struct Case {
        std::string text;
        bool read;
        long width, height;
    };
    // The width and height of the false cases are never compared.
    const Case cases[] = {
        {"640x480", true, 640, 480},
        {"0x0", true, 0, 0},
        {"007x1", true, 7, 1},
        {"16384x16384", true, 16384, 16384},
        {"16385x1", false, 0, 0},
        {"1x16385", false, 0, 0},
        {"99999999999999999999x480", false, 0, 0},
        {"640x", false, 0, 0},
        {"x480", false, 0, 0},
        {"640", false, 0, 0},
        {"640X480", false, 0, 0},
        {"640x480 ", false, 0, 0},
        {" 640x480", false, 0, 0},
        {"+640x480", false, 0, 0},
        {"640x-480", false, 0, 0},
        {"640x480x2", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -1 checks that a failed read leaves both numbers unchanged.
        long width = -1, height = -1;
        // With 16384 as the most, "16384x16384" reads but 16385 on either side fails.
        EXPECT_EQ(command_line::ParseWxH(c.text.c_str(), 16384, width, height), c.read);
        EXPECT_EQ(width, c.read ? c.width : -1);
        EXPECT_EQ(height, c.read ? c.height : -1);
    }
}

}  // namespace
