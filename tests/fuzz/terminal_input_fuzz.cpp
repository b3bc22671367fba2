// The terminal's input parser on any bytes: no crash, no sanitizer report,
// memory that does not grow with the input, and the same keys however the
// bytes are cut into reads that arrive within the lone-Esc window.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/linux/terminal/terminal_input.h"

namespace {

constexpr int64_t Ms = 1000000;

// Feeds data in reads of the lengths that cuts gives in turn (each 1 ms
// after the one before), then lets the window pass.
std::vector<terminal::Input> Keys(const uint8_t* data, size_t size, const uint8_t* cuts, size_t cutCount) {
    terminal::InputParser parser;
    std::vector<terminal::Input> keys;
    int64_t now = 0;
    size_t at = 0, k = 0;
    while (at < size) {
        size_t length = cutCount ? static_cast<size_t>(cuts[k++ % cutCount]) + 1 : size;
        if (length > size - at) length = size - at;
        parser.Feed(reinterpret_cast<const char*>(data) + at, length, now, keys);
        const int64_t deadline = parser.Deadline();
        if (deadline != -1 && deadline != now + terminal::LoneEscNanoseconds) __builtin_trap();
        at += length;
        now += Ms;
    }
    parser.Tick(now + terminal::LoneEscNanoseconds, keys);
    if (parser.Deadline() != -1) __builtin_trap();
    return keys;
}

}  // namespace

// The first byte says how many of the following bytes give the read
// lengths; the rest is the terminal's output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t cutCount = data[0] % 8;
    if (cutCount > size - 1) cutCount = size - 1;
    const uint8_t* cuts = data + 1;
    const uint8_t* bytes = cuts + cutCount;
    const size_t count = size - 1 - cutCount;
    const std::vector<terminal::Input> whole = Keys(bytes, count, nullptr, 0);
    if (Keys(bytes, count, cuts, cutCount) != whole) __builtin_trap();
    // every byte on its own
    const uint8_t one = 0;
    if (Keys(bytes, count, &one, 1) != whole) __builtin_trap();
    // at most one key per byte
    if (whole.size() > count) __builtin_trap();
    return 0;
}
