// The telnet filter on any bytes from a caller: no crash, no sanitizer
// report; the same typed bytes, answers and findings however the bytes
// are cut into reads; answers and kept state bounded whatever comes.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/callers/telnet.h"

namespace {

struct Outcome {
    std::string typed, wire;
    int columns, rows;
    std::vector<std::string> names;
};

Outcome Run(callers::TelnetFilter::Mode mode, const uint8_t* data, size_t size, size_t cut) {
    callers::TelnetFilter filter(mode);
    Outcome o;
    filter.Open(o.wire);
    for (size_t at = 0; at < size; at += cut) {
        const size_t length = cut < size - at ? cut : size - at;
        filter.Receive(reinterpret_cast<const char*>(data) + at, length, o.typed, o.wire);
    }
    o.columns = filter.columns();
    o.rows = filter.rows();
    o.names = filter.names();
    if (o.columns < 0 || o.columns > callers::TelnetFilter::MaxSide) __builtin_trap();
    if (o.rows < 0 || o.rows > callers::TelnetFilter::MaxSide) __builtin_trap();
    if (o.names.size() > callers::TelnetFilter::MaxNames) __builtin_trap();
    for (const std::string& name : o.names)
        if (name.empty() || name.size() > callers::TelnetFilter::MaxNameLength ||
            name != callers::CleanTerminalName(name))
            __builtin_trap();
    // never more typed bytes than came, and answers bounded: three bytes
    // per answer, MaxAnswers per option and side, plus a type question
    // per name
    if (o.typed.size() > size) __builtin_trap();
    if (o.wire.size() > 256 * 2 * 3 * callers::TelnetFilter::MaxAnswers + 6 * (callers::TelnetFilter::MaxNames + 2))
        __builtin_trap();
    if (mode == callers::TelnetFilter::Mode::Passive && !o.wire.empty()) __builtin_trap();
    return o;
}

}  // namespace

// The first byte picks the mode and the length of the reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto mode = data[0] & 1 ? callers::TelnetFilter::Mode::Passive : callers::TelnetFilter::Mode::Server;
    const size_t cut = static_cast<size_t>(data[0] >> 1) + 1;
    const Outcome whole = Run(mode, data + 1, size - 1, size);
    const Outcome pieces = Run(mode, data + 1, size - 1, cut);
    if (whole.typed != pieces.typed || whole.wire != pieces.wire || whole.columns != pieces.columns ||
        whole.rows != pieces.rows || whole.names != pieces.names)
        __builtin_trap();
    return 0;
}
