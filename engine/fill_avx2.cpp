// The fill with AVX2: the rows of a triangle worked out eight at a time
// (EightRows), then each span written from eight shades computed at once
// as shade + k * step, their bits 16..23 gathered into eight bytes. AVX2
// has no byte mask for stores: a span of up to eight pixels is put into
// its 8-byte window with a blend (the bytes after it rewritten as they
// were), a longer one written with stores that may overlap each other but
// never go past it (Avx2Spans::Write).
//
// Built with -mavx2 -mbmi2, so it must not include engine/engine.h (the
// rule and its reason: engine/fill_paths.h).
#include <immintrin.h>

#include "engine/fill_paths.h"
#include "engine/fill_setup.h"

namespace {

struct Avx2Spans {
    // Bits 16..23 of the eight lanes, lane 0 in the lowest byte.
    static uint64_t Bytes(__m256i shades) {
        const __m256i pick = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i gathered =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(shades, pick), _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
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
            const __m256i eightSteps = _mm256_set1_epi32(fill::WrapMul(step, 8));
            for (int32_t at = 0; at < count - 8; at += 8) {
                Store8(pixel + at, Bytes(shades));
                shades = _mm256_add_epi32(shades, eightSteps);
            }
            const __m256i last = _mm256_add_epi32(first, _mm256_set1_epi32(fill::WrapMul(step, count - 8)));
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

// Row k of this table, bytes 8k .. 8k + 7: k bytes of 0xFF, then 0x00.
constexpr uint8_t SpanMasks[9 * 8] = {
    0,    0,    0,    0,    0,    0,    0,    0,   0xFF, 0,    0,    0,    0,    0,    0,    0,  //
    0xFF, 0xFF, 0,    0,    0,    0,    0,    0,   0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The frame's size: a span's 8-byte window must end inside it.
constexpr int32_t FrameEnd = FrameBytes;

// The rows of a triangle worked out eight at a time, one row per lane, as
// the AVX-512 path does sixteen (see fill_avx512.cpp: edge points in closed
// form moved on per block, the shade step divided in single precision
// where the shade difference is below FloatExactBelow and one row at a time
// by DivideTruncating above it); then each drawn row's span is written by
// Avx2Spans::Write or blended into its 8-byte window.
struct EightRows {
    template <bool ClipColumns>
    static void Draw(uint8_t* frame, const fill::RowWalk& walk) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i eight = _mm256_set1_epi32(8);
        // the short point: along the upper edge, then the lower one
        const fill::ShortEdgeStart shortStart = fill::StartShortEdge(walk);
        const int32_t y = walk.firstRow, lastRow = walk.lastRow;
        auto start = [&lanes](int32_t point, int32_t step) {
            return _mm256_add_epi32(_mm256_set1_epi32(point), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
        };
        const fill::EdgePoint longStep = walk.longStep, upperStep = walk.upperStep, lowerStep = walk.lowerStep;
        __m256i longXs = start(walk.longPoint.x, longStep.x), longCs = start(walk.longPoint.c, longStep.c);
        __m256i upperXs = start(walk.shortPoint.x, upperStep.x), upperCs = start(walk.shortPoint.c, upperStep.c);
        __m256i lowerXs = start(shortStart.lowerStart.x, lowerStep.x),
                lowerCs = start(shortStart.lowerStart.c, lowerStep.c);
        __m256i rowStarts = start(y * FrameWidth, FrameWidth);
        const __m256i longXBlock = _mm256_set1_epi32(fill::WrapMul(longStep.x, 8));
        const __m256i longCBlock = _mm256_set1_epi32(fill::WrapMul(longStep.c, 8));
        const __m256i upperXBlock = _mm256_set1_epi32(fill::WrapMul(upperStep.x, 8));
        const __m256i upperCBlock = _mm256_set1_epi32(fill::WrapMul(upperStep.c, 8));
        const __m256i lowerXBlock = _mm256_set1_epi32(fill::WrapMul(lowerStep.x, 8));
        const __m256i lowerCBlock = _mm256_set1_epi32(fill::WrapMul(lowerStep.c, 8));
        __m256i k = lanes;  // rows below y
        const __m256i lastK = _mm256_set1_epi32(lastRow - y);
        const __m256i upperK = _mm256_set1_epi32(shortStart.upperRows);
        const __m256i smallLimit = _mm256_set1_epi32(FloatExactBelow - 1);

        alignas(32) int32_t offset[8], count[8], shade[8], step[8], shadeSpan[8], width[8];
        for (int32_t block = 0; block <= lastRow - y; block += 8) {
            const __m256i onLower = _mm256_cmpgt_epi32(k, upperK);
            const __m256i shortXs = _mm256_blendv_epi8(upperXs, lowerXs, onLower);
            const __m256i shortCs = _mm256_blendv_epi8(upperCs, lowerCs, onLower);

            // equal x: the long-edge point is the left end
            const __m256i shortIsLeft = _mm256_cmpgt_epi32(longXs, shortXs);
            const __m256i leftX = _mm256_blendv_epi8(longXs, shortXs, shortIsLeft);
            const __m256i rightX = _mm256_blendv_epi8(shortXs, longXs, shortIsLeft);
            const __m256i leftC = _mm256_blendv_epi8(longCs, shortCs, shortIsLeft);
            const __m256i rightC = _mm256_blendv_epi8(shortCs, longCs, shortIsLeft);
            const __m256i left = _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(leftX, 15), one), 1);
            const __m256i right = _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(rightX, 15), one), 1);
            const __m256i widths = _mm256_sub_epi32(right, left);
            const __m256i shadeSpans = _mm256_sub_epi32(rightC, leftC);
            const __m256i inTriangle = _mm256_andnot_si256(_mm256_cmpgt_epi32(k, lastK), _mm256_set1_epi32(-1));

            // the shade step: in single precision where every |n| <
            // FloatExactBelow (engine/exact_division.h; rows past the
            // triangle's last have no say), else row by row
            const __m256i large = _mm256_and_si256(
                inTriangle,
                _mm256_or_si256(_mm256_cmpgt_epi32(shadeSpans, smallLimit),
                                _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), smallLimit), shadeSpans)));
            __m256i steps;
            if (_mm256_testz_si256(large, large)) {
                const __m256 quotient =
                    _mm256_div_ps(_mm256_cvtepi32_ps(shadeSpans), _mm256_cvtepi32_ps(_mm256_max_epi32(widths, one)));
                steps = _mm256_andnot_si256(_mm256_cmpeq_epi32(widths, _mm256_setzero_si256()),
                                            _mm256_cvttps_epi32(quotient));
            } else {
                _mm256_store_si256(reinterpret_cast<__m256i*>(shadeSpan), shadeSpans);
                _mm256_store_si256(reinterpret_cast<__m256i*>(width), widths);
                for (int lane = 0; lane < 8; ++lane) step[lane] = fill::SpanStep(shadeSpan[lane], width[lane]);
                steps = _mm256_load_si256(reinterpret_cast<const __m256i*>(step));
            }

            __m256i first = left, last = right;
            __m256i shades = _mm256_add_epi32(leftC, _mm256_set1_epi32(0x8000));
            __m256i drawn = inTriangle;
            if (ClipColumns) {
                // the shade runs on over the columns left of the clip
                first = _mm256_max_epi32(left, _mm256_set1_epi32(walk.clipLeft));
                last = _mm256_min_epi32(right, _mm256_set1_epi32(walk.clipRight));
                shades = _mm256_add_epi32(shades, _mm256_mullo_epi32(_mm256_sub_epi32(first, left), steps));
                drawn = _mm256_andnot_si256(_mm256_cmpgt_epi32(first, last), drawn);
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(offset), _mm256_add_epi32(rowStarts, first));
            _mm256_store_si256(reinterpret_cast<__m256i*>(count), _mm256_add_epi32(_mm256_sub_epi32(last, first), one));
            _mm256_store_si256(reinterpret_cast<__m256i*>(shade), shades);
            _mm256_store_si256(reinterpret_cast<__m256i*>(step), steps);
            for (unsigned rows = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(drawn))); rows != 0;
                 rows &= rows - 1) {
                const int lane = __builtin_ctz(rows);
                const int32_t pixels = count[lane];
                // Up to eight pixels away from the frame's last eight bytes:
                // one 8-byte read, the span's bytes put in, one 8-byte write
                // (the bytes after the span are written back as they were).
                if (pixels <= 8 && offset[lane] <= FrameEnd - 8) {
                    uint8_t* const pixel = frame + offset[lane];
                    const __m256i ramp = _mm256_add_epi32(_mm256_set1_epi32(shade[lane]),
                                                          _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step[lane])));
                    const __m128i bytes = _mm_cvtsi64_si128(static_cast<int64_t>(Avx2Spans::Bytes(ramp)));
                    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
                    const __m128i keep = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SpanMasks + 8 * pixels));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_blendv_epi8(old, bytes, keep));
                } else {
                    Avx2Spans::Write(frame + offset[lane], pixels, static_cast<uint32_t>(shade[lane]), step[lane]);
                }
            }

            k = _mm256_add_epi32(k, eight);
            longXs = _mm256_add_epi32(longXs, longXBlock);
            longCs = _mm256_add_epi32(longCs, longCBlock);
            upperXs = _mm256_add_epi32(upperXs, upperXBlock);
            upperCs = _mm256_add_epi32(upperCs, upperCBlock);
            lowerXs = _mm256_add_epi32(lowerXs, lowerXBlock);
            lowerCs = _mm256_add_epi32(lowerCs, lowerCBlock);
            rowStarts = _mm256_add_epi32(rowStarts, _mm256_set1_epi32(8 * FrameWidth));
        }
    }
};

}  // namespace

void FillShadedTriangleAvx2(const FillTriangle& triangle, uint8_t* frame) {
    fill::DrawTriangle<EightRows>(triangle, frame);
}
