// The fill with AVX-512 (F, BW, VL): the rows of a triangle are worked out
// sixteen at a time, one row per lane, and then each span is written with
// one masked store of sixteen shades.
//
// A lane does for its row what the row walk does, with changes that leave
// every value as it is:
//
//   - the edge points of row y + k come from the first row's in closed
//     form, first point + k * step (32-bit wrap, so identical to adding
//     the step k times); the short point takes the upper step for the rows
//     above the middle corner and the lower step after them;
//   - a triangle between the clip columns is not clipped (its spans stay
//     between them, see the portable fill);
//   - the span's shade step is divided in single precision, exact for
//     shade differences below 256 shades (DivideSmallShades), and a row at
//     a time by DivideTruncating above (engine/exact_division.h).
//
// The same file built with QUAVERS_FILL_VBMI (cmake/quavers_core.cmake) is the
// path for processors with AVX-512 VBMI, which gathers a span's shade bytes
// in one byte permutation instead of two steps, and writes a block whose
// spans are all eight pixels or fewer two rows per vector.
//
// Rows that draw nothing (below the triangle, or clipped away) get an
// empty store mask, so the sixteen stores of a block run without a branch;
// only spans longer than sixteen pixels take a second, rare loop.
//
// Built with -mavx512f -mavx512bw -mavx512vl -mbmi2 (and -mavx512vbmi for
// the VBMI path), so it must not include engine/engine.h (the rule and its
// reason: engine/fill_paths.h).
#include <immintrin.h>

// GCC 12 takes the undefined vectors that its intrinsics start from for
// uninitialized values (a known false alarm of -W(maybe-)uninitialized).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "engine/fill_paths.h"
#include "engine/fill_setup.h"

namespace {

inline __m512i Lanes() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

// n / d truncated toward zero, 0 where d is 0, for |n| < FloatExactBelow
// and 0 <= d <= 65536: in single precision, exact there
// (engine/exact_division.h).
inline __m512i DivideSmallShades(__m512i n, __m512i d) {
    const __m512 quotient =
        _mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_cvtepi32_ps(_mm512_max_epi32(d, _mm512_set1_epi32(1))));
    return _mm512_maskz_cvttps_epi32(_mm512_test_epi32_mask(d, d), quotient);
}

// The same for any n, a row at a time (DivideTruncating): rows whose shades
// differ by FloatExactBelow or more, which the show never draws.
inline __m512i DivideShadesByRow(__m512i n, __m512i d) {
    alignas(64) int32_t shadeSpan[16], width[16], step[16];
    _mm512_store_si512(shadeSpan, n);
    _mm512_store_si512(width, d);
    for (int lane = 0; lane < 16; ++lane) step[lane] = fill::SpanStep(shadeSpan[lane], width[lane]);
    return _mm512_load_si512(step);
}

// Bits 16..23 of each lane, lane 0 in the lowest byte: byte 2 of every
// lane to the front of its 128-bit quarter, then the four quarters' fronts
// together.
inline __m128i ShadeBytes(__m512i shades) {
#if QUAVERS_FILL_VBMI
    // with VBMI in one byte permutation
    const __m512i pick =
        _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3E3A3632, 0x2E2A2622, 0x1E1A1612, 0x0E0A0602);
    return _mm512_castsi512_si128(_mm512_permutexvar_epi8(pick, shades));
#else
    const __m512i pick = _mm512_set4_epi32(-1, -1, -1, 0x0E0A0602);
    const __m512i fronts = _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm512_castsi512_si128(_mm512_permutexvar_epi32(fronts, _mm512_shuffle_epi8(shades, pick)));
#endif
}

// Rounds 16.16 columns to whole ones: ((v >> 15) + 1) >> 1.
inline __m512i RoundColumns(__m512i v) {
    return _mm512_srai_epi32(_mm512_add_epi32(_mm512_srai_epi32(v, 15), _mm512_set1_epi32(1)), 1);
}

