// A window's id or handle written as text, as window systems and their
// daemons write them: hexadecimal after 0x (or 0X), else decimal (never
// octal); digits only, no sign or space.
#pragma once

#include <stdint.h>

namespace parts {

// The id in text: nonzero and at most max. False (out untouched) for
// anything else, text null included.
inline bool ParseId(const char* text, uint64_t max, uint64_t& out) {
    if (!text) return false;
    uint64_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        uint64_t digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<uint64_t>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<uint64_t>(*p - 'a') + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = static_cast<uint64_t>(*p - 'A') + 10;
        else
            return false;
        if (value > (max - digit) / base) return false;
        value = value * base + digit;
    }
    if (value == 0) return false;
    out = value;
    return true;
}

}  // namespace parts
