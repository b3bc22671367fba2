/*
 * Reads the expected-output files: whole files as raw bytes, and tick lists whose text goes to the
 * headless host's parser.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

#include "platform/headless/headless_host.h"

namespace quavers_test {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint32_t> LoadTickList(const std::string& path, std::string& error) {
    std::string text = ReadWholeFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::vector<uint32_t> ticks;
    if (text.empty()) {
        error = "cannot read " + path;
        return ticks;
    }
    if (!headless::ParseTickList(text.c_str(), ticks, error)) ticks.clear();
    return ticks;
}

}  // namespace quavers_test
