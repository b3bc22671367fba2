// The fill with AVX-512 (F, BW, VL) span writes: sixteen shades at a time
// as shade + k * step, their bits 16..23 narrowed to bytes, and one masked
// store for the last 1..16 pixels, so a span costs no loop and no branch
// on its width up to 16 pixels.
#include <immintrin.h>

#include "engine/fill_paths.h"
#include "engine/fill_wide.h"

namespace {

struct Avx512Spans {
    // Bits 16..23 of each lane. (The all-lanes masked forms say the same as
    // the plain ones without GCC 12's false maybe-uninitialized warning.)
    static __m128i Bytes(__m512i shades) {
        return _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, shades, 16));
    }
    static void Write(uint8_t* pixel, int32_t count, uint32_t shade, int32_t step) {
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m512i shades = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(shade)),
                                          _mm512_mullo_epi32(lanes, _mm512_set1_epi32(step)));
        while (count > 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), Bytes(shades));
            shades = _mm512_add_epi32(shades, _mm512_set1_epi32(wide::WrapMul(step, 16)));
            pixel += 16;
            count -= 16;
        }
        const __mmask16 mask = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<uint32_t>(count)));
        _mm_mask_storeu_epi8(pixel, mask, Bytes(shades));
    }
};

}  // namespace

void FillShadedTriangleAvx512(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2,
                              int16_t x3, int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop,
                              int16_t clipRight, int16_t clipBottom, uint8_t* frame) {
    wide::Fill<Avx512Spans>(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom, frame);
}
