/*
 * Scales the frame in two passes over shared state that Resize builds: per-column and per-row
 * taps, a flag for whether any column blends, and the wide_ buffer. Scale first runs ScaleAcross,
 * which widens each picture row into wide_ by repeating or blending pixels. ScaleDown then makes
 * each output row by copying one widened row or blending two. When no column needs changing, both
 * passes read the source rows directly. The changed-rows overload limits both passes to marked
 * picture rows and records the output rows it wrote as runs, so Resize must come before any Scale.
 */
#include "platform/parts/crisp_scaler.h"

#include <stddef.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parts {

// multiple = ceil(count / sources), and whole = sources * multiple is the nearest-neighbour size
// at or above count. Each output's centre is mapped into that size, and the two whole-size pixels
// around it are mapped back to source pixels by dividing by multiple. Example with count 500 and
// sources 320: multiple is 2 and whole is 640. For i = 1, centre = 1420; with 2 count = 1000 that
// gives k0 = 1 and fraction = 420. Source pixels 0 and 1 differ, so weight = (420 * 256 + 500) /
// 1000 = 108.
std::vector<CrispScaler::Tap> CrispScaler::Taps(int count, int sources) {
    std::vector<Tap> taps(static_cast<size_t>(count > 0 ? count : 0));
    // A count of zero or less gives an empty vector and no arithmetic.
    if (count <= 0) return taps;
    const int64_t multiple = (count + sources - 1) / sources;
    const int64_t whole = sources * multiple;
    for (int i = 0; i < count; ++i) {
        // the centre of output i in the whole multiple, in units of
        // 1 / (2 count): (2i + 1) whole / (2 count) - 1/2
        int64_t centre = (2 * static_cast<int64_t>(i) + 1) * whole - count;
        if (centre < 0) centre = 0;
        const int64_t k0 = centre / (2 * count);
        const int64_t fraction = centre % (2 * count);
        // Clamped to the last whole-size pixel, so the final output never reads a pixel past the
        // end.
        const int64_t k1 = k0 + 1 < whole ? k0 + 1 : k0;
        Tap tap{static_cast<uint16_t>(k0 / multiple), static_cast<uint16_t>(k1 / multiple), 0};
        // The weight is fraction / (2 count) in 256ths, rounded to nearest. It is set only when
        // the two neighbours come from different source pixels; otherwise both give the same
        // colour. At count 640 from 320, every weight rounds to 0 (for example (0 * 256 + 640) /
        // 1280 = 0), so a whole multiple never blends.
        if (tap.a != tap.b) tap.weight = static_cast<uint16_t>((fraction * 256 + count) / (2 * count));
        // A weight that rounds to 0 means a alone, and one that rounds to 256 means b alone.
        // Either way the tap becomes a plain copy, so every blending tap has a weight from 1 to
        // 255.
        if (tap.weight == 0) tap.b = tap.a;
        if (tap.weight >= 256) {
            tap.a = tap.b;
            tap.weight = 0;
        }
        taps[static_cast<size_t>(i)] = tap;
    }
    return taps;
}

void CrispScaler::Resize(int width, int height) {
    // Returns early on the same size, keeping wide_, whose rows a changed-rows Scale reuses for
    // the picture rows it skips.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    columns_ = Taps(width, FrameWidth);
    rows_ = Taps(height, FrameHeight);
    acrossBlends_ = false;
    // True when any column blends; ScaleAcross and Scale use it to choose the copy paths.
    for (const Tap& t : columns_) acrossBlends_ = acrossBlends_ || t.weight != 0;
    // FrameHeight rows of width pixels, zeroed.
    wide_.assign(static_cast<size_t>(width) * FrameHeight, 0);
}

namespace {
// Each colour component (a (256 - w) + b w + 128) / 256, alpha opaque.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    // Red and blue are masked together: each byte has eight spare bits above it, and a sum of at
    // most 255 * 256 + 128 stays within them. Example for one component, with a = 255, b = 0 and w
    // = 64: (255 * 192 + 128) >> 8 = 191.
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
    // Alpha is set opaque whatever the inputs hold.
    return 0xFF000000u | rb | g;
}

// out[x] = Blend(a[x], b[x], w) for x < count. With SSE2 four pixels at a
// time, each component in a 16-bit lane: a (256 - w) + b w + 128 is at most
// 255 * 256 + 128 < 65536, so the lanes hold the same sums as Blend's.
void BlendRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, size_t count) {
    // x is shared between the vector loop and the tail, so the tail finishes the zero to three
    // pixels the vector loop leaves.
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i weightB = _mm_set1_epi16(static_cast<short>(w));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Unpacking against zero widens the bytes of pixels 0 and 1 (low) and pixels 2 and 3
        // (high) to 16-bit lanes. Each lane is multiplied, summed and shifted right by 8, and
        // packus narrows the lanes back to bytes. Alpha is blended too, but the OR with opaque
        // overwrites it.
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), weightA),
                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), weightB)),
                                         half),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), weightA),
                                                       _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), weightB)),
                                         half),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    // Covers every pixel when SSE2 is absent.
    for (; x < count; ++x) out[x] = Blend(a[x], b[x], w);
}
}  // namespace

