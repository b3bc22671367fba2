// Reading the files the tests compare against: whole files, and tick lists
// such as tests/golden/ticks.txt.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace quavers_test {

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The tick list in a file ("N,N*K,..." with trailing white space allowed).
// Empty with a reason in error when the file is missing or malformed.
std::vector<uint32_t> LoadTickList(const std::string& path, std::string& error);

}  // namespace quavers_test