struct SixteenRows {
    template <bool ClipColumns>
    static void Draw(uint8_t* frame, const fill::RowWalk& walk) {
        const __m512i lanes = Lanes();
        const __m512i sixteen = _mm512_set1_epi32(16);
        const __m512i one = _mm512_set1_epi32(1);
        // the short point: along the upper edge, then the lower one
        const fill::ShortEdgeStart shortStart = fill::StartShortEdge(walk);
        const int32_t y = walk.firstRow, lastRow = walk.lastRow;
        // Each edge point of the block's sixteen rows, first point + k *
        // step, moved on by 16 steps from block to block.
        auto start = [&lanes](int32_t point, int32_t step) {
            return _mm512_add_epi32(_mm512_set1_epi32(point), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(step)));
        };
        const fill::EdgePoint longStep = walk.longStep, upperStep = walk.upperStep, lowerStep = walk.lowerStep;
        __m512i longXs = start(walk.longPoint.x, longStep.x), longCs = start(walk.longPoint.c, longStep.c);
        __m512i upperXs = start(walk.shortPoint.x, upperStep.x), upperCs = start(walk.shortPoint.c, upperStep.c);
        __m512i lowerXs = start(shortStart.lowerStart.x, lowerStep.x),
                lowerCs = start(shortStart.lowerStart.c, lowerStep.c);
        __m512i rowStarts = start(y * FrameWidth, FrameWidth);
        const __m512i longXBlock = _mm512_set1_epi32(fill::WrapMul(longStep.x, 16));
        const __m512i longCBlock = _mm512_set1_epi32(fill::WrapMul(longStep.c, 16));
        const __m512i upperXBlock = _mm512_set1_epi32(fill::WrapMul(upperStep.x, 16));
        const __m512i upperCBlock = _mm512_set1_epi32(fill::WrapMul(upperStep.c, 16));
        const __m512i lowerXBlock = _mm512_set1_epi32(fill::WrapMul(lowerStep.x, 16));
        const __m512i lowerCBlock = _mm512_set1_epi32(fill::WrapMul(lowerStep.c, 16));
        __m512i k = lanes;  // rows below y
        const __m512i lastK = _mm512_set1_epi32(lastRow - y);
        const __m512i upperK = _mm512_set1_epi32(shortStart.upperRows);

        alignas(64) int32_t offset[16], shade[16], step[16];
        alignas(32) uint16_t storeMask[16];
        for (int32_t block = 0; block <= lastRow - y; block += 16) {
            const __mmask16 onLower = _mm512_cmpgt_epi32_mask(k, upperK);
            const __m512i shortXs = _mm512_mask_mov_epi32(upperXs, onLower, lowerXs);
            const __m512i shortCs = _mm512_mask_mov_epi32(upperCs, onLower, lowerCs);

            // equal x: the long-edge point is the left end
            const __mmask16 shortIsLeft = _mm512_cmpgt_epi32_mask(longXs, shortXs);
            const __m512i leftX = _mm512_mask_mov_epi32(longXs, shortIsLeft, shortXs);
            const __m512i rightX = _mm512_mask_mov_epi32(shortXs, shortIsLeft, longXs);
            const __m512i leftC = _mm512_mask_mov_epi32(longCs, shortIsLeft, shortCs);
            const __m512i rightC = _mm512_mask_mov_epi32(shortCs, shortIsLeft, longCs);
            const __m512i left = RoundColumns(leftX), right = RoundColumns(rightX);
            const __m512i widths = _mm512_sub_epi32(right, left);
            const __m512i shadeSpans = _mm512_sub_epi32(rightC, leftC);
            const __mmask16 inTriangle = _mm512_cmple_epi32_mask(k, lastK);
            // shade differences of 256 shades and more are rare (rows past
            // the triangle's last have no say)
            const __m512i steps = _mm512_mask_cmpge_epu32_mask(inTriangle, _mm512_abs_epi32(shadeSpans),
                                                               _mm512_set1_epi32(FloatExactBelow)) == 0
                ? DivideSmallShades(shadeSpans, widths)
                : DivideShadesByRow(shadeSpans, widths);

            __m512i first = left, last = right;
            __m512i shades = _mm512_add_epi32(leftC, _mm512_set1_epi32(0x8000));
            __mmask16 drawn = inTriangle;
            if (ClipColumns) {
                // the shade runs on over the columns left of the clip
                first = _mm512_max_epi32(left, _mm512_set1_epi32(walk.clipLeft));
                last = _mm512_min_epi32(right, _mm512_set1_epi32(walk.clipRight));
                shades = _mm512_add_epi32(shades, _mm512_mullo_epi32(_mm512_sub_epi32(first, left), steps));
                drawn &= _mm512_cmple_epi32_mask(first, last);
            }
            const __m512i count = _mm512_add_epi32(_mm512_sub_epi32(last, first), one);

            // the first sixteen pixels of each drawn span: a mask of
            // min(count, 16) ones; nothing for the other rows
            const __m512i offsets = _mm512_maskz_add_epi32(drawn, rowStarts, first);
            const __m512i masks =
                _mm512_maskz_sub_epi32(drawn, _mm512_sllv_epi32(one, _mm512_min_epi32(count, sixteen)), one);
            _mm512_store_si512(shade, shades);
            _mm512_store_si512(step, steps);
            const int32_t rowsInBlock = lastRow - y - block < 15 ? lastRow - y - block + 1 : 16;
#if QUAVERS_FILL_VBMI
            if ((drawn & _mm512_cmpgt_epi32_mask(count, _mm512_set1_epi32(8))) == 0) {
                // No span over eight pixels: two rows per vector, lane 2i
                // row p's column i and lane 2i + 1 row p + 1's, the shades
                // and steps of both rows in one 64-bit broadcast each. The
                // odd row's bytes come out in bytes 8..15, so its store
                // starts eight bytes early with its mask moved up by eight;
                // the bytes the mask leaves out are not touched (nor can
                // they fault), even where that start lies before the frame.
                const __m512i pairLanes = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
                const __m512i pick = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3E362E26, 0x1E160E06,
                                                      0x3A322A22, 0x1A120A02);
                const __mmask16 odd = 0xAAAA;
                _mm512_store_si512(offset, _mm512_mask_sub_epi32(offsets, drawn & odd, offsets, _mm512_set1_epi32(8)));
                _mm256_store_si256(reinterpret_cast<__m256i*>(storeMask),
                                   _mm512_cvtepi32_epi16(_mm512_mask_slli_epi32(masks, odd, masks, 8)));
                const uintptr_t base = reinterpret_cast<uintptr_t>(frame);
                for (int32_t lane = 0; lane < rowsInBlock; lane += 2) {
                    int64_t shadePair, stepPair;
                    __builtin_memcpy(&shadePair, &shade[lane], 8);
                    __builtin_memcpy(&stepPair, &step[lane], 8);
                    const __m512i ramp = _mm512_add_epi32(_mm512_set1_epi64(shadePair),
                                                          _mm512_mullo_epi32(pairLanes, _mm512_set1_epi64(stepPair)));
                    const __m128i bytes = _mm512_castsi512_si128(_mm512_permutexvar_epi8(pick, ramp));
                    _mm_mask_storeu_epi8(
                        reinterpret_cast<void*>(base + static_cast<uintptr_t>(static_cast<intptr_t>(offset[lane]))),
                        _load_mask16(&storeMask[lane]), bytes);
                    _mm_mask_storeu_epi8(
                        reinterpret_cast<void*>(base + static_cast<uintptr_t>(static_cast<intptr_t>(offset[lane + 1]))),
                        _load_mask16(&storeMask[lane + 1]), bytes);
                }
            } else
#endif
            {
                _mm512_store_si512(offset, offsets);
                _mm256_store_si256(reinterpret_cast<__m256i*>(storeMask), _mm512_cvtepi32_epi16(masks));
                for (int32_t lane = 0; lane < rowsInBlock; ++lane) {
                    const __m512i ramp = _mm512_add_epi32(_mm512_set1_epi32(shade[lane]),
                                                          _mm512_mullo_epi32(lanes, _mm512_set1_epi32(step[lane])));
                    _mm_mask_storeu_epi8(frame + offset[lane], _load_mask16(&storeMask[lane]), ShadeBytes(ramp));
                }
            }

