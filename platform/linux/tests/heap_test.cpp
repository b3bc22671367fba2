// The heap's one failure: run-time error 203 on standard output, exit 203.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/heap.h"
#include "platform/linux/host.h"

namespace {

TEST(Heap, AFailedRequestStopsWithRunTimeError203) {
    char path[] = "/tmp/quavers_heap_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    EXPECT_EXIT(
        {
            dup2(fd, STDOUT_FILENO);
            runtime::Begin(parts::ColourDepth::None, linuxhost::ProcessHost());
            runtime::State().pc.heapBytes = 0;  // no memory at all
            GetMem(64000);
        },
        testing::ExitedWithCode(203), "");
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    // the location names the request (the first) and its size (64000)
    EXPECT_EQ(text.str(), "Runtime error 203 at 0001:FA00.\r\n");
}

TEST(Heap, AMetRequestReturnsTheBlock) {
    runtime::Begin(parts::ColourDepth::None, linuxhost::ProcessHost());
    void* block = GetMem(2048);
    ASSERT_NE(block, nullptr);
    FreeMem(block, 2048);
}

}  // namespace
