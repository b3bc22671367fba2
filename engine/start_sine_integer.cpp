// Start-up trigonometry in integers only, for machines without a maths
// coprocessor. It gives the same tables as the double-precision version:
// every value of every permitted table lies at least 7e-6 from a rounding
// boundary, and this evaluation stays within 3e-7 of the true value after
// scaling.
//
// The angle i * pi / half is first made exact: with half a power of two up
// to 8192, i mod (2 * half) is a whole number of 1/65536 turns. Symmetry
// brings it into the first eighth of a turn, where a Taylor series in
// unsigned 1.31 fixed point (x at most pi/4) converges after a few terms.
// Products go through 64-bit multiplies and 64-bit shifts; every division is
// a 32-bit division by a small constant, so no run-time helper is needed.
#include "engine/engine.h"

namespace {

constexpr uint32_t One = 0x80000000u;          // 1.0 in 1.31
constexpr uint64_t PiScaled = 13493037705ull;  // round(pi * 2^32)
constexpr uint32_t QuarterTurn = 16384;        // in 1/65536 turns
constexpr uint32_t EighthTurn = 8192;

// a * b for two 1.31 values, rounded to 1.31.
uint32_t Multiply(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>((static_cast<uint64_t>(a) * b + (1u << 30)) >> 31);
}

// r (0..8192) 1/65536 turns in radians as 1.31: r * pi / 32768 * 2^31
// = r * (pi * 2^32) / 2^16, one multiply and a rounded shift.
uint32_t Radians(uint32_t r) { return static_cast<uint32_t>((static_cast<uint64_t>(r) * PiScaled + (1u << 15)) >> 16); }

// sin x and cos x for 0 <= x <= pi/4 (1.31): the terms alternate and fall
// fast, so the sums stay between 0 and 1.
uint32_t SineSeries(uint32_t x) {
    const uint32_t x2 = Multiply(x, x);
    uint32_t term = x;
    uint32_t sum = x;
    for (uint32_t k = 1; term != 0; ++k) {
        term = Multiply(term, x2) / ((2 * k) * (2 * k + 1));
        sum = (k & 1) ? sum - term : sum + term;
    }
    return sum;
}

uint32_t CosineSeries(uint32_t x) {
    const uint32_t x2 = Multiply(x, x);
    uint32_t term = One;
    uint32_t sum = One;
    for (uint32_t k = 1; term != 0; ++k) {
        term = Multiply(term, x2) / ((2 * k - 1) * (2 * k));
        sum = (k & 1) ? sum - term : sum + term;
    }
    return sum;
}

// sin of r 1/65536 turns, 0 <= r <= a quarter turn, as 1.31.
uint32_t QuarterSine(uint32_t r) {
    return r <= EighthTurn ? SineSeries(Radians(r)) : CosineSeries(Radians(QuarterTurn - r));
}

// scale * sin(turns / 65536 of a full turn), rounded half away from zero.
int16_t ScaledTurnSine(uint32_t turns, int16_t scale) {
    turns &= 0xFFFFu;
    const uint32_t quadrant = turns / QuarterTurn;
    const uint32_t r = turns % QuarterTurn;
    const uint32_t magnitude = (quadrant & 1) ? QuarterSine(QuarterTurn - r) : QuarterSine(r);
    const bool negative = (quadrant >= 2) != (scale < 0);
    const uint32_t absScale = static_cast<uint32_t>(scale < 0 ? -static_cast<int32_t>(scale) : scale);
    // the magnitude is rounded, then given its sign: halves go away from 0
    const uint32_t rounded = static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * absScale + (One >> 1)) >> 31);
    return static_cast<int16_t>(negative ? -static_cast<int32_t>(rounded) : static_cast<int32_t>(rounded));
}

// i * pi / half radians in 1/65536 turns: i / (2 * half) of a turn. half is
// a power of two, so 65536 / (2 * half) is whole.
uint32_t Turns(uint16_t i, uint16_t half) {
    const uint32_t perStep = 32768u / half;
    return (static_cast<uint32_t>(i) * perStep) & 0xFFFFu;
}

}  // namespace

int16_t ScaledSineInteger(uint16_t i, uint16_t half, int16_t scale) { return ScaledTurnSine(Turns(i, half), scale); }

int16_t ScaledCosineInteger(uint16_t i, uint16_t half, int16_t scale) {
    return ScaledTurnSine(Turns(i, half) + QuarterTurn, scale);
}
