// Whether the program paints the farewell's colours on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/linux/host.h"

namespace {

TEST(TextOutput, StandardOutputIsPlainUnderNoColour) {
    setenv("NO_COLOR", "1", 1);
    EXPECT_FALSE(linuxhost::StandardOutputStyled());
    unsetenv("NO_COLOR");
}

}  // namespace
