// The fill with AVX2 span writes. Eight shades at a time as shade + k *
// step, their bits 16..23 gathered into eight bytes. AVX2 has no byte mask
// for stores, so a span is written with stores that may overlap each other
// but never go past it.
#include <immintrin.h>

#include "engine/fill_paths.h"
#include "engine/fill_wide.h"

namespace {

// cond ? a : b as a conditional move: GCC turns a plain ?: (even with a
// hint that it is unpredictable) into a branch on the span's width, which
// is mispredicted about every other row.
inline uint8_t* Choose(bool cond, uint8_t* a, uint8_t* b) {
    asm("test %2, %2\n\tcmovne %1, %0" : "+r"(b) : "r"(a), "r"(cond) : "cc");
    return b;
}

struct Avx2Spans {
    // Bits 16..23 of the eight lanes, lane 0 in the lowest byte.
    static uint64_t Bytes(__m256i shades) {
        const __m256i pick = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i gathered = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(shades, pick),
                                                             _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
        return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(gathered)));
    }
    static void Store8(uint8_t* pixel, uint64_t bytes) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_cvtsi64_si128(static_cast<int64_t>(bytes)));
    }
    // Spans of 1..16 pixels take the same eight stores whatever their
    // width: 8, 4, 2 and 1 bytes from the span's left end and the same from
    // its right end, which together cover any width. A store that the width
    // cannot take (an 8-byte store into a 5-pixel span) goes to a scratch
    // row instead of the frame, so no branch depends on the width.
    static void Write(uint8_t* pixel, int32_t count, uint32_t shade, int32_t step) {
        uint8_t scratch[16];
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i steps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step));
        if (count > 16) {
            // whole groups of 8 from the left; the last 8 or fewer below
            __m256i shades = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(shade)), steps);
            const __m256i eightSteps = _mm256_set1_epi32(wide::WrapMul(step, 8));
            do {
                Store8(pixel, Bytes(shades));
                shades = _mm256_add_epi32(shades, eightSteps);
                pixel += 8;
                count -= 8;
                shade += static_cast<uint32_t>(wide::WrapMul(step, 8));
            } while (count > 16);
        }
        // head: pixels 0..7; tail: pixels count - 8 .. count - 1 (those left
        // of pixel 0 are computed but never stored)
        const uint64_t head = Bytes(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(shade)), steps));
        const uint32_t tailShade = shade + static_cast<uint32_t>(wide::WrapMul(step, count - 8));
        const uint64_t tail = Bytes(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(tailShade)), steps));
        uint8_t* const end = pixel + count;
        Store8(Choose(count >= 8, pixel, scratch), head);
        Store8(Choose(count >= 8, end - 8, scratch), tail);
        _mm_storeu_si32(Choose(count >= 4, pixel, scratch), _mm_cvtsi32_si128(static_cast<int32_t>(head)));
        _mm_storeu_si32(Choose(count >= 4, end - 4, scratch), _mm_cvtsi32_si128(static_cast<int32_t>(tail >> 32)));
        _mm_storeu_si16(Choose(count >= 2, pixel, scratch), _mm_cvtsi32_si128(static_cast<int32_t>(head)));
        _mm_storeu_si16(Choose(count >= 2, end - 2, scratch), _mm_cvtsi32_si128(static_cast<int32_t>(tail >> 48)));
        pixel[0] = static_cast<uint8_t>(head);
        end[-1] = static_cast<uint8_t>(tail >> 56);
    }
};

}  // namespace

void FillShadedTriangleAvx2(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2,
                            int16_t x3, int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop,
                            int16_t clipRight, int16_t clipBottom, uint8_t* frame) {
    wide::Fill<Avx2Spans>(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom, frame);
}
