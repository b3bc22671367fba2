// A headless machine prepared for calling single operations: the program
// state cleared, a fresh heap, and (for EngineTables) the program's
// 1024-entry angle tables built.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/headless/headless_host.h"

namespace quavers_test {

class PreparedMachine : public ::testing::Test {
protected:
    void SetUp() override { headless::Prepare(script); }
    headless::Script script;
};

class EngineTables : public PreparedMachine {
protected:
    void SetUp() override {
        PreparedMachine::SetUp();
        InitAngleTables(10);
    }
};

}  // namespace quavers_test
