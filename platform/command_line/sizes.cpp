#include "platform/command_line/sizes.h"

namespace command_line {

namespace {

// Digits from text up to the first non-digit, at most most; the end read.
const char* Number(const char* text, long most, long& value) {
    if (*text < '0' || *text > '9') return nullptr;
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const long digit = *text - '0';
        if (n > (most - digit) / 10) return nullptr;  // n * 10 + digit > most
        n = n * 10 + digit;
    }
    value = n;
    return text;
}

}  // namespace

bool ParseWxH(const char* text, long most, long& width, long& height) {
    long w = 0, h = 0;
    const char* end = text ? Number(text, most, w) : nullptr;
    if (!end || *end != 'x') return false;
    end = Number(end + 1, most, h);
    if (!end || *end != '\0') return false;
    width = w;
    height = h;
    return true;
}

}  // namespace command_line
