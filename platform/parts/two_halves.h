// Unsigned 128-bit arithmetic as two 64-bit halves, for compilers that have
// no 128-bit integer (GCC and Clang give unsigned __int128 to 64-bit
// targets only; i686 and 32-bit ARM have none). It wraps modulo 2^128 and
// divides rounding down exactly as unsigned __int128 does, so the clocks
// count the same on every processor. Only what the clocks use: + - * /,
// comparisons, and the low half back out with static_cast<uint64_t>.
#pragma once

#include <stdint.h>

namespace pc {

struct TwoHalves {
    uint64_t high = 0;
    uint64_t low = 0;

    constexpr TwoHalves() = default;
    // a 64-bit value widens implicitly, as an integer would
    constexpr TwoHalves(uint64_t value) : low(value) {}
    constexpr TwoHalves(uint64_t high_, uint64_t low_) : high(high_), low(low_) {}
    constexpr explicit operator uint64_t() const { return low; }

    friend constexpr bool operator==(TwoHalves a, TwoHalves b) { return a.high == b.high && a.low == b.low; }
    friend constexpr bool operator<(TwoHalves a, TwoHalves b) {
        return a.high < b.high || (a.high == b.high && a.low < b.low);
    }
    friend constexpr bool operator>(TwoHalves a, TwoHalves b) { return b < a; }
    friend constexpr bool operator<=(TwoHalves a, TwoHalves b) { return !(b < a); }
    friend constexpr bool operator>=(TwoHalves a, TwoHalves b) { return !(a < b); }

    friend constexpr TwoHalves operator+(TwoHalves a, TwoHalves b) {
        const uint64_t sum = a.low + b.low;
        return {a.high + b.high + (sum < a.low ? 1u : 0u), sum};
    }
    friend constexpr TwoHalves operator-(TwoHalves a, TwoHalves b) {
        return {a.high - b.high - (a.low < b.low ? 1u : 0u), a.low - b.low};
    }

    // The low halves' full 128-bit product from 32-bit pieces; the high
    // halves only reach bits that wrap away, but for their low 64 bits.
    friend constexpr TwoHalves operator*(TwoHalves a, TwoHalves b) {
        constexpr uint64_t Mask = 0xFFFFFFFFu;
        const uint64_t a0 = a.low & Mask, a1 = a.low >> 32;
        const uint64_t b0 = b.low & Mask, b1 = b.low >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & Mask) + (p10 & Mask);
        const uint64_t productLow = (middle << 32) | (p00 & Mask);
        const uint64_t productHigh = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + a.high * b.low + a.low * b.high;
        return {productHigh, productLow};
    }

    // Rounds down; the divisor must not be zero. Long division a bit at a
    // time: the clocks divide a few times a frame.
    friend constexpr TwoHalves operator/(TwoHalves a, TwoHalves b) {
        if (a.high == 0 && b.high == 0) return TwoHalves{a.low / b.low};
        TwoHalves quotient;
        TwoHalves remainder;
        for (int bit = 127; bit >= 0; --bit) {
            // remainder = remainder * 2 + the dividend's next bit; a bit
            // shifted out past 2^128 makes it larger than any divisor
            const bool carry = (remainder.high >> 63) != 0;
            remainder.high = remainder.high << 1 | remainder.low >> 63;
            const uint64_t next = bit >= 64 ? a.high >> (bit - 64) : a.low >> bit;
            remainder.low = remainder.low << 1 | (next & 1u);
            if (carry || remainder >= b) {
                remainder = remainder - b;
                if (bit >= 64) {
                    quotient.high |= uint64_t{1} << (bit - 64);
                } else {
                    quotient.low |= uint64_t{1} << bit;
                }
            }
        }
        return quotient;
    }
};

}  // namespace pc
