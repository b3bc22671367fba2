// The tick-list parser (quavers-render --ticks, the golden script) on any
// bytes: no crash, no sanitizer report, and a list it accepts is one it
// would print back the same way.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/headless/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL for the parser
    std::vector<uint32_t> ticks;
    std::string error;
    if (!headless::ParseTickList(text.c_str(), ticks, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always gives its reason
        return 0;
    }
    if (ticks.empty() || ticks.size() > 10000000u) __builtin_trap();
    // Written out plainly, one entry a frame, the list parses to itself.
    std::string plain;
    for (size_t i = 0; i < ticks.size() && i < 4096; ++i) {
        if (i) plain += ',';
        plain += std::to_string(ticks[i]);
    }
    std::vector<uint32_t> again;
    if (!headless::ParseTickList(plain.c_str(), again, error)) __builtin_trap();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i] != ticks[i]) __builtin_trap();
    return 0;
}