namespace {
// Each of the row's FrameWidth pixels M times.
template <size_t M>
void Repeat(const uint32_t* in, uint32_t* wide) {
#if defined(__SSE2__)
    // four pixels in, 4 M out, in whole 16-byte stores
    if constexpr (M == 2 || M == 3 || M == 4) {
        // The loop steps four pixels at a time with no tail, so the width must divide by four.
        static_assert(FrameWidth % 4 == 0);
        for (size_t x = 0; x < FrameWidth; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            __m128i* o = reinterpret_cast<__m128i*>(wide + x * M);
            if constexpr (M == 2) {
                // Interleaving p with itself gives p0 p0 p1 p1, then p2 p2 p3 p3.
                _mm_storeu_si128(o, _mm_unpacklo_epi32(p, p));
                _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(p, p));
            } else if constexpr (M == 3) {
                // The twelve outputs are p0 p0 p0 p1 | p1 p1 p2 p2 | p2 p3 p3 p3. _MM_SHUFFLE
                // names the lanes from high to low, so (1, 0, 0, 0) fills the first three slots
                // with lane 0 and the fourth with lane 1.
                _mm_storeu_si128(o, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));
            } else {
                // Each store broadcasts one input lane to all four slots.
                _mm_storeu_si128(o, _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)));
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1)));
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2)));
                _mm_storeu_si128(o + 3, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
        // Skips the scalar loop, which would write the same pixels again.
        return;
    }
#endif
    for (size_t x = 0; x < FrameWidth; ++x)
        for (size_t k = 0; k < M; ++k) wide[x * M + k] = in[x];
}
}  // namespace

// Each picture row y (with changedRows[y], or all when null) scaled across
// into wide_, unless the picture's rows serve as they are.
void CrispScaler::ScaleAcross(const uint32_t* source, const bool* changedRows) {
    const size_t w = static_cast<size_t>(width_);
    // With no blend and the same width, Scale reads the source rows directly, so wide_ is not
    // written.
    if (!acrossBlends_ && w == FrameWidth) return;
    for (int y = 0; y < FrameHeight; ++y) {
        // Rows that are skipped keep what an earlier call left in wide_.
        if (changedRows && !changedRows[y]) continue;
        const uint32_t* in = source + y * FrameWidth;
        uint32_t* wide = &wide_[static_cast<size_t>(y) * w];
        if (!acrossBlends_ && w % FrameWidth == 0) {
            // a whole multiple across: each picture pixel m times (the
            // usual multiples with the count known when compiled)
            const size_t m = w / FrameWidth;
            // A compile-time M for the common factors. Width equal to FrameWidth already returned
            // above, so default covers factors of 7 and more.
            switch (m) {
            case 2: Repeat<2>(in, wide); break;
            case 3: Repeat<3>(in, wide); break;
            case 4: Repeat<4>(in, wide); break;
            case 5: Repeat<5>(in, wide); break;
            case 6: Repeat<6>(in, wide); break;
            default:
                for (size_t x = 0; x < FrameWidth; ++x)
                    for (size_t k = 0; k < m; ++k) wide[x * m + k] = in[x];
            }
            continue;
        }
        // A width with no blend that is not a whole multiple: each column copies its tap's pixel
        // a.
        if (!acrossBlends_) {
            for (size_t x = 0; x < w; ++x) wide[x] = in[columns_[x].a];
            continue;
        }
        // The general case: a copy where the weight is 0, else a blend of two neighbouring pixels.
        for (size_t x = 0; x < w; ++x) {
            const Tap& t = columns_[x];
            wide[x] = t.weight == 0 ? in[t.a] : Blend(in[t.a], in[t.b], t.weight);
        }
    }
}

void CrispScaler::ScaleDown(const uint32_t* across, int y, uint32_t* out, int pitch) const {
    const size_t w = static_cast<size_t>(width_);
    const Tap& t = rows_[static_cast<size_t>(y)];
    // pitch is in bytes and may exceed width * 4, so the row address is computed through a byte
    // pointer.
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<ptrdiff_t>(y) * pitch);
    const uint32_t* a = across + static_cast<size_t>(t.a) * w;
    if (t.weight == 0)
        memcpy(row, a, w * sizeof(uint32_t));
    else
        BlendRow(a, across + static_cast<size_t>(t.b) * w, t.weight, row, w);
}

void CrispScaler::Scale(const uint32_t* source, uint32_t* out, int pitch) {
    // A zero size, as before any Resize, writes nothing.
    if (width_ <= 0 || height_ <= 0) return;
    ScaleAcross(source, nullptr);
    // This must match ScaleAcross's early return, which leaves wide_ unwritten in this case.
    const bool sameAcross = !acrossBlends_ && width_ == FrameWidth;
    const uint32_t* const across = sameAcross ? source : wide_.data();
    for (int y = 0; y < height_; ++y) ScaleDown(across, y, out, pitch);
}

void CrispScaler::Scale(const uint32_t* source, uint32_t* out, int pitch, const bool changedRows[FrameHeight],
                        std::vector<RowSpan>& written) {
    if (width_ <= 0 || height_ <= 0) return;
    ScaleAcross(source, changedRows);
    const bool sameAcross = !acrossBlends_ && width_ == FrameWidth;
    const uint32_t* const across = sameAcross ? source : wide_.data();
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        // An output row is redone only if a picture row it reads changed: its a row, or its b row
        // when it blends. Unmarked rows stay as they are in out.
        if (!changedRows[t.a] && !(t.weight != 0 && changedRows[t.b])) continue;
        ScaleDown(across, y, out, pitch);
        // Extends the last run when this row directly follows it, else starts a new one; rows 4,
        // 5, 6 and 9 give {4, 3} and {9, 1}. written is appended to, not cleared.
        if (!written.empty() && written.back().first + written.back().count == y)
            ++written.back().count;
        else
            written.push_back(RowSpan{y, 1});
    }
}

}  // namespace parts
