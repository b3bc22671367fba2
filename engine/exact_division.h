// Truncating division, the one way the engine divides quickly: the
// projection's quotients and the fill's edge steps (on 64-bit processors, see
// ReciprocalDivisionPays) and the vector fill paths' rare large-shade span
// steps all come from DivideTruncating, and its quotient is the language's
// own, bit for bit.
//
// Divisors 1 .. SmallDivisors - 1 (the show's projection distances, and
// nearly every edge height and span width) take a multiplication by the
// table's r = floor(2^32 / d) (2^32 - 1 for d = 1) instead of a division.
// Why that is exact, for a dividend of magnitude m < 2^32:
//
//   2^32 / d - 1 <= r <= 2^32 / d, so
//   m / d - m / 2^32 <= m * r / 2^32 <= m / d,
//
// and as m / 2^32 < 1, q = floor(m * r / 2^32) is floor(m / d) or one
// less. The remainder m - q * d (in 0 .. 2d - 1, exact in 32 bits) says
// which: one more when it is d or more. The sign is put back after, which
// truncates toward zero. -2^31 has the magnitude 2^31, which fits.
//
// The vector fill paths divide span shades in single precision first
// (FloatExactBelow): for |n| < 2^24 and 1 <= d <= 65536, n and d convert to
// float exactly and the rounded quotient lies within |n / d| * 2^-24 < 1 / d
// of n / d, while a quotient that is not whole lies at least 1 / d from every
// whole number, so truncating the rounded quotient truncates n / d. Rows
// with a larger shade difference come here, one at a time.
//
// Everything here has internal linkage, so the files compiled for other
// instruction sets may include it (see engine/fill_paths.h). Only 32-bit and
// 64-bit integer arithmetic: the DOS build uses it as it is.
#pragma once

#include <stdint.h>

constexpr int32_t SmallDivisors = 1024;

// Below this magnitude a span's shade difference divides exactly in single
// precision (see above).
constexpr int32_t FloatExactBelow = 1 << 24;

struct SmallDivisorReciprocalTable {
    uint32_t r[SmallDivisors];  // floor(2^32 / d), 2^32 - 1 for d = 1; r[0] unused
};
static constexpr SmallDivisorReciprocalTable MakeSmallDivisorReciprocals() {
    SmallDivisorReciprocalTable t{};
    t.r[1] = 0xFFFFFFFFu;
    for (uint32_t d = 2; d < SmallDivisors; ++d) t.r[d] = static_cast<uint32_t>((uint64_t{1} << 32) / d);
    return t;
}
// One copy of the data for the whole program (data, not code, so no
// instruction set is at stake).
inline constexpr SmallDivisorReciprocalTable SmallDivisorReciprocals = MakeSmallDivisorReciprocals();

// Whether the fill's edge steps and the projection take the reciprocal: on
// 64-bit processors, where the 32 x 32 -> 64-bit product is one cheap
// instruction. 32-bit and 16-bit code divides instead (DivideQuickly): the
// DOS build drawing with the portable fill showed 238 frames instead of 242
// in DOSBox at 20000 cycles with the reciprocal in the edge steps
// (bench_dosbox.sh), and its projection runs 20 instructions a quotient
// with the reciprocal against 4 with idiv (cost_model.sh).
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr bool ReciprocalDivisionPays = true;
#else
constexpr bool ReciprocalDivisionPays = false;
#endif

// dividend / divisor truncated toward zero, as the language divides; the
// one quotient that does not fit, -2^31 / -1, wraps to -2^31 instead of
// trapping. divisor 0 is outside its domain.
static inline int32_t DivideTruncating(int32_t dividend, int32_t divisor) {
    if (divisor > 0 && divisor < SmallDivisors) {
        const uint32_t sign = dividend < 0 ? 0xFFFFFFFFu : 0u;
        const uint32_t m = (static_cast<uint32_t>(dividend) ^ sign) - sign;  // |dividend|, 2^31 included
        const uint32_t d = static_cast<uint32_t>(divisor);
        uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(m) * SmallDivisorReciprocals.r[d]) >> 32);
        q += (m - q * d) >= d ? 1u : 0u;
        return static_cast<int32_t>((q ^ sign) - sign);
    }
    if (divisor == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(dividend));
    return dividend / divisor;
}

// The same quotient by the processor's divide instruction.
static inline int32_t DivideByInstruction(int32_t dividend, int32_t divisor) {
    if (divisor == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(dividend));
    return dividend / divisor;
}

// The same quotient by whichever way pays on this processor
// (ReciprocalDivisionPays).
static inline int32_t DivideQuickly(int32_t dividend, int32_t divisor) {
    return ReciprocalDivisionPays ? DivideTruncating(dividend, divisor) : DivideByInstruction(dividend, divisor);
}
