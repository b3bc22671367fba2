// The crisp scaler: which picture columns and rows each output takes, and
// the scaled picture against that definition.
#include "platform/parts/crisp_scaler.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {

TEST(CrispScaler, WholeSizesAreNearestNeighbourAndOthersBlendOnlyNeighbours) {
    struct Case {
        int count, sources;
    };
    const Case cases[] = {{960, 320}, {1600, 320}, {720, 200}, {1000, 320}, {333, 200}, {1200, 200}, {200, 200}};
    for (const Case& c : cases) {
        const std::vector<parts::CrispScaler::Tap> taps = parts::CrispScaler::Taps(c.count, c.sources);
        ASSERT_EQ(taps.size(), static_cast<size_t>(c.count));
        const bool whole = c.count % c.sources == 0;
        int blends = 0;
        for (int i = 0; i < c.count; ++i) {
            const parts::CrispScaler::Tap& t = taps[static_cast<size_t>(i)];
            if (whole) {
                EXPECT_EQ(t.weight, 0) << c.count << " " << i;
                EXPECT_EQ(t.a, i / (c.count / c.sources)) << c.count << " " << i;
            }
            EXPECT_LT(t.weight, 256);
            if (t.weight != 0) {
                EXPECT_EQ(t.b, t.a + 1) << c.count << " " << i;
                ++blends;
            }
            if (i > 0) {
                EXPECT_GE(t.a, taps[static_cast<size_t>(i) - 1].a);
            }
        }
        EXPECT_EQ(taps.front().a, 0);
        EXPECT_EQ(taps.back().weight == 0 ? taps.back().a : taps.back().b, c.sources - 1);
        // at most one blended output per border between source pixels
        EXPECT_LE(blends, c.sources - 1) << c.count;
    }
}

// Scale against the definition, output pixel by output pixel: across, each
// picture row through the column taps; down, those rows through the row
// taps; a tap with a weight blends its two neighbours, each colour
// component (a (256 - w) + b w + 128) / 256, alpha opaque. Sizes with and
// without blends across and down, whole multiples, and 320 columns as they
// are.
TEST(CrispScaler, ScalesAsTheTapsSay) {
    auto blend = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t result = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            result |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
        }
        return result;
    };
    std::vector<uint32_t> source(64000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u) >> 8 & 0xFFFFFF);
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{320, 240}, Size{320, 200}, Size{640, 400}, Size{960, 720}, Size{1000, 600},
                            Size{333, 217}, Size{1280, 960}, Size{2240, 1400}}) {
        parts::CrispScaler scaler;
        scaler.Resize(size.width, size.height);
        const int pitch = size.width * 4 + 12;  // rows need not be packed
        std::vector<uint8_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(size.height), 0);
        scaler.Scale(source.data(), reinterpret_cast<uint32_t*>(out.data()), pitch);
        const auto columns = parts::CrispScaler::Taps(size.width, 320);
        const auto rows = parts::CrispScaler::Taps(size.height, 200);
        auto across = [&](int row, int x) {
            const parts::CrispScaler::Tap& t = columns[static_cast<size_t>(x)];
            const uint32_t* in = &source[static_cast<size_t>(row) * 320];
            return t.weight == 0 ? in[t.a] : blend(in[t.a], in[t.b], t.weight);
        };
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const parts::CrispScaler::Tap& t = rows[static_cast<size_t>(y)];
                const uint32_t want = t.weight == 0 ? across(t.a, x) : blend(across(t.a, x), across(t.b, x), t.weight);
                uint32_t got;
                memcpy(&got, &out[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4], 4);
                ASSERT_EQ(got, want) << size.width << "x" << size.height << " at " << x << "," << y;
            }
    }
}

}  // namespace
