// The pixel loop of the 80386 fill (engine/fill_386.cpp and
// engine/fill_386_rows.cpp).
#pragma once

#include <stdint.h>

namespace fill386 {

// A running shade split for the carry chain: frac is bits 0..15, value
// bits 16..23.
struct Shade {
    uint16_t frac;
    uint8_t value;
};

inline void Advance(Shade& s, uint16_t stepFrac, uint8_t stepValue) {
    const uint16_t sum = static_cast<uint16_t>(s.frac + stepFrac);
    s.value = static_cast<uint8_t>(s.value + stepValue + (sum < s.frac ? 1 : 0));
    s.frac = sum;
}

// count pixels (at least 1) from p on, the first with the shade (half a
// unit added), each next one a step further: per pixel one store and the
// add with carry.
inline void Span(uint8_t* p, uint8_t* end, uint32_t shade, uint32_t step) {
    Shade s{static_cast<uint16_t>(shade), static_cast<uint8_t>(shade >> 16)};
    const uint16_t stepFrac = static_cast<uint16_t>(step);
    const uint8_t stepValue = static_cast<uint8_t>(step >> 16);
    do {
        *p = s.value;
        Advance(s, stepFrac, stepValue);
    } while (++p != end);
}

}  // namespace fill386
