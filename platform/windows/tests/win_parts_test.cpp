// The Windows host's own parts: the keys' set-1 bytes, the clock, and the
// heap's one failure.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/parts/pacing.h"
#include "platform/heap.h"
#include "platform/windows/win_host.h"
#include "platform/windows/win_screen.h"

namespace {

TEST(Keys, ScanCodeAndExtendedBitBecomeSet1Bytes) {
    struct Case {
        const char* name;
        uint32_t lParam;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"Esc pressed", 0x00010001u, {0x01}},
        {"Esc released", 0xC0010001u, {0x81}},
        {"Esc repeated (the caller drops repeats)", 0x40010001u, {0x01}},
        {"right Ctrl pressed", 0x011D0001u, {0xE0, 0x1D}},
        {"right Ctrl released", 0xC11D0001u, {0xE0, 0x9D}},
        {"Alt context bit is not part of the code", 0x20380001u, {0x38}},
        {"no scan code", 0x00000001u, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0, 0};
        const size_t n = windows::Set1Bytes(c.lParam, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.name;
    }
}

TEST(Clock, SleepsUntilTheDeadlineOnAMonotonicClock) {
    int64_t last = pacing::MonotonicNow();
    for (int i = 0; i < 5; ++i) {
        const int64_t deadline = pacing::MonotonicNow() + 7000000;  // 7 ms, about half a retrace
        pacing::SleepUntil(deadline);
        const int64_t now = pacing::MonotonicNow();
        EXPECT_GE(now, deadline);
        EXPECT_GE(now, last);
        last = now;
    }
    // a deadline in the past returns at once
    pacing::SleepUntil(pacing::MonotonicNow() - 1000000000);
}

TEST(Heap, AFailedRequestStopsWithRunTimeError203) {
    // the death test's child runs this body again: the file's name must
    // come out the same there
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "quavers_heap_test.txt";
    DeleteFileA(path.c_str());
    EXPECT_EXIT(
        {
            windows::StandardOutput out;
            out.handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            runtime::Begin(parts::ColourDepth::None, windows::ProcessHost(out));
            runtime::State().pc.heapBytes = 0;  // no memory at all
            GetMem(64000);
        },
        testing::ExitedWithCode(203), "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    DeleteFileA(path.c_str());
    // the location names the request (the first) and its size (64000)
    EXPECT_EQ(text.str(), "Runtime error 203 at 0001:FA00.\r\n");
}

TEST(Heap, AMetRequestReturnsTheBlock) {
    runtime::Begin(parts::ColourDepth::None, windows::ProcessHost(windows::StandardOutput{}));
    void* block = GetMem(2048);
    ASSERT_NE(block, nullptr);
    FreeMem(block, 2048);
}

}  // namespace
