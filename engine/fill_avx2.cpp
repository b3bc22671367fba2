// The fill with AVX2 span writes. Eight shades at a time as shade + k *
// step, their bits 16..23 gathered into eight bytes. AVX2 has no byte mask
// for stores, so a span is written with stores that may overlap each other
// but never go past it.
#include <immintrin.h>

#include "engine/fill_paths.h"
#include "engine/fill_wide.h"

namespace {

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
    // A span is written with stores that may overlap but never go past it:
    // 8-byte stores from the left and one more ending at its last pixel;
    // below 8 pixels two 4-byte, two 2-byte or one 1-byte store. (Always
    // making all eight kinds of store, the unneeded ones into a scratch
    // row, measured slower than these branches.)
    static void Write(uint8_t* pixel, int32_t count, uint32_t shade, int32_t step) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i first = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(shade)),
                                               _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
        if (count >= 8) {
            __m256i shades = first;
            const __m256i eightSteps = _mm256_set1_epi32(wide::WrapMul(step, 8));
            for (int32_t at = 0; at < count - 8; at += 8) {
                Store8(pixel + at, Bytes(shades));
                shades = _mm256_add_epi32(shades, eightSteps);
            }
            const __m256i last = _mm256_add_epi32(first, _mm256_set1_epi32(wide::WrapMul(step, count - 8)));
            Store8(pixel + count - 8, Bytes(last));
            return;
        }
        const uint64_t bytes = Bytes(first);  // pixels 0..7, of which count are wanted
        if (count >= 4) {
            _mm_storeu_si32(pixel, _mm_cvtsi32_si128(static_cast<int32_t>(bytes)));
            _mm_storeu_si32(pixel + count - 4, _mm_cvtsi32_si128(static_cast<int32_t>(bytes >> (8 * (count - 4)))));
        } else if (count >= 2) {
            _mm_storeu_si16(pixel, _mm_cvtsi32_si128(static_cast<int32_t>(bytes)));
            _mm_storeu_si16(pixel + count - 2, _mm_cvtsi32_si128(static_cast<int32_t>(bytes >> (8 * (count - 2)))));
        } else {
            *pixel = static_cast<uint8_t>(bytes);
        }
    }
};

}  // namespace

void FillShadedTriangleAvx2(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2,
                            int16_t x3, int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop,
                            int16_t clipRight, int16_t clipBottom, uint8_t* frame) {
    wide::Fill<wide::RowByRow<Avx2Spans>>(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom, frame);
}
