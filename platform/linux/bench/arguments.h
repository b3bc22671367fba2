// The benchmarks' command-line numbers, read whole: a value with anything
// after the number, or out of range, is refused (false) rather than read as
// part of it or as 0.
#pragma once

#include <errno.h>
#include <stdlib.h>

namespace bench {

inline bool ParseWhole(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

inline bool ParseSeconds(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value > 0)) return false;
    out = value;
    return true;
}

// "AxB", two whole numbers from 1 to 65535.
inline bool ParseSize(const char* text, int& a, int& b) {
    char* end = nullptr;
    errno = 0;
    const long first = strtol(text, &end, 10);
    if (end == text || *end != 'x' || errno != 0 || first < 1 || first > 65535) return false;
    a = static_cast<int>(first);
    return ParseWhole(end + 1, 1, 65535, b);
}

}  // namespace bench