            // the rest of the spans longer than sixteen pixels (such a block
            // took the one-row stores, so offset holds the spans' starts)
            __mmask16 longer = drawn & _mm512_cmpgt_epi32_mask(count, sixteen);
            if (longer != 0) {
                alignas(64) int32_t counts[16];
                _mm512_store_si512(counts, count);
                while (longer != 0) {
                    const unsigned lane = static_cast<unsigned>(__builtin_ctz(longer));
                    longer = static_cast<__mmask16>(longer & (longer - 1));
                    const int32_t lineStep = step[lane];
                    uint8_t* pixel = frame + offset[lane] + 16;
                    __m512i ramp =
                        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shade[lane]) +
                                                                                16u * static_cast<uint32_t>(lineStep))),
                                         _mm512_mullo_epi32(lanes, _mm512_set1_epi32(lineStep)));
                    const __m512i sixteenSteps = _mm512_set1_epi32(fill::WrapMul(lineStep, 16));
                    int32_t rest = counts[lane] - 16;
                    for (; rest > 16; rest -= 16, pixel += 16) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), ShadeBytes(ramp));
                        ramp = _mm512_add_epi32(ramp, sixteenSteps);
                    }
                    _mm_mask_storeu_epi8(pixel, static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<uint32_t>(rest))),
                                         ShadeBytes(ramp));
                }
            }

            k = _mm512_add_epi32(k, sixteen);
            longXs = _mm512_add_epi32(longXs, longXBlock);
            longCs = _mm512_add_epi32(longCs, longCBlock);
            upperXs = _mm512_add_epi32(upperXs, upperXBlock);
            upperCs = _mm512_add_epi32(upperCs, upperCBlock);
            lowerXs = _mm512_add_epi32(lowerXs, lowerXBlock);
            lowerCs = _mm512_add_epi32(lowerCs, lowerCBlock);
            rowStarts = _mm512_add_epi32(rowStarts, _mm512_set1_epi32(16 * FrameWidth));
        }
    }
};

}  // namespace

#if QUAVERS_FILL_VBMI
#define QUAVERS_FILL_NAME FillShadedTriangleAvx512Vbmi
#else
#define QUAVERS_FILL_NAME FillShadedTriangleAvx512
#endif
void QUAVERS_FILL_NAME(const FillTriangle& triangle, uint8_t* frame) {
    fill::DrawTriangle<SixteenRows>(triangle, frame);
}
#undef QUAVERS_FILL_NAME
