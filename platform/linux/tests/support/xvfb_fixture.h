// What the tests on a virtual X server share: the server started with X
// errors not fatal, and what a test leaves behind ended and removed.
//
//   static void SetUpTestSuite() { ASSERT_TRUE(xvfb::StartForTests(server_, 1920, 1440)); }
//   void TearDown() override { xvfb::EndTest(quavers_, directory_); }
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/linux/tests/support/xvfb_server.h"
#include "tests/support/child_process.h"

namespace xvfb {

// Starts server with one screen of width x height for tests: X errors go
// to IgnoreErrors from here on.
inline testing::AssertionResult StartForTests(Server& server, int width, int height) {
    XSetErrorHandler(IgnoreErrors);
    if (server.Start(width, height)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "Xvfb did not start (" << width << " x " << height << ")";
}

// After a test: the program it started ended if still running, and its
// folder (if any) removed.
inline void EndTest(pid_t program, const std::string& directory) {
    if (program > 0 && quavers_test::Running(program)) {
        kill(program, SIGKILL);
        quavers_test::Wait(program, 10);
    }
    if (!directory.empty()) std::filesystem::remove_all(directory);
}

}  // namespace xvfb
